// The kill cam, the shot replay and the star meter through the real executable, headless, with
// an input script as a player's finger would play it. The killing script is found first in a
// world built the way the executable builds its own (same seed, same launch): a rehearsal with
// the same press and release records where the zombies walk, the aim is solved for the one the
// arrow meets more than 20 m out, and the executable then plays that script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ads/AdsManager.h"
#include "app/runtime/runtime.h"
#include "archer/ArcherActions.h"
#include "archer/KillCam.h"
#include "level/GameManager.h"
#include "level/StartLevel.h"
#include "tests/archer/aim_solver.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr double kPress = 1.0, kRelease = 1.8;
constexpr glm::vec2 kFrom{640.0f, 300.0f};

std::string Dir(const std::string& name) {
    const std::string dir =
        ::testing::TempDir() + "deadeye_killcam_" + name + "_" + std::to_string(::getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    return dir;
}

// The press, a drag of `drag` pixels in ten steps, a still hold, the release; then `tail`.
std::string Script(glm::vec2 drag, const std::string& tail = "") {
    std::ostringstream s;
    s << R"([{"t": )" << kPress << R"(, "type": "down", "x": )" << kFrom.x << R"(, "y": )" << kFrom.y << "}";
    for (int i = 1; i <= 10; ++i) {
        const glm::vec2 at = kFrom + drag * (static_cast<float>(i) / 10.0f);
        s << R"(, {"t": )" << kPress + 0.1 + 0.03 * i << R"(, "type": "move", "x": )" << at.x << R"(, "y": )"
          << at.y << "}";
    }
    const glm::vec2 end = kFrom + drag;
    s << R"(, {"t": )" << kRelease << R"(, "type": "up", "x": )" << end.x << R"(, "y": )" << end.y << "}"
      << tail << "]";
    return s.str();
}

glm::vec3 Head(engine::Object& zombie) {
    std::vector<engine::Object*> stack{&zombie};
    while (!stack.empty()) {
        engine::Object* o = stack.back();
        stack.pop_back();
        if (o->name() == "Bip001 Head") {
            if (auto* c = o->get_component<engine::Collider>()) return o->transform_point(c->center());
            return o->position();
        }
        for (engine::Object* c : o->children()) stack.push_back(c);
    }
    return zombie.position();
}

// One run of level 1 1 as `deadeye --headless --start-level 1 1 --size 1280x720` makes it.
struct Rehearsal {
    std::vector<std::vector<glm::vec3>> heads;  // [frame][zombie slot]
    std::vector<double> times;                  // unscaled, at each frame's end
    glm::vec3 archer{0.0f};
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};  // at the press
    glm::quat released{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 anchor_local{0.0f};  // the bow's anchor at the release, in the archer's frame
    int killed = 0;
    bool slowed = false;

    void Run(const std::string& script_text, const std::string& dir, double seconds) {
        reset_run_state();
        engine::random_seed(12345);  // the executable's generator as it starts
        engine::set_data_folder(dir);
        RuntimeDef options;
        options.screen_size = {1280, 720};
        GameRuntime rt(options);
        auto script = engine::ScriptedInput::parse(script_text, "script");
        ASSERT_TRUE(script);
        engine::InputSystem::of(rt.world())->play(std::move(*script));
        if (!AdsManager::instance) rt.world().instantiate("AdsManager");
        std::string error;
        ASSERT_TRUE(StartLevel(rt.world(), 1, 1, false, error)) << error;
        engine::World& w = rt.world();
        bool pressed = false, released_seen = false;
        while (w.time().unscaled_time < seconds) {
            rt.run_frames(1, kFrame);
            engine::Object* a = w.find("sd_Archer");
            ASSERT_NE(a, nullptr);
            const double t = w.time().unscaled_time;
            if (!pressed && t >= kPress - 0.5 * kFrame) {
                pressed = true;
                archer = a->position();
                base = a->rotation();
            }
            auto* actions = a->get_component<ArcherActions>();
            if (!released_seen && actions->bArrowFlying) {
                released_seen = true;
                released = a->rotation();
                if (engine::Object* anchor = w.find("ArrowHere"))
                    anchor_local = a->inverse_transform_point(anchor->position());
            }
            if (w.time().time_scale == KillCam::kSlowScale) slowed = true;
            std::vector<glm::vec3> row;
            for (auto& z : GameManager::ZombieToShoot) row.push_back(z ? Head(*z) : glm::vec3(1e9f));
            heads.push_back(row);
            times.push_back(t);
        }
        killed = GameManager::instance ? GameManager::instance->ZombieKilled : 0;
        engine::set_data_folder({});
    }

    glm::vec3 HeadAt(int slot, double t) const {
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] >= t) return heads[i][slot];
        return heads.back()[slot];
    }
};

float YawOf(const glm::quat& from, const glm::quat& to) {
    const glm::vec3 a = from * glm::vec3(0, 0, 1), b = to * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(b.x, b.z) - std::atan2(a.x, a.z));
}

// A script that kills a zombie more than 20 m out, rehearsed until it does; empty if none.
std::string KillingScript(const std::string& dir, float* metres) {
    Rehearsal still;
    still.Run(Script({0.0f, 0.0f}), dir, kRelease + 0.3);
    if (still.heads.empty()) return {};
    archer_test::ShotSetup s;
    s.archer = still.archer;
    s.base = still.base;
    s.anchor_local = still.anchor_local;
    s.speed = 84.0f;
    s.gravity = 10.44f;
    // The zombie whose head is nearest to 28 m out (beyond the kill cam's 20 m, in clear view).
    int best = -1;
    float bestScore = 1e9f;
    for (int slot = 0; slot < GameManager::kZombieSlots; ++slot) {
        const glm::vec3 h = still.HeadAt(slot, kRelease);
        if (h.x > 1e8f) continue;
        const float d = glm::distance(h, s.archer) * 1.25f;
        if (d > 22.0f && std::abs(d - 28.0f) < bestScore) {
            bestScore = std::abs(d - 28.0f);
            best = slot;
        }
    }
    if (best < 0) return {};
    float scale = 720.0f / 1080.0f;  // pixels of drag a degree scale with the screen's height
    for (int attempt = 0; attempt < 4; ++attempt) {
        glm::vec3 target = still.HeadAt(best, kRelease);
        for (int i = 0; i < 3; ++i) {
            const float flight = glm::distance(target, s.archer) / s.speed;
            target = still.HeadAt(best, kRelease + flight);
        }
        const archer_test::AimTurn turn = archer_test::SolveAim(s, target);
        const glm::vec2 drag = archer_test::DragFor(turn) * scale;
        const std::string script = Script(drag);
        Rehearsal r;
        r.Run(script, dir, kRelease + 1.5);
        if (r.killed >= 1 && r.slowed) {
            *metres = glm::distance(target, s.archer) * 1.25f;
            return script;
        }
        // The turn the drag gave tells how many pixels a degree really takes here.
        const float got = YawOf(s.base, r.released);
        if (std::abs(got) > 0.5f && std::abs(turn.yaw) > 0.5f) scale *= turn.yaw / got;
    }
    return {};
}

std::string RunExe(const std::string& dir, const std::string& script, int frames) {
    std::ofstream(dir + "/script.json") << script;
    const std::string cmd = std::string(DEADEYE_EXE) + " --data-dir " + dir +
                            " --headless --start-level 1 1" + " --size 1280x720 --frames " +
                            std::to_string(frames) + " --input-script " + dir + "/script.json --log-file " +
                            dir + "/run.log > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "<the run failed>";
    std::ifstream in(dir + "/run.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KillCamFlow, AFarKillSlowsDownATapSkipsAndTheReplayShowsTheShot) {
    float metres = 0.0f;
    const std::string script = KillingScript(Dir("rehearse"), &metres);
    ASSERT_FALSE(script.empty()) << "no killing shot found in rehearsal";
    // After the kill (the slow motion takes real seconds): the report's Replay button while the
    // report is up, a tap to close, the V key, a tap again.
    const std::string tail =
        R"(, {"t": 3.4, "type": "tap", "object": "ReplayButton"})"
        R"(, {"t": 5.0, "type": "tap", "object": "ReplayView"})"
        R"(, {"t": 6.5, "type": "key_down", "key": "v"}, {"t": 6.6, "type": "key_up", "key": "v"})"
        R"(, {"t": 7.5, "type": "tap", "object": "ReplayView"})";
    const std::string played = script.substr(0, script.size() - 1) + tail + "]";
    const std::string log = RunExe(Dir("play"), played, 9 * 60);
    EXPECT_NE(log.find("[info] kill cam: slow motion "), std::string::npos) << log;
    EXPECT_NE(log.find("[info] Collider=Bip001 Head"), std::string::npos) << log;
    // The heads-up meter: one head shot of five zombies, 8 points, one star so far.
    EXPECT_NE(
        log.find("[info] star meter: Score 8  \u2605\u2605 21  \u2605\u2605\u2605 26  \u00b7  \u2605\n"),
        std::string::npos)
        << log;
    const std::size_t first = log.find("[info] replay: shot 1, ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Hit Head at ", first), std::string::npos) << log.substr(first, 200);
    EXPECT_NE(log.find("[info] replay: shot 1, ", first + 1), std::string::npos) << "the key played it again";
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;

    // The same shot with a tap during the slow motion.
    const std::string skipping = script.substr(0, script.size() - 1) + R"(, {"t": )" +
                                 std::to_string(kRelease + 0.2) +
                                 R"(, "type": "down", "x": 900, "y": 300}, {"t": )" +
                                 std::to_string(kRelease + 0.25) + R"(, "type": "up", "x": 900, "y": 300}])";
    const std::string skipped = RunExe(Dir("skip"), skipping, 5 * 60);
    EXPECT_NE(skipped.find("[info] kill cam: skipped by a tap"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("[info] Collider=Bip001 Head"), std::string::npos) << skipped;
    EXPECT_EQ(skipped.find("[error]"), std::string::npos) << skipped;
    RecordProperty("kill_metres", std::to_string(metres));
}

}  // namespace
