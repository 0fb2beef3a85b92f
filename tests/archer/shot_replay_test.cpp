// The shot replay: the record a flight leaves (the path drawn at the release, the tip at every
// physics step, the hit point and distance), taken from the simulation itself, and its side
// view with both paths.
#include <gtest/gtest.h>

#include "archer/HitTables.h"
#include "kill_shot.h"

namespace {

using namespace archer_test;

ShotReplay& Replay(InLevelWorld& lw) {
    return *lw.find("ShotReplay").get_component<ShotReplay>();
}

TEST(ShotReplay, AKillLeavesTheDrawnPathTheFlownPathAndTheHit) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(30.0f));
    const int before = ShotRecorder::last.number;
    const glm::vec3 head = InLevelWorld::BoneCentre(*k.zombie, "Bip001 Head");
    k.Release();
    k.lw.run(1.5f);
    const ShotRecord& r = ShotRecorder::last;
    EXPECT_EQ(r.number, before + 1);
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.hitName, "Bip001 Head");
    EXPECT_EQ(r.predictedName, "Bip001 Head");
    EXPECT_EQ(r.predicted, k.drawn) << "the path as it was drawn at the release";
    // The report's figure, and the report shows it.
    EXPECT_NE(k.lw.text("ReportLine1").find(FormatF1(r.hitMetres) + "m"), std::string::npos)
        << k.lw.text("ReportLine1") << " vs " << r.hitMetres;
    ASSERT_GE(r.flown.size(), 3u);
    EXPECT_LT(glm::distance(r.flown.front(), r.predicted.front()), 0.05f)
        << "both start at the tip on the bow";
    EXPECT_EQ(r.flown.back(), r.hitPoint);
    EXPECT_LT(glm::distance(r.hitPoint, head), 0.3f) << "on the head as it stood";
    // One sample a physics step: 84 m/s is 1.68 m a step, less the drop's slowing.
    for (std::size_t i = 1; i + 1 < r.flown.size(); ++i) {
        const float step = glm::distance(r.flown[i], r.flown[i - 1]);
        EXPECT_GT(step, 1.5f) << "sample " << i;
        EXPECT_LT(step, 1.75f) << "sample " << i;
    }
    EXPECT_NEAR(r.FlightSeconds(), k.metres / 1.25f / 84.0f, 0.05f);
    // The flight is over: the arrow falling on afterwards adds nothing.
    const std::size_t samples = r.flown.size();
    k.lw.run(1.0f);
    EXPECT_EQ(ShotRecorder::last.flown.size(), samples);
}

TEST(ShotReplay, TheRecordFollowsTheArrowNotTheDrawnPath) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(30.0f));
    k.Release();
    k.lw.run(0.1f);
    // A gust: the arrow is pushed sideways mid-flight, and misses.
    engine::Object* arrow = k.lw.actions().CurrentArrow.get();
    ASSERT_NE(arrow, nullptr);
    auto* body = arrow->get_component<engine::Body>();
    ASSERT_NE(body, nullptr);
    const glm::vec3 v = body->velocity();
    body->set_velocity(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)) * v);
    std::vector<glm::vec3> tips;
    while (!ShotRecorder::last.finished && k.lw.actions().CurrentArrow) {
        k.lw.frames(1);
        if (engine::Object* a = k.lw.actions().CurrentArrow.get(); a && a->child(0))
            tips.push_back(a->child(0)->position());
    }
    const ShotRecord& r = ShotRecorder::last;
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(k.lw.gm().ZombieKilled, 0);
    EXPECT_NE(r.hitName, "Bip001 Head");
    EXPECT_EQ(r.predicted, k.drawn) << "what was drawn stays what was drawn";
    EXPECT_GT(glm::distance(r.flown.back(), r.predicted.back()), 3.0f) << "the record is the real flight";
    // Every sample of the flight after the gust is a place the arrow really was.
    int matched = 0;
    for (std::size_t i = 7; i + 1 < r.flown.size(); ++i) {
        float nearest = 1e9f;
        for (const glm::vec3& t : tips) nearest = std::min(nearest, glm::distance(t, r.flown[i]));
        EXPECT_LT(nearest, 0.05f) << "sample " << i;
        ++matched;
    }
    EXPECT_GT(matched, 3);
}

TEST(ShotReplay, TheSideViewShowsBothPathsTheHitAndTheDistance) {
    engine::LogCapture log;
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ShotReplay& replay = Replay(k.lw);
    replay.Play();
    EXPECT_FALSE(replay.playing()) << "no shot yet";
    EXPECT_TRUE(log.contains("ShotReplay: no finished shot to replay"));

    ASSERT_TRUE(k.AimAtZombie(30.0f));
    replay.Play();
    EXPECT_FALSE(replay.playing()) << "not while the archer aims";
    k.Release();
    k.lw.run(1.2f);
    const ShotRecord r = ShotRecorder::last;
    ASSERT_TRUE(r.finished);

    // The report's button starts it.
    engine::Object& button = k.lw.find("ReplayButton");
    ASSERT_TRUE(k.lw.find("Report").local_scale().x > 0.0f) << "the report is up";
    button.get_component<engine::Button>()->click();
    ASSERT_TRUE(replay.playing());
    k.lw.frames(1);
    auto* render = engine::RenderSystem::of(*k.lw.world);
    engine::Camera* view = render->active_camera(*k.lw.world);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->object().name(), "ReplayCamera");
    EXPECT_GT(k.lw.find("ReplayView").local_scale().x, 0.0f);
    EXPECT_EQ(k.lw.text("ReplayInfo"), "Hit Head at " + FormatF1(r.hitMetres) + "m  \u00b7  aimed " +
                                           FormatF1(r.predictedMetres) + "m");
    auto* drawn = k.lw.find("ReplayPredicted").get_component<engine::LineRenderer>();
    auto* flown = k.lw.find("ReplayFlown").get_component<engine::LineRenderer>();
    auto* mark = k.lw.find("ReplayHitMark").get_component<engine::LineRenderer>();
    EXPECT_TRUE(drawn->enabled());
    EXPECT_EQ(drawn->points, r.predicted);
    EXPECT_LT(flown->points.size(), r.flown.size()) << "the flown path grows as it was flown";
    EXPECT_FALSE(mark->enabled());

    // From the side: the view looks across the shot, and both whole paths are in the picture.
    const glm::vec3 across = view->object().rotation() * glm::vec3(0, 0, 1);
    glm::vec3 along = r.flown.back() - r.flown.front();
    along.y = 0.0f;
    EXPECT_LT(std::abs(glm::dot(glm::normalize(along), across)), 0.05f);
    const glm::vec2 size = view->pixel_size();
    for (const auto* path : {&r.predicted, &r.flown})
        for (const glm::vec3& p : *path) {
            const glm::vec3 s = view->world_to_screen_point(p);
            EXPECT_GT(s.z, 0.0f);
            EXPECT_GE(s.x, 0.0f);
            EXPECT_LE(s.x, size.x);
            EXPECT_GE(s.y, 0.0f);
            EXPECT_LE(s.y, size.y);
        }

    k.lw.run(r.FlightSeconds() + 0.1f);
    EXPECT_EQ(flown->points, r.flown);
    ASSERT_TRUE(mark->enabled()) << "the hit point is marked once the flight is shown";
    glm::vec3 centre(0.0f);
    for (std::size_t i = 0; i + 1 < mark->points.size(); ++i) centre += mark->points[i];
    EXPECT_LT(glm::distance(centre / 4.0f, r.hitPoint), 1e-3f);

    // A tap anywhere ends it, and the game's view is back.
    k.lw.find("ReplayView").get_component<engine::Button>()->click();
    EXPECT_FALSE(replay.playing());
    k.lw.frames(1);
    EXPECT_NE(render->active_camera(*k.lw.world)->object().name(), "ReplayCamera");
    EXPECT_FALSE(drawn->enabled());
    EXPECT_EQ(k.lw.find("ReplayView").local_scale().x, 0.0f);

    // The key plays it again, and ends it on its own after the hold.
    k.lw.input_ptr->push(engine::InputEvent::key_down(ShotReplay::kKey));
    k.lw.frames(1);
    k.lw.input_ptr->push(engine::InputEvent::key_up(ShotReplay::kKey));
    EXPECT_TRUE(replay.playing());
    k.lw.run(r.FlightSeconds() + ShotReplay::kHoldSeconds + 0.1f);
    EXPECT_FALSE(replay.playing());

    // Not while a panel is open.
    UIEvents::instance->GameScenePauseButton();
    replay.Play();
    EXPECT_FALSE(replay.playing());
}

TEST(ShotReplay, FlownUpToCutsThePathAtItsTime) {
    ShotRecord r;
    r.flown = {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 5}};
    const struct {
        float seconds;
        std::vector<float> z;  // the shown points' z
    } cases[] = {
        {0.0f, {0, 0}},        {0.01f, {0, 1}},       {0.05f, {0, 2, 4, 4.5f}},
        {0.06f, {0, 2, 4, 5}}, {10.0f, {0, 2, 4, 5}}, {-1.0f, {0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<glm::vec3> shown = ShotReplay::FlownUpTo(r, c.seconds);
        ASSERT_EQ(shown.size(), c.z.size()) << c.seconds << " s";
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i].z, c.z[i], 1e-4f) << c.seconds << " s";
    }
    EXPECT_FLOAT_EQ(r.FlightSeconds(), 0.06f);
    r.hit = false;
    r.predictedMetres = 12.34f;
    EXPECT_EQ(ShotReplay::InfoText(r), "No hit  \u00b7  aimed 12.3m");
}

}  // namespace
