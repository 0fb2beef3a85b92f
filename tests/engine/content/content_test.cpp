/*
 * Writes small JSON scenes and templates into a temporary folder, opens a ContentLibrary on it and
 * checks what a World builds from them. The good path goes from file to library to load_scene or
 * instantiate, and then reads the finished objects and components back. The bad path gives the
 * library one broken file and expects an error naming the file, the JSON path and the cause, with
 * the world left empty. The component types must be registered before a file that names them is
 * read, so the fixture does that in SetUp.
 */
#include "engine/content/content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

struct Target : Behaviour {
    int hits = 0;
    void Hit() { ++hits; }
    void Add(int n) { hits += n; }
};

// Has a field for each kind of value the tests load: numbers, text, vectors, references, a
// template name and message bindings. The defaults differ from the values in kGoodScene, so a
// field the loader skipped can be told from one it filled.
struct Holder : Behaviour {
    int count = 3;
    float speed = 1.5f;
    std::string label = "x";
    glm::vec3 offset{0};
    glm::vec4 tint{1};
    Ref<Object> other;
    Ref<Target> target;
    std::vector<Ref<Object>> many;
    TemplateRef spawn;
    std::vector<ControlBinding> onClick;
    // Static, so the test can read what on_create saw after the call is over. The start value -1
    // matches neither the default count 3 nor the 7 in the scene.
    static inline int created_with_count = -1;
    static inline bool target_ready_in_create = false;
    void on_create() override {
        created_with_count = count;
        target_ready_in_create = static_cast<bool>(target);
    }
};

// The strings registered here are the names JSON must use for types, fields and operations. It
// runs in SetUp, so the same names are registered again for each test of a process.
void register_types() {
    TypeBuilder<Target>("Target").message("Hit", &Target::Hit).message("Add", &Target::Add);
    TypeBuilder<Holder>("Holder")
        .field("count", &Holder::count)
        .field("speed", &Holder::speed)
        .field("label", &Holder::label)
        .field("offset", &Holder::offset)
        .field("tint", &Holder::tint)
        .field("other", &Holder::other)
        .field("target", &Holder::target)
        .field("many", &Holder::many)
        .field("spawn", &Holder::spawn)
        .field("onClick", &Holder::onClick);
}

struct ContentFixture : ::testing::Test {
    void SetUp() override {
        // Turns off console output only; the failing-load tests still read their entries through
        // LogCapture.
        set_log_console(false);
        register_types();
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process reuse the path, which TearDown empties in between.
        dir = std::filesystem::path(::testing::TempDir()) / ("deadeye_content_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // library reads it. It creates no folders: rel must lie in one that SetUp made.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    std::filesystem::path dir;
};

// Logic refers to Sink, which comes later in the list, so references cannot be resolved while
// objects are read in order. "target" names an object, yet fills a Ref<Target>, so the loader must
// also pick the component on it.
const char* kGoodScene = R"({"objects": [
  {"name": "Canvas", "children": [
     {"name": "HUD", "children": [{"name": "myArrow", "position": [1, 2, 3]}]}]},
  {"name": "Logic", "tag": "Mission", "components": [
     {"type": "Holder", "count": 7, "speed": 2, "label": "go", "offset": [1, 0, 0],
      "tint": "#ff000080", "other": "Canvas/HUD/myArrow", "target": "Sink",
      "many": ["Canvas", "Sink"], "spawn": "Ball",
      "onClick": [{"target": "Sink", "operation": "Add", "arg": 5}]}]},
  {"name": "Sink", "components": [{"type": "Target"}]}
]})";

TEST_F(ContentFixture, SceneLoadsFieldsAndForwardReferencesBeforeCreation) {
    write("scenes/Good.json", kGoodScene);
    write("templates/Ball.json", R"({"name": "Ball", "scale": 0.5, "children": [{"name": "Tip"}]})");
    // Declared before the world and so destroyed after it, which keeps the pointer passed to
    // set_content valid for the world's whole life.
    ContentLibrary lib(dir);
    World w;
    w.set_content(&lib);
    ASSERT_TRUE(w.load_scene("Good"));
    Object* logic = w.find("Logic");
    ASSERT_NE(logic, nullptr);
    auto* h = logic->get_component<Holder>();
    ASSERT_NE(h, nullptr);
    // A 3 here would mean on_create ran before the fields were filled.
    EXPECT_EQ(Holder::created_with_count, 7);
    EXPECT_TRUE(Holder::target_ready_in_create);  // refs resolved before creation steps
    EXPECT_EQ(h->label, "go");
    // The last two hex digits of #ff000080 are the alpha: 0x80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_FLOAT_EQ(h->tint.a, 128.0f / 255.0f);
    EXPECT_EQ(h->other.get(), w.find("myArrow"));
    EXPECT_EQ(h->many.size(), 2u);
    EXPECT_EQ(logic->tag(), "Mission");
    ASSERT_EQ(h->onClick.size(), 1u);
    // The binding sends Add with 5 to the Target on Sink, taking hits from 0 to 5.
    h->onClick[0].invoke();
    EXPECT_EQ(h->target->hits, 5);

    // Loading the scene stores just the template's name in spawn; the ball is built by this call.
    Object* ball = w.instantiate(h->spawn.name);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->name(), "Ball(Clone)");
    EXPECT_FLOAT_EQ(ball->local_scale().x, 0.5f);
    EXPECT_NE(ball->find_child("Tip"), nullptr);
}

// One broken scene and the first error it must give. Only errors[0] is compared, so each scene
// should hold a single mistake.
struct BadCase {
    const char* what;
    const char* scene;
    // Empty when the error concerns the file as a whole, as with malformed text or a top level
    // that is an array.
    const char* path;     // expected JSON path of the first error
    const char* message;  // expected part of its message
};

class BadFiles : public ContentFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFiles, ReportFileAndPathAndLoadNothing) {
    const BadCase& c = GetParam();
    write("scenes/Bad.json", c.scene);
    // Gives the misspelt "Bal" case a near match, which must still be refused.
    write("templates/Ball.json", R"({"name": "Ball"})");
    ContentLibrary lib(dir);
    auto errors = lib.check_file("scenes/Bad.json");
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors[0].file, "scenes/Bad.json");
    EXPECT_EQ(errors[0].path, c.path) << errors[0].to_string();
    // Matches a part of the message, so the surrounding wording may change freely.
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].to_string();

    World w;
    w.set_content(&lib);
    // Must exist before load_scene so that it catches what the failed load logs.
    LogCapture log;
    EXPECT_FALSE(w.load_scene("Bad"));
    EXPECT_TRUE(w.roots().empty());
    EXPECT_EQ(w.object_count(), 0u);
    EXPECT_FALSE(log.entries().empty());
}

// The path leads to the exact culprit: a misspelt key is reported at that key, and a bad binding
// at its index and "operation". In the missing component case object A exists but carries only a
// Holder, so the lookup fails on the component and not on the path.
INSTANTIATE_TEST_SUITE_P(
    Content, BadFiles,
    ::testing::Values(
        BadCase{"malformed", R"({"objects": [ {"name": "A",, } ]})", "", "malformed JSON at line 1"},
        BadCase{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "/objects/0/components/0/type", "unknown component type 'Nope'"},
        BadCase{"unknown field",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cuont": 1}]}]})",
                "/objects/0/components/0/cuont", "unknown field 'cuont' of Holder"},
        BadCase{"wrong type",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": "7"}]}]})",
                "/objects/0/components/0/count", "expected an integer"},
        BadCase{"dangling ref",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": "A/Gone"}]}]})",
                "/objects/0/components/0/other", "no object at path 'A/Gone'"},
        BadCase{"missing component",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "A"}]}]})",
                "/objects/0/components/0/target", "has no Target"},
        BadCase{"unknown template",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "spawn": "Bal"}]}]})",
                "/objects/0/components/0/spawn", "unknown template 'Bal'"},
        BadCase{"bad binding",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder",
                   "onClick": [{"target": "A", "operation": "Fly"}]}]}]})",
                "/objects/0/components/0/onClick/0/operation", "has no operation 'Fly'"},
        BadCase{"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})", "/objects/0/colour",
                "unknown key 'colour'"},
        BadCase{"not a scene", R"([1, 2])", "", "a scene file is"}));

TEST_F(ContentFixture, SelfIncludingTemplateIsAnErrorNotARecursion) {
    write("templates/Loop.json", R"({"name": "Loop", "children": [{"template": "Loop"}]})");
    ContentLibrary lib(dir);
    auto errors = lib.check_all();
    ASSERT_FALSE(errors.empty());
    bool found = false;
    // The error may stand anywhere in the list, because check_all covers the whole folder and can
    // report others.
    for (auto& e : errors) found |= e.message.find("includes itself") != std::string::npos;
    EXPECT_TRUE(found);
    World w;
    w.set_content(&lib);
    LogCapture log;
    EXPECT_EQ(w.instantiate("Loop"), nullptr);
    EXPECT_EQ(w.object_count(), 0u);
}

TEST_F(ContentFixture, NestedTemplateInstancesTakeOverrides) {
    write("templates/Ball.json", R"({"name": "Ball", "children": [{"name": "Tip"}]})");
    // Name and position sit beside "template" and replace the template's own values, while its
    // child Tip is kept. The instance is found as plain "B1", without the "(Clone)" that
    // instantiate adds.
    write("scenes/S.json", R"({"objects": [{"template": "Ball", "name": "B1", "position": [0, 5, 0]}]})");
    ContentLibrary lib(dir);
    World w;
    w.set_content(&lib);
    ASSERT_TRUE(w.load_scene("S"));
    Object* b = w.find("B1");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->position().y, 5.0f);
    EXPECT_NE(b->find_child("Tip"), nullptr);
}

}  // namespace
