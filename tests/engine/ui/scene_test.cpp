// Controls configured by scene files, their bindings, and broken files.
#include "ui_fixture.h"

using namespace engine;

namespace {

// Loads controls from scene text and checks that their bindings call the named operations, that
// malformed fields are reported, and that out-of-range values are survived. Events is the
// receiving end: each operation appends a string to calls, so a test can compare which ones ran,
// in what order and with what argument. SceneFixture registers it under the names the scenes use
// and builds the text into the world, collecting problems in errors. The tests then tap at screen
// positions, so they depend on the layout the scene produces.
struct Events : Component {
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void Add(int n) { calls.push_back("Add" + std::to_string(n)); }
    void Volume(Ref<Object> control) {
        Slider* s = control ? control->get_component<Slider>() : nullptr;
        // std::to_string prints a float with six decimals, so 0.75 is recorded as
        // "Volume0.750000". A missing control, or one without a slider, leaves "Volume?" in the
        // list instead of crashing.
        calls.push_back(s ? "Volume" + std::to_string(s->value()) : std::string("Volume?"));
    }
    // Receives the control that fired the binding; a null reference is recorded with an empty
    // name.
    void Confirm(Ref<Object> pressed) { calls.push_back("Confirm:" + (pressed ? pressed->name() : "")); }
    void Aim() { calls.push_back("Aim"); }
    void Shoot() { calls.push_back("Shoot"); }
};

struct SceneFixture : engine::testing::UiFixture {
    void SetUp() override {
        // The base set-up comes first, since the tests also use the fixture's world and canvas.
        UiFixture::SetUp();
        // The strings are what scene files write as "type" and "operation", so they have to match
        // the JSON below. This must run before build, which looks them up.
        TypeBuilder<Events>("Events")
            .message("Hit", &Events::Hit)
            .message("Add", &Events::Add)
            .message("Volume", &Events::Volume)
            .message("Confirm", &Events::Confirm)
            .message("Aim", &Events::Aim)
            .message("Shoot", &Events::Shoot);
    }
    // Builds objects straight from text; the path is only passed along with it. Returns the roots,
    // which is an empty list when the content has errors, so nothing is finished in that case. The
    // library is gone on return while the objects live on in the world.
    std::vector<Object*> build(const std::string& text) {
        ContentLibrary lib(std::filesystem::path(::testing::TempDir()) / "deadeye_ui_none");
        auto roots = lib.build_from_text(world, text, "scenes/Ui.json", false, errors);
        for (Object* r : roots) world.finish_construction(*r);
        return roots;
    }
    // Filled by build and not cleared between calls, so a test that builds twice would see both
    // sets.
    std::vector<ContentError> errors;
};

// The aim button comes before Panel, so the panel and its controls lie above it. Its image has
// zero alpha: it is left out of the draw list but still takes touches. YesButton has two bindings
// on one event, to check that both run in the order listed.
const char* kScene = R"({"objects": [
  {"name": "UIEvents", "components": [{"type": "Events"}]},
  {"name": "Hud", "components": [{"type": "Canvas", "sortOrder": 1}], "children": [
    {"name": "BigAimButton", "components": [
       {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "colour": "#ffffff00"},
       {"type": "Button", "onPress": [{"target": "UIEvents", "operation": "Aim"}],
                          "onRelease": [{"target": "UIEvents", "operation": "Shoot"}]}]},
    {"name": "Panel", "scale": 1, "components": [
       {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
        "anchoredPosition": [100, 100], "sizeDelta": [600, 400]},
       {"type": "Image", "sprite": "panel", "colour": [0.2, 0.2, 0.2, 0.9]},
       {"type": "GridLayout", "cellSize": [200, 100], "constraint": 1, "constraintCount": 3}],
     "children": [
       {"name": "YesButton", "components": [{"type": "UiRect"}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "UIEvents", "operation": "Confirm"},
                                         {"target": "UIEvents", "operation": "Add", "arg": 5}]}],
        "children": [{"name": "Label", "components": [
          {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Text", "text": "<color=#ff0000>Yes</color>", "richText": true, "fontSize": 30,
           "alignment": 4}]}]},
       {"name": "Hit", "components": [{"type": "UiRect"}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "UIEvents", "operation": "Hit"}]}]},
       {"name": "MusicVolumeSlider", "components": [{"type": "UiRect"}, {"type": "Image"},
          {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 0.5,
           "onValueChanged": [{"target": "UIEvents", "operation": "Volume"}]}]}]}]}
]})";

TEST_F(SceneFixture, BindingsFromASceneFileReachTheirOperations) {
    build(kScene);
    // The message is evaluated only if the assertion fails, which means errors[0] exists.
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    Events* events = world.find("UIEvents")->get_component<Events>();
    ASSERT_NE(events, nullptr);
    // The grid puts YesButton, Hit and the slider in one row of 200 x 100 cells at the
    // panel's top: y 400..500, x 100..300, 300..500, 500..700.
    tap({200, 450});
    tap({400, 450});
    tap({650, 450});   // three quarters along the slider
    tap({1500, 900});  // nothing above the aim button here
    // Confirm is given YesButton although its label covers the tapped point too. The slider spans
    // 500 to 700, so x = 650 gives 0.75; loading its initial 0.5 recorded no call.
    EXPECT_EQ(events->calls, (std::vector<std::string>{"Confirm:YesButton", "Add5", "Hit", "Volume0.750000",
                                                       "Aim", "Shoot"}));
    // Hiding the panel by scale lets the same touch begin an aim.
    events->calls.clear();
    // Zero scale takes the panel and its children out of hit testing, so the point that pressed
    // YesButton now reaches the full-screen button below.
    world.find("Panel")->set_local_scale(glm::vec3(0));
    tap({200, 450});
    EXPECT_EQ(events->calls, (std::vector<std::string>{"Aim", "Shoot"}));

    world.find("Panel")->set_local_scale(glm::vec3(1));
    std::vector<UiDrawItem> items = build_ui_draw_list(world);
    // The five are the panel, YesButton's image, its label, Hit's image and the slider's image, in
    // that order, which is why the label is items[2].
    ASSERT_EQ(items.size(), 5u);  // transparent aim button left out
    EXPECT_EQ(items[0].sprite, "panel");
    EXPECT_EQ(items[2].text, "<color=#ff0000>Yes</color>");
    EXPECT_EQ(items[2].alignment, Alignment::middle_center);
}

TEST_F(SceneFixture, BadControlFieldsAreContentErrors) {
    LogCapture log;
    // Two separate mistakes: a string where a vector belongs, and an operation nothing on C
    // offers. Both must be reported in one pass, so loading may not stop at the first.
    auto roots = build(R"({"objects": [{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "B", "components": [{"type": "UiRect", "sizeDelta": "big"},
                                     {"type": "Button", "onClick": [{"target": "C", "operation": "Fly"}]}]}]}]})");
    EXPECT_TRUE(roots.empty());
    ASSERT_EQ(errors.size(), 2u);
    // The path leads through the JSON by key and array index to the offending value, so the author
    // of a scene can find it.
    EXPECT_EQ(errors[0].path, "/objects/0/children/0/components/0/sizeDelta");
    EXPECT_EQ(errors[1].path, "/objects/0/children/0/components/1/onClick/0/operation");
    // A failed build must leave nothing half-made behind, not even the objects whose own fields
    // were valid.
    EXPECT_EQ(world.object_count(), 1u);  // the fixture's canvas and nothing else
}

TEST_F(SceneFixture, OutOfRangeSettingsFallBackWithoutCrashing) {
    // These values have the right types but make no sense, so they load without content errors and
    // have to be dealt with when the controls use them.
    build(R"({"objects": [{"name": "C", "components": [{"type": "Canvas", "scaleMode": 9, "scaleFactor": 0}],
      "children": [
        {"name": "G", "components": [{"type": "UiRect", "sizeDelta": [300, 300]},
           {"type": "GridLayout", "cellSize": [-5, 1e30], "constraint": 77, "constraintCount": 0,
            "startCorner": -2, "startAxis": 12, "childAlignment": 99}],
         "children": [{"name": "K", "components": [{"type": "UiRect"},
            {"type": "Text", "text": "x", "alignment": 1234, "fontSize": -3},
            {"type": "Image", "fillMethod": 5, "fillAmount": 7}]}]},
        {"name": "S", "components": [{"type": "UiRect"}, {"type": "Slider", "minValue": 3, "maxValue": -3,
           "value": 100, "direction": 42}]},
        {"name": "V", "components": [{"type": "UiRect"}, {"type": "ScrollView", "movement": 8,
           "decelerationRate": 5, "elasticity": -1}]}]}]})");
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    // Several frames let the layout and the scroll view run repeatedly on the odd settings; the
    // tap and the draw list then exercise hit testing and drawing, where finishing is all that is
    // asked.
    for (int i = 0; i < 5; ++i) world.step_frame(kFrame);
    tap({960, 540});
    (void)build_ui_draw_list(world);
    // With the maximum below the minimum the range collapses to the minimum, so 100 is clamped to
    // 3 and not to -3.
    EXPECT_FLOAT_EQ(world.find("S")->get_component<Slider>()->value(), 3.0f);
}

}  // namespace
