// A world with a UiSystem and a 1920 x 1080 canvas, and helpers to build rectangles in code.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace engine::testing {

/// Journals every pointer event it receives as "<name>.<event>".
class PointerRecorder : public Component, public PointerHandler {
public:
    // Not owned. While it is null note() drops the event, so a recorder added without the
    // fixture's recorder() stays silent.
    std::vector<std::string>* journal = nullptr;
    // These two flags are the answers wants_press() and wants_drag() give. A test clears one to
    // have the object decline that kind of pointer.
    bool press = true;
    bool drag = true;
    // The name is read when the event arrives, so an object called Knob logs a press as
    // "Knob.down", and renaming it changes later entries.
    void note(const char* what) {
        if (journal) journal->push_back(object().name() + "." + what);
    }
    void on_pointer_down(const PointerEvent&) override { note("down"); }
    void on_pointer_up(const PointerEvent&) override { note("up"); }
    void on_pointer_click(const PointerEvent&) override { note("click"); }
    void on_begin_drag(const PointerEvent&) override { note("begin"); }
    void on_pointer_drag(const PointerEvent&) override { note("drag"); }
    void on_end_drag(const PointerEvent&) override { note("end"); }
    bool wants_press() const override { return press; }
    bool wants_drag() const override { return drag; }
};

struct UiFixture : ::testing::Test {
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override {
        set_log_console(false);
        register_ui_types();
        ui = &world.add_system<UiSystem>(world);
        ui->set_screen_size({1920, 1080});
        canvas_object = &world.create_object("Canvas");
        canvas = &canvas_object->add_component<Canvas>();
    }

    /// A rectangle under `parent` (the canvas when null).
    UiRect& rect(const std::string& name, glm::vec2 anchor_min, glm::vec2 anchor_max, glm::vec2 pivot,
                 glm::vec2 anchored, glm::vec2 size_delta, Object* parent = nullptr) {
        // A null parent means the canvas, so these helpers cannot make an object at the root of
        // the world.
        Object& o = world.create_object(name, parent ? parent : canvas_object);
        auto& r = o.add_component<UiRect>();
        r.set_anchors(anchor_min, anchor_max);
        r.set_pivot(pivot);
        r.set_size_delta(size_delta);
        r.set_anchored_position(anchored);
        return r;
    }
    /// A fixed-size rectangle with its lower-left corner at `at` in the parent's lower-left frame.
    UiRect& box(const std::string& name, glm::vec2 at, glm::vec2 size, Object* parent = nullptr) {
        // With both anchors and the pivot at zero, the anchored position is the lower-left corner
        // and the size delta is the whole size: at {100, 50} with size {200, 40} the box spans 100
        // to 300 across and 50 to 90 up.
        return rect(name, {0, 0}, {0, 0}, {0, 0}, at, size, parent);
    }
    /// A box with an Image and a Button.
    Button& button(const std::string& name, glm::vec2 at, glm::vec2 size, Object* parent = nullptr) {
        UiRect& r = box(name, at, size, parent);
        r.object().add_component<Image>();
        auto& b = r.object().add_component<Button>();
        // The name is captured by copy because the caller's string may be a temporary that is gone
        // when the listener runs. The journal is reached through this, so button entries and
        // recorder entries share one order.
        b.click_listeners.push_back([this, name] { journal.push_back(name + ".click"); });
        b.press_listeners.push_back([this, name] { journal.push_back(name + ".press"); });
        b.release_listeners.push_back([this, name] { journal.push_back(name + ".release"); });
        return b;
    }
    PointerRecorder& recorder(Object& o) {
        auto& r = o.add_component<PointerRecorder>();
        r.journal = &journal;
        return r;
    }

    void down(glm::vec2 p, std::int64_t id = 0) { ui->handle({PointerPhase::down, id, p}); }
    void move(glm::vec2 p, std::int64_t id = 0) { ui->handle({PointerPhase::move, id, p}); }
    void up(glm::vec2 p, std::int64_t id = 0) { ui->handle({PointerPhase::up, id, p}); }
    // Press and release at the same point, with no move between them.
    void tap(glm::vec2 p, std::int64_t id = 0) {
        down(p, id);
        up(p, id);
    }

    World world;
    UiSystem* ui = nullptr;
    Object* canvas_object = nullptr;
    Canvas* canvas = nullptr;
    std::vector<std::string> journal;
};

/// A test name from a case description: letters and digits kept, the rest joined by '_'.
inline std::string case_name(const std::string& what) {
    // "a flag of -1" becomes "a_flag_of_1": the space adds '_' and the '-' after it adds nothing.
    // Descriptions that differ in punctuation alone therefore give the same name. The cast is
    // needed because isalnum is undefined for negative char values.
    std::string out;
    for (char ch : what) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
            out += ch;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// Compares the four edges one by one within 0.001, so float rounding passes and a failure shows
// which edge is off.
inline void expect_box(const UiBox& b, glm::vec2 min, glm::vec2 max, const std::string& what = "") {
    EXPECT_NEAR(b.min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(b.min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(b.max.x, max.x, 1e-3f) << what;
    EXPECT_NEAR(b.max.y, max.y, 1e-3f) << what;
}

}  // namespace engine::testing
