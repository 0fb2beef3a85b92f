// The in-level interface as a player sees it, measured from the draw list with the renderer's own
// text layout: the heads-up bar shows each fact once with every label inside the bar (so it reads
// on sky and sand alike) and no two of its controls overlapping, at phone and tablet shapes; and
// every panel keeps its texts clear of its edges.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/level/level_world.h"

namespace {

using level_test::LevelWorld;

struct Drawn {
    std::string name;
    std::string text;   ///< empty for an image
    engine::UiBox box;  ///< the ink of a text, the rectangle of an image
};

struct Interface : ::testing::Test {
    static void SetUpTestSuite() {
        lw = new LevelWorld();
        ASSERT_TRUE(lw->start(1, 1));
    }
    static void TearDownTestSuite() {
        delete lw;
        lw = nullptr;
    }
    static LevelWorld* lw;

    /// What the screen shows at this size, each item named after its object, the objects below
    /// `root` only.
    static std::vector<Drawn> drawn(glm::vec2 screen, const char* root) {
        lw->world->get_system<engine::UiSystem>()->set_screen_size(screen);
        lw->frames(1);
        std::map<std::uint64_t, engine::Object*> below;
        std::vector<engine::Object*> stack{lw->find(root)};
        while (!stack.empty()) {
            engine::Object* o = stack.back();
            stack.pop_back();
            below[o->id()] = o;
            for (engine::Object* c : o->children()) stack.push_back(c);
        }
        const engine::Renderer& renderer = lw->world->get_system<engine::RenderSystem>()->renderer();
        std::vector<Drawn> out;
        for (const engine::UiDrawItem& item : engine::build_ui_draw_list(*lw->world)) {
            auto at = below.find(item.object_id);
            if (at == below.end()) continue;
            Drawn d{at->second->name(), item.text, item.rect};
            if (item.kind == engine::UiDrawKind::text) {
                engine::UiText t;
                t.text = item.text;
                t.font_size = item.font_size;
                t.rich = item.rich;
                t.wrap = item.wrap;
                t.rect.width = item.rect.size().x;
                const glm::vec2 ink = renderer.measure_text(t);
                const glm::vec2 f = engine::alignment_fraction(item.alignment);
                d.box.min = item.rect.min + (item.rect.size() - ink) * f;
                d.box.max = d.box.min + ink;
            }
            out.push_back(d);
        }
        return out;
    }
};
LevelWorld* Interface::lw = nullptr;

bool inside(const engine::UiBox& inner, const engine::UiBox& outer, glm::vec2 margin = glm::vec2(0.0f)) {
    return inner.min.x >= outer.min.x + margin.x && inner.min.y >= outer.min.y + margin.y &&
           inner.max.x <= outer.max.x - margin.x && inner.max.y <= outer.max.y - margin.y;
}

std::string describe(const Drawn& d) {
    return d.name + " \"" + d.text + "\" (" + std::to_string(d.box.min.x) + ", " +
           std::to_string(d.box.min.y) + ")-(" + std::to_string(d.box.max.x) + ", " +
           std::to_string(d.box.max.y) + ")";
}

const glm::vec2 kShapes[] = {{1920, 1080}, {1600, 900}, {2340, 1080}, {1950, 900}, {1440, 1080}, {1200, 900}};

TEST_F(Interface, TheBarShowsEachFactOnceAndEverythingInsideIt) {
    for (glm::vec2 screen : kShapes) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        const std::vector<Drawn> hud = drawn(screen, "HUD");
        const engine::UiBox screen_box{{0, 0}, screen};
        engine::UiBox bar;
        for (const Drawn& d : hud)
            if (d.name == "TopBar") bar = d.box;
        ASSERT_FALSE(bar.empty());
        // The buttons on the right edge under the bar and the star meter's strip just under it
        // are the only things outside it; the meter's parts lie on each other by design.
        std::vector<const Drawn*> in_bar, meter;
        for (const Drawn& d : hud) {
            if (d.name == "TopBar" || d.name.rfind("RefreshButton", 0) == 0 ||
                d.name.rfind("PauseButton", 0) == 0)
                continue;
            if (d.name.rfind("StarMeter", 0) == 0) {
                EXPECT_TRUE(inside(d.box, screen_box)) << describe(d);
                meter.push_back(&d);
                continue;
            }
            EXPECT_TRUE(inside(d.box, bar, glm::vec2(2.0f))) << describe(d);
            EXPECT_TRUE(inside(d.box, screen_box)) << describe(d);
            if (d.text.empty() || d.name.size() < 5 || d.name.substr(d.name.size() - 5) != "Label")
                in_bar.push_back(&d);
        }
        for (std::size_t i = 0; i < in_bar.size(); ++i)
            for (std::size_t j = i + 1; j < in_bar.size(); ++j)
                EXPECT_TRUE(in_bar[i]->box.intersect(in_bar[j]->box).empty())
                    << describe(*in_bar[i]) << " overlaps " << describe(*in_bar[j]);
        for (const Drawn* m : meter)
            for (const Drawn* d : in_bar)
                EXPECT_TRUE(m->box.intersect(d->box).empty()) << describe(*m) << " overlaps " << describe(*d);

        // Over the whole screen, not only the bar: one level, one mission, one clock.
        int levels = 0, missions = 0, clocks = 0;
        for (const Drawn& d : drawn(screen, "Canvas")) {
            levels += d.text.find("Level ") != std::string::npos;
            missions += d.text.find("Mission ") != std::string::npos;
            clocks += d.text.find("Time : ") != std::string::npos;
        }
        EXPECT_EQ(levels, 1);
        EXPECT_EQ(missions, 1);
        EXPECT_EQ(clocks, 1);
    }
    lw->world->get_system<engine::UiSystem>()->set_screen_size({1920, 1080});
}

// The pause panel carries what the bar leaves out: where the level stands and its clock.
TEST_F(Interface, ThePausePanelShowsTheLevelAndItsClock) {
    engine::Object* panel = lw->find("PausePanel");
    panel->set_local_scale(glm::vec3(1.0f));
    std::map<std::string, std::string> shown;
    for (const Drawn& d : drawn({1600, 900}, "PausePanel")) shown[d.name] = d.text;
    panel->set_local_scale(glm::vec3(0.0f));
    EXPECT_EQ(shown["myTextLevel"], "Mission 1 / Level 1");
    EXPECT_EQ(shown["myTimePass"].rfind("Time : ", 0), 0u) << shown["myTimePass"];
}

// Every text on a panel or dialog keeps clear of its edges, a button's caption of the button's.
TEST_F(Interface, PanelTextsKeepClearOfTheEdges) {
    for (const char* name : {"PausePanel", "OutOfArrowPanel", "GetRewardPanel", "WinDialog", "LockedToast"}) {
        SCOPED_TRACE(name);
        engine::Object* panel = lw->find(name);
        ASSERT_NE(panel, nullptr);
        // Shown as its controller shows it at the end of its pop-in, the win dialog's rows too.
        auto* animator = panel->get_component<engine::AnimatorComponent>();
        if (animator) animator->set_enabled(false);
        const glm::vec3 was = panel->local_scale();
        panel->set_local_scale(glm::vec3(1.0f));
        if (engine::Object* rows = lw->find("ReportData")) rows->set_local_scale(glm::vec3(1.0f));
        for (glm::vec2 screen : {glm::vec2(1600, 900), glm::vec2(1200, 900)}) {
            const std::vector<Drawn> items = drawn(screen, name);
            std::map<std::string, engine::UiBox> boxes;
            for (const Drawn& d : items)
                if (d.text.empty()) boxes[d.name] = d.box;
            ASSERT_TRUE(boxes.count(name));
            // Layout units to pixels: the canvas matches width and height half and half.
            const float unit = std::sqrt(screen.x / 1920.0f * (screen.y / 1080.0f));
            for (const Drawn& d : items) {
                if (d.text.empty()) continue;
                EXPECT_TRUE(inside(d.box, boxes[name], glm::vec2(24.0f, 12.0f) * unit)) << describe(d);
                // A caption on a button: the label is the button's first child, named after it.
                const std::string button = d.name.size() > 5 ? d.name.substr(0, d.name.size() - 5) : "";
                if (d.name.size() > 5 && d.name.substr(d.name.size() - 5) == "Label" && boxes.count(button)) {
                    EXPECT_TRUE(inside(d.box, boxes[button], glm::vec2(12.0f, 4.0f) * unit))
                        << describe(d) << " on " << button;
                }
            }
        }
        if (engine::Object* rows = lw->find("ReportData")) rows->set_local_scale(glm::vec3(0.0f));
        panel->set_local_scale(was);
        if (animator) animator->set_enabled(true);
    }
    lw->world->get_system<engine::UiSystem>()->set_screen_size({1920, 1080});
}

}  // namespace
