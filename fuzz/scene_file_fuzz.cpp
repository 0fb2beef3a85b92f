// Feeds arbitrary bytes to the scene and template reader, as a scene file and as a template,
// with a component type whose fields cover every codec. A reader may refuse input only with
// content errors; a refused file must leave nothing in the world. Crashes, leaks, exceptions
// and undefined behaviour (float casts included) are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/content.h"

namespace {

class Everything final : public engine::Behaviour {
public:
    int count = 0;
    float speed = 0;
    bool on = false;
    std::string label;
    glm::vec2 size{0};
    glm::vec3 at{0};
    glm::vec4 colour{0};
    engine::TemplateRef spawn;
    engine::Ref<engine::Object> target;
    engine::Ref<Everything> peer;
    std::vector<int> numbers;
    std::vector<glm::vec3> points;
    engine::ControlBinding action;
    engine::MessageArg arg;
    void Ping() {}
};

struct Setup {
    engine::ContentLibrary library{"/nonexistent-fuzz-content"};
    Setup() {
        engine::set_log_console(false);
        engine::TypeBuilder<Everything>("Everything")
            .field("count", &Everything::count)
            .field(
                "speed", &Everything::speed, [](float v) { return v > 0; }, "more than 0")
            .field("on", &Everything::on)
            .field("label", &Everything::label)
            .field("size", &Everything::size)
            .field("at", &Everything::at)
            .field("colour", &Everything::colour)
            .field("spawn", &Everything::spawn)
            .field("target", &Everything::target)
            .field("peer", &Everything::peer)
            .field("numbers", &Everything::numbers)
            .field("points", &Everything::points)
            .field("action", &Everything::action)
            .field("arg", &Everything::arg)
            .message("Ping", &Everything::Ping);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool is_template : {false, true}) {
        engine::World world;
        world.set_content(&setup.library);
        std::vector<engine::ContentError> errors;
        auto built = setup.library.build_from_text(
            world, text, is_template ? "templates/F.json" : "scenes/F.json", is_template, errors);
        if (!errors.empty() && (!built.empty() || world.object_count() != 0)) std::abort();
        for (const auto& e : errors)
            if (e.message.empty()) std::abort();
    }
    return 0;
}
