/*
 * Checks how an Animator turns a controller asset, parameter values and elapsed time into state
 * changes, poses, events and root motion. The earlier tests build small JSON controllers over
 * simple test clips, so that a pose reduces to one x value that can be worked out by hand. A test
 * sets parameters or asks for a state, calls update() to move time on, then reads the result or
 * what its callbacks collected. The GameControllers tests do the same with the game's own assets,
 * loaded by name. The log console switch is shared by the whole process, so a test that turns it
 * off turns it on again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "tests/engine/animation/test_clips.h"

namespace {

using anim_test::test_controller;
using anim_test::x_of;
using engine::Animator;

// A fragment, not a complete JSON document: it has no enclosing braces and no comma at the end,
// and controller() supplies both. The three declared defaults differ from false and zero, so a
// default that was not applied shows up in a test. The trigger declares none.
const char* kParameters = R"(
  "parameters": [
    {"name": "flag", "type": "bool", "default": true},
    {"name": "speed", "type": "float", "default": 0.5},
    {"name": "count", "type": "int", "default": 3},
    {"name": "go", "type": "trigger"}
  ])";

// Splices the pieces into one JSON text. `states` and `transitions` are the insides of arrays,
// objects separated by commas and without the brackets, so "" gives an empty list. Nothing is
// escaped, so `default_state` must be a plain name.
std::shared_ptr<const engine::ControllerAsset> controller(const std::string& states,
                                                          const std::string& transitions,
                                                          const std::string& default_state = "A") {
    return test_controller(std::string(R"({"name": "Test", "skeleton": "test",)") + kParameters +
                           R"(, "states": [)" + states + R"(], "default_state": ")" + default_state +
                           R"(", "transitions": [)" + transitions + "]}");
}

// Clip "a" keeps x at 0 and clip "b" keeps it at 1, so in a fade from A to B the x of the pose
// equals the weight of B.
const char* kAB = R"({"name": "A", "clip": "a"}, {"name": "B", "clip": "b"})";

// ---- parameters ---------------------------------------------------------------------------------

TEST(AnimatorParameters, StartAtDefaultsAndKeepTheirTypes) {
    Animator an({controller(kAB, "")});
    EXPECT_TRUE(an.get_bool("flag"));
    EXPECT_FLOAT_EQ(an.get_float("speed"), 0.5f);
    EXPECT_EQ(an.get_integer("count"), 3);
    // A trigger without a default starts unset, and get_bool can read it like a bool.
    EXPECT_FALSE(an.get_bool("go"));

    an.set_bool("flag", false);
    an.set_float("speed", -2.25f);
    an.set_integer("count", 9);
    EXPECT_FALSE(an.get_bool("flag"));
    EXPECT_FLOAT_EQ(an.get_float("speed"), -2.25f);
    EXPECT_EQ(an.get_integer("count"), 9);
}

TEST(AnimatorParameters, TriggerAndBoolAcceptEachOthersSetters) {
    // The overlay fires "Running" as a trigger and clears it as a flag; both must work on one asset.
    Animator an({controller(kAB, "")});
    // The default is true, so without this line the check below would pass even if set_trigger did
    // nothing.
    an.set_bool("flag", false);
    an.set_trigger("flag");
    EXPECT_TRUE(an.get_bool("flag"));
    an.set_bool("go", true);
    EXPECT_TRUE(an.get_bool("go"));
    an.set_bool("go", false);
    EXPECT_FALSE(an.get_bool("go"));
}

TEST(AnimatorParameters, UnknownNameOrWrongTypeWarnsOnceAndChangesNothing) {
    // The warnings are expected here, so they are kept off the console; the capture still receives
    // them.
    engine::set_log_console(false);
    engine::LogCapture log;
    Animator an({controller(kAB, "")});
    an.set_bool("nope", true);
    an.set_bool("nope", true);
    // Here the names exist but the type is wrong. These calls get a message of their own that
    // names the real type, and the values must keep their defaults.
    an.set_float("flag", 1.0f);
    an.set_integer("speed", 4);
    EXPECT_FALSE(an.get_bool("nope"));
    EXPECT_TRUE(an.get_bool("flag"));
    EXPECT_FLOAT_EQ(an.get_float("speed"), 0.5f);
    int nope = 0;
    // Each comparison adds 0 or 1. The quotes are part of the search text, so only messages that
    // quote this exact name count. By now two setters and one getter have used it.
    for (const auto& e : log.entries()) nope += e.text.find("\"nope\"") != std::string::npos;
    EXPECT_EQ(nope, 1) << "one warning per name, not one per call or per function";
    EXPECT_TRUE(log.contains(engine::LogLevel::warning,
                             "Animator::set_float: \"flag\" is a bool parameter in controller \"Test\""));
    EXPECT_TRUE(log.contains(engine::LogLevel::warning,
                             "Animator::set_integer: \"speed\" is a float parameter in controller \"Test\""));
    engine::set_log_console(true);
}

TEST(AnimatorParameters, TriggerIsConsumedOnceByTheTransitionThatTestsIt) {
    // With "any" as source and to_self set, the transition can fire again while B is already
    // playing, which is what makes a trigger that was not consumed visible.
    Animator an({controller(kAB, R"({"from": "any", "to": "B", "duration": 0, "to_self": true,
                                     "conditions": [{"parameter": "go"}]})")});
    int entered_b = 0;
    an.set_state_callback([&](const engine::StateEvent& e) {
        entered_b += e.kind == engine::StateEventKind::enter && e.state == "B";
    });
    an.update(0.1f);
    EXPECT_EQ(an.current_state_name(), "A");
    an.set_trigger("go");
    an.update(0.1f);
    EXPECT_EQ(an.current_state_name(), "B");
    EXPECT_FALSE(an.get_bool("go"));
    // No trigger is set for these two updates. Had the first one survived its transition, B would
    // be entered again on each of them and the count would pass 1.
    an.update(0.1f);
    an.update(0.1f);
    EXPECT_EQ(entered_b, 1);
    an.set_trigger("go");
    an.update(0.1f);
    EXPECT_EQ(entered_b, 2) << "a new trigger restarts the state through to_self";
    // A trigger withdrawn before the next update must leave no trace, since the transition tests
    // it only during update().
    an.set_trigger("go");
    an.reset_trigger("go");
    an.update(0.1f);
    EXPECT_EQ(entered_b, 2);
}

// Critically damped follow: after a step the gap left is (1 + 2k) e^(-2k) at k damping times,
// whatever the frame times.
TEST(AnimatorParameters, DampedFloatConvergesAsItsDampingTimeSays) {
    const float damp = 0.2f;
    // Steady 60 and 30 frames per second and an uneven sequence. All three must land on the same
    // curve, which a plain "move a fraction per frame" follow would not do.
    const std::vector<std::vector<float>> patterns = {
        {1.0f / 60.0f}, {1.0f / 30.0f}, {0.005f, 0.021f, 0.013f, 0.034f}};
    for (const auto& frames : patterns) {
        Animator an({controller(kAB, "")});
        an.set_float("speed", 0.0f);
        double t = 0.0;
        float previous = 0.0f;
        size_t i = 0;
        for (int k = 1; k <= 3; ++k) {
            // The last frame of each round is cut short to end at k damping times, that is 0.2,
            // 0.4 and 0.6 s, where the expected value is computed. The 1e-9 keeps a smaller
            // rounding remainder from adding one more, almost empty step.
            while (t < k * damp - 1e-9) {
                float dt = std::min<float>(frames[i++ % frames.size()], static_cast<float>(k * damp - t));
                // The value moves through these calls alone; the animator's update() is not
                // involved. The caller therefore has to repeat the call each frame with that
                // frame's time.
                an.set_float("speed", 1.0f, damp, dt);
                t += dt;
                float v = an.get_float("speed");
                EXPECT_GE(v, previous) << "moves towards the target without turning back";
                EXPECT_LE(v, 1.0f) << "never overshoots";
                previous = v;
            }
            // The share of the step already covered: about 0.594 for k = 1, 0.908 for k = 2 and
            // 0.983 for k = 3.
            double expected = 1.0 - (1.0 + 2.0 * k) * std::exp(-2.0 * k);
            EXPECT_NEAR(an.get_float("speed"), expected, 1e-4)
                << "k=" << k << " frame pattern " << frames.front();
        }
    }
}

TEST(AnimatorParameters, DampedFloatWithoutDampingSetsAtOnce) {
    Animator an({controller(kAB, "")});
    // A damping time of zero means no smoothing: the target is taken at once, whatever the frame
    // time.
    an.set_float("speed", 3.0f, 0.0f, 0.016f);
    EXPECT_FLOAT_EQ(an.get_float("speed"), 3.0f);
    an.set_float("speed", 5.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(an.get_float("speed"), 3.0f) << "no time, no change";
}

// ---- transitions --------------------------------------------------------------------------------

TEST(AnimatorTransitions, FireOnTheirConditions) {
    // A is the only source state. The others exist so that the name of the current state tells
    // which transition fired.
    const std::string states =
        R"({"name": "A", "clip": "a"}, {"name": "Fast", "clip": "b"}, {"name": "Back", "clip": "b"},
        {"name": "Seven", "clip": "b"}, {"name": "NotThree", "clip": "b"}, {"name": "Off", "clip": "b"},
        {"name": "Go", "clip": "b"})";
    // The defaults (speed 0.5, count 3, flag true, go unset) satisfy none of these conditions, so
    // an untouched animator stays in A. The order matters: a count of 7 meets both "equals 7" and
    // "not_equals 3", and Seven wins because it is listed first. The last condition has no mode,
    // which for a trigger means "is set".
    const std::string transitions = R"(
        {"from": "A", "to": "Fast", "duration": 0, "conditions": [{"parameter": "speed", "mode": "greater", "value": 1}]},
        {"from": "A", "to": "Back", "duration": 0, "conditions": [{"parameter": "speed", "mode": "less", "value": -1}]},
        {"from": "A", "to": "Seven", "duration": 0, "conditions": [{"parameter": "count", "mode": "equals", "value": 7}]},
        {"from": "A", "to": "NotThree", "duration": 0, "conditions": [{"parameter": "count", "mode": "not_equals", "value": 3}]},
        {"from": "A", "to": "Off", "duration": 0, "conditions": [{"parameter": "flag", "mode": "false"}]},
        {"from": "A", "to": "Go", "duration": 0, "conditions": [{"parameter": "go"}]})";
    auto asset = controller(states, transitions);
    struct Case {
        const char* what;
        std::function<void(Animator&)> set;
        const char* state;
    } cases[] = {
        {"nothing set", [](Animator&) {}, "A"},
        {"float at the threshold", [](Animator& a) { a.set_float("speed", 1.0f); }, "A"},
        {"float above", [](Animator& a) { a.set_float("speed", 1.01f); }, "Fast"},
        {"float below", [](Animator& a) { a.set_float("speed", -1.5f); }, "Back"},
        {"int equals, first listed wins", [](Animator& a) { a.set_integer("count", 7); }, "Seven"},
        {"int differs", [](Animator& a) { a.set_integer("count", 4); }, "NotThree"},
        {"bool false", [](Animator& a) { a.set_bool("flag", false); }, "Off"},
        {"trigger", [](Animator& a) { a.set_trigger("go"); }, "Go"},
    };
    for (const Case& c : cases) {
        // The asset is shared but the parameter values belong to the animator, so a new one per
        // case starts from the defaults again.
        Animator an({asset});
        c.set(an);
        // With a duration of 0 the target is already the current state when this update returns;
        // there is no blend to wait for.
        an.update(0.02f);
        EXPECT_EQ(an.current_state_name(), c.state) << c.what;
    }
}

TEST(AnimatorTransitions, ExitTimeOnAOneShotStateWaitsForThatTime) {
    // The transition has no conditions, so the exit time alone fires it. The updates bring the
    // state to 0.7 and then 0.8, on either side of 0.75.
    Animator an({controller(R"({"name": "A", "clip": "once"}, {"name": "B", "clip": "b"})",
                            R"({"from": "A", "to": "B", "duration": 0, "exit_time": 0.75})")});
    an.update(0.7f);
    EXPECT_EQ(an.current_state_name(), "A");
    an.update(0.1f);
    EXPECT_EQ(an.current_state_name(), "B");
}

TEST(AnimatorTransitions, ExitTimeOnALoopWaitsForTheNextPassWhenConditionsWereFalse) {
    // On a looping clip the exit time comes round in each cycle, at 0.5, 1.5 and so on. The
    // conditions count only in the update that passes such a point; a condition that turns true
    // later waits for the next one.
    Animator an({controller(R"({"name": "A", "clip": "ramp"}, {"name": "B", "clip": "b"})",
                            R"({"from": "A", "to": "B", "duration": 0, "exit_time": 0.5,
                                "conditions": [{"parameter": "flag"}]})")});
    an.set_bool("flag", false);
    an.update(0.6f);  // passes 0.5 with the condition false
    an.set_bool("flag", true);
    // The condition holds now, but this update runs from 0.6 to 0.9 and passes no exit point.
    an.update(0.3f);  // 0.9
    EXPECT_EQ(an.current_state_name(), "A");
    an.update(0.5f);  // 1.4
    EXPECT_EQ(an.current_state_name(), "A");
    an.update(0.2f);  // 1.6 passes 1.5
    EXPECT_EQ(an.current_state_name(), "B");
}

TEST(AnimatorTransitions, CrossFadeBlendsLinearlyOverItsDuration) {
    Animator an({controller(kAB, "")});
    an.update(0.1f);
    EXPECT_FLOAT_EQ(x_of(an.pose()), 0.0f);
    an.cross_fade("B", 0.4f);
    // While a blend runs the state being left stays the current one and the target is the next
    // one; B becomes current only when the blend is complete.
    EXPECT_EQ(an.current_state_name(), "A");
    EXPECT_EQ(an.next_state_name(), "B");
    // Each 0.1 s update is a quarter of the 0.4 s fade.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float w : expected) {
        an.update(0.1f);
        an.cross_fade("B", 0.4f);  // asking again while blending to it changes nothing
        EXPECT_NEAR(x_of(an.pose()), w, 1e-5f);
    }
    // The last cross_fade in the loop came when B was fully shown, so this also checks that asking
    // for the state already playing starts no new blend.
    EXPECT_FALSE(an.in_transition());
    EXPECT_EQ(an.current_state_name(), "B");
}

TEST(AnimatorTransitions, AutomaticTransitionUsesItsDuration) {
    Animator an({controller(
        kAB, R"({"from": "A", "to": "B", "duration": 0.5, "conditions": [{"parameter": "go"}]})")});
    an.set_trigger("go");
    an.update(0.1f);  // fires at the end of this update
    EXPECT_TRUE(an.in_transition());
    // The transition starts after the time of this update has been spent, so the blend stands at
    // weight 0 and the pose is still that of A.
    EXPECT_NEAR(x_of(an.pose()), 0.0f, 1e-5f);
    // 0.25 s of the 0.5 s duration gives a weight of one half.
    an.update(0.25f);
    EXPECT_NEAR(x_of(an.pose()), 0.5f, 1e-5f);
    EXPECT_NEAR(an.transition_weight(), 0.5f, 1e-5f);
}

TEST(AnimatorTransitions, AnyStateInterruptionContinuesFromThePoseShown) {
    // A transition from "any" may fire in the middle of another blend. The new fade must start
    // from the mixed pose on screen, otherwise the figure would jump.
    Animator an({controller(
        R"({"name": "A", "clip": "a"}, {"name": "B", "clip": "b"}, {"name": "C", "clip": "long"})",
        R"({"from": "any", "to": "C", "duration": 1, "conditions": [{"parameter": "go"}]})")});
    an.cross_fade("B", 1.0f);
    an.update(0.5f);
    EXPECT_NEAR(x_of(an.pose()), 0.5f, 1e-5f);
    an.set_trigger("go");
    an.update(0.25f);  // the A->B blend reaches 0.75, then C starts from that pose
    EXPECT_NEAR(x_of(an.pose()), 0.75f, 1e-5f);
    EXPECT_EQ(an.next_state_name(), "C");
    // Half of the 1 s fade towards C, which holds x at 2: 0.75 + 1.25 * 0.5 = 1.375. The starting
    // pose stays frozen; if the A->B blend ran on underneath, it would have reached 1 and the
    // result would be 1.5.
    an.update(0.5f);
    EXPECT_NEAR(x_of(an.pose()), 0.75f + (2.0f - 0.75f) * 0.5f, 1e-5f);
    an.update(0.5f);
    EXPECT_EQ(an.current_state_name(), "C");
    EXPECT_NEAR(x_of(an.pose()), 2.0f, 1e-5f);
}

TEST(AnimatorTransitions, BlendStateWeighsItsClipsByTheParameter) {
    // The clips hold x at 0, 1 and 2, the same as their thresholds, so x should equal the speed,
    // held within 0 to 2. The cases include values beyond both ends.
    Animator an({controller(R"({"name": "A", "blend": {"parameter": "speed", "clips": [
        {"clip": "a", "threshold": 0}, {"clip": "b", "threshold": 1}, {"clip": "long", "threshold": 2}]}})",
                            "")});
    const std::pair<float, float> cases[] = {
        {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.5f}, {5.0f, 2.0f}};
    for (auto [value, x] : cases) {
        an.set_float("speed", value);
        // A zero step evaluates the pose with the new parameter value without moving time.
        an.update(0.0f);
        EXPECT_NEAR(x_of(an.pose()), x, 1e-5f) << "speed " << value;
    }
    // Halfway between a 1 s and a 2 s clip a cycle lasts 1.5 s.
    an.set_float("speed", 1.5f);
    // Starts the state again from time 0, so that 0.75 s of the 1.5 s cycle gives exactly 0.5.
    an.play("A");
    an.update(0.75f);
    EXPECT_NEAR(an.normalised_time(), 0.5f, 1e-5f);
}

// ---- playback -----------------------------------------------------------------------------------

TEST(AnimatorPlayback, NormalisedTimeCountsCyclesAndFollowsSpeed) {
    Animator an({controller(R"({"name": "A", "clip": "ramp"}, {"name": "S", "clip": "ramp", "speed": 2,
                                "speed_parameter": "speed"})",
                            "")});
    // The clip lasts 1 s, so 2.5 s are 2.5 cycles. The normalised time keeps the whole cycles,
    // while the pose uses only the fraction, 0.5.
    an.update(2.5f);
    EXPECT_NEAR(an.normalised_time(), 2.5f, 1e-5f);
    EXPECT_NEAR(x_of(an.pose()), 0.5f, 1e-5f);
    an.set_speed(2.0f);
    // At double speed 0.25 s counts as 0.5, which takes 2.5 to 3.0.
    an.update(0.25f);
    EXPECT_NEAR(an.normalised_time(), 3.0f, 1e-5f);
    an.set_speed(0.0f);
    an.update(1.0f);
    EXPECT_NEAR(an.normalised_time(), 3.0f, 1e-5f);

    // The animator's speed multiplies the state's own, so it goes back to 1 before the state's
    // factors are measured.
    an.set_speed(1.0f);
    // The second argument is the normalised time to start from. The 0.1 s step then adds 0.1 * 2 *
    // 1.5 = 0.3, for 0.55 in total.
    an.play("S", 0.25f);
    an.set_float("speed", 1.5f);  // state speed 2 x parameter 1.5
    an.update(0.1f);
    EXPECT_NEAR(an.normalised_time(), 0.25f + 0.3f, 1e-5f);
}

TEST(AnimatorPlayback, PlayUnknownStateWarnsAndKeepsPlaying) {
    engine::set_log_console(false);
    engine::LogCapture log;
    Animator an({controller(kAB, "")});
    an.play("Nope");
    EXPECT_EQ(an.current_state_name(), "A");
    EXPECT_TRUE(
        log.contains(engine::LogLevel::warning, "Animator::play: no state \"Nope\" in controller \"Test\""));
    engine::set_log_console(true);
}

TEST(AnimatorPlayback, EventsFireOnceWhenPassedAndCallbacksMayCallBack) {
    // State O declares no events, so "mid" and "done" come with its clip, while "start" is
    // declared on state L itself. Both kinds reach the same callback.
    Animator an({controller(R"({"name": "A", "clip": "a"}, {"name": "O", "clip": "once"},
                                {"name": "L", "clip": "ramp", "events": [{"time": 0, "name": "start"}]})",
                            "")});
    std::vector<std::string> seen;
    an.set_event_callback([&](std::string_view e) {
        // Stores a copy of the text, so the list does not depend on the view after the callback
        // returns.
        seen.emplace_back(e);
        if (e == "done") an.play("A");  // re-entering from a callback is allowed
    });
    an.play("O");
    // The three updates bring O to 0.4, 0.6 and 1.1: before "mid", just past it, and past the end
    // where "done" fires.
    an.update(0.4f);
    EXPECT_TRUE(seen.empty());
    an.update(0.2f);
    an.update(0.5f);
    EXPECT_EQ(seen, (std::vector<std::string>{"mid", "done"}));
    EXPECT_EQ(an.current_state_name(), "A");

    seen.clear();
    an.play("L");
    // An event at time 0 fires in the first update after play() and again whenever the loop wraps.
    // The state reaches 0.5, 1.1 and 1.4, so two starts are due and the third update adds none.
    an.update(0.5f);  // the state's start
    an.update(0.6f);  // passes 1.0, the next cycle's start
    an.update(0.3f);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "start"}));
    // The list covers only the latest update, which passed no event.
    EXPECT_TRUE(an.fired_events().empty());
}

TEST(AnimatorPlayback, StateHooksSeeEnterWhenABlendStartsAndExitWhenItEnds) {
    // A state hook that turns root motion off while its state plays, as a hook on states may do.
    Animator an({controller(
        R"({"name": "A", "clip": "a"}, {"name": "H", "clip": "b", "hooks": ["RootMotionOff"]})", "")});
    an.set_apply_root_motion(true);
    an.set_state_callback([&](const engine::StateEvent& e) {
        // State A has no hooks, and front() on an empty list is undefined, so the emptiness test
        // has to come first.
        bool hooked = !e.hooks.empty() && e.hooks.front() == "RootMotionOff";
        // Entering the hooked state gives false and leaving it gives true, so one assignment
        // serves both events.
        if (hooked) an.set_apply_root_motion(e.kind == engine::StateEventKind::exit);
    });
    an.cross_fade("H", 0.2f);
    // The enter event arrives from within cross_fade itself, before any update.
    EXPECT_FALSE(an.apply_root_motion());
    // Longer than the 0.2 s fade, so H is the current state before the fade back to A begins.
    an.update(0.3f);
    an.cross_fade("A", 0.2f);
    an.update(0.1f);
    EXPECT_FALSE(an.apply_root_motion()) << "still blending away from H";
    an.update(0.1f);
    EXPECT_TRUE(an.apply_root_motion());
}

// ---- root motion --------------------------------------------------------------------------------

TEST(AnimatorRootMotion, CallbackTakesTheDeltaInsteadOfApplyingIt) {
    auto asset = controller(
        R"({"name": "A", "clip": "walk"}, {"name": "S", "clip": "walk", "speed_parameter": "speed"})", "");
    // `on` is the animator's root motion switch and `callback` says whether one is installed;
    // `calls` and `applied` are the expected results. With the switch off the callback stays
    // silent too, and with both present the callback gets the motion and nothing is applied.
    struct Case {
        bool on;
        bool callback;
        int calls;
        float applied;
    } cases[] = {{true, true, 1, 0.0f}, {true, false, 0, 0.25f}, {false, true, 0, 0.0f}};
    for (const Case& c : cases) {
        Animator an({asset, 1.0f, c.on});
        int calls = 0;
        glm::vec3 got(0.0f);
        if (c.callback)
            an.set_root_motion_callback(
                [&](const engine::RootMotion& m) { ++calls, got = m.delta_position; });
        // The clip walks 1 unit per second along z, so a quarter second gives 0.25.
        an.update(0.25f);
        EXPECT_EQ(calls, c.calls);
        if (c.calls) {
            EXPECT_NEAR(got.z, 0.25f, 1e-5f);
        }
        EXPECT_NEAR(an.applied_root_motion().delta_position.z, c.applied, 1e-5f);
        EXPECT_NEAR(an.root_delta().delta_position.z, 0.25f, 1e-5f)
            << "the delta is reported whoever uses it";
    }
    Animator an({asset, 1.0f, true});
    an.play("S");
    an.set_float("speed", -2.0f);
    // The clip runs backwards at double speed: 0.25 s * -2 = -0.5.
    an.update(0.25f);
    EXPECT_NEAR(an.applied_root_motion().delta_position.z, -0.5f, 1e-5f)
        << "speed parameter scales and reverses";
}

TEST(AnimatorRootMotion, NoAssetIsInert) {
    engine::LogCapture log;
    Animator an({controller(kAB, ""), 1.0f, true});
    an.update(0.1f);
    // Shows that there was a pose before the controller is taken away, so the empty pose below is
    // the result of that step.
    ASSERT_FALSE(an.pose().empty());
    int calls = 0;
    an.set_root_motion_callback([&](const engine::RootMotion&) { ++calls; });
    an.set_event_callback([&](std::string_view) { ++calls; });
    an.set_controller(nullptr);  // a kill: the ragdoll takes the bones
    // From here on there is no asset to look names up in. Setters, state requests and update()
    // must all be accepted quietly, and neither callback may run.
    an.set_bool("flag", true);
    an.set_trigger("go");
    an.play("B");
    an.cross_fade("B", 0.2f);
    an.update(0.1f);
    EXPECT_EQ(an.current_state_name(), "");
    EXPECT_TRUE(an.pose().empty());
    EXPECT_FALSE(an.get_bool("flag"));
    EXPECT_FALSE(an.has_parameter("flag"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.entries().empty()) << "calls on an inert animator are not errors";
}

// ---- the game's controllers ---------------------------------------------------------------------

std::shared_ptr<const engine::ControllerAsset> game(const char* name) {
    // A fatal ASSERT needs a function that returns void, so a failed load is recorded here and the
    // empty pointer is handed on to the test.
    auto asset = engine::load_controller(name);
    EXPECT_TRUE(asset) << name;
    return asset;
}

// Steps until at least `seconds` have passed, so it may run up to one frame over. It returns the
// time actually simulated, which a caller comparing distances must use instead of the time it
// asked for.
float settle(Animator& an, float seconds, float dt = 1.0f / 60.0f) {
    float t = 0.0f;
    for (; t < seconds; t += dt) an.update(dt);
    return t;
}

TEST(GameControllers, ZombieWalksAsFastAsItsAgentReports) {
    // Both controllers must pass the same checks, so that either can stand in for the other.
    for (const char* name : {"NPC_ZombieController", "KestrelStandardClipsController"}) {
        Animator an({game(name), 1.0f, true});
        glm::vec3 moved(0.0f);
        an.set_root_motion_callback([&](const engine::RootMotion& m) { moved += m.delta_position; });
        EXPECT_EQ(an.current_state_name(), "Idle");
        an.set_bool("move", true);
        an.set_float("vely", 1.5f);
        // A sideways speed is set as well, to show further down that it adds no movement along x.
        an.set_float("velx", 2.0f);
        settle(an, 0.5f);
        EXPECT_EQ(an.current_state_name(), "Walk") << name;
        // Drops the distance gathered while Idle was still blending into Walk, so that only steady
        // walking is measured.
        moved = glm::vec3(0.0f);
        float t = settle(an, 2.0f);
        // About 3 units in 2 s; the tolerance of 0.06 is some 2 percent of that.
        EXPECT_NEAR(moved.z, 1.5f * t, 0.06f) << name;
        EXPECT_NEAR(moved.x, 0.0f, 1e-4f) << name;
        an.set_bool("move", false);
        settle(an, 0.5f);
        EXPECT_EQ(an.current_state_name(), "Idle") << name;
        an.set_controller(nullptr);
        EXPECT_TRUE(an.pose().empty()) << name;
    }
}

TEST(GameControllers, ZombieThrowTakesTheAxeThenThrowsIt) {
    Animator an({game("NPC_ZombieController")});
    std::vector<std::string> seen;
    an.set_event_callback([&](std::string_view e) { seen.emplace_back(e); });
    an.set_bool("Attack01", true);
    an.update(0.02f);
    // One update with the flag raised is enough to start the attack. It must then play to its end
    // with the flag lowered, firing both events in order and returning to Idle.
    an.set_bool("Attack01", false);
    settle(an, 2.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"TakeHandAxe", "ThrowAxe"}));
    EXPECT_EQ(an.current_state_name(), "Idle");
}

TEST(GameControllers, ArcherAimsShootsAndStandsAgain) {
    Animator an({game("ArcherController")});
    EXPECT_EQ(an.current_state_name(), "Grounded");
    an.set_bool("isAimed", true);
    an.set_bool("isShoot", false);
    settle(an, 0.3f);
    EXPECT_EQ(an.current_state_name(), "Aim");
    // Aiming ends in the same frame in which the shot begins, so both flags change before the next
    // update.
    an.set_bool("isAimed", false);
    an.set_bool("isShoot", true);
    settle(an, 0.1f);
    EXPECT_EQ(an.current_state_name(), "Shoot");
    settle(an, 0.5f);
    an.set_bool("isShoot", false);  // the look control clears it 0.5 s after the shot
    settle(an, 0.5f);
    EXPECT_EQ(an.current_state_name(), "Grounded");
    an.set_float("Forward", 1.0f, 0.1f, 0.02f);
    // Losing the ground must lead to Airborne even though Forward has just begun to rise.
    an.set_bool("OnGround", false);
    settle(an, 0.2f);
    EXPECT_EQ(an.current_state_name(), "Airborne");
}

TEST(GameControllers, OverlayShowsOnTheTriggerAndOneHideHidesIt) {
    Animator an({game("BlackAreaController")});
    // The fallback of -1 matches neither expected value, so a pose without the "alpha" channel
    // fails the checks instead of passing as hidden.
    auto alpha = [&] { return an.pose().channel("alpha", -1.0f); };
    an.update(0.02f);
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    an.set_trigger("Running");
    // Set twice on purpose: requests do not add up, and the single clear below must be enough to
    // hide the overlay.
    an.set_trigger("Running");
    settle(an, 0.5f);
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    an.set_bool("Running", false);
    settle(an, 0.6f);
    EXPECT_EQ(an.current_state_name(), "Hidden");
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    EXPECT_FLOAT_EQ(an.pose().find("self")->scale.x, 0.0f);
}

TEST(GameControllers, AnimatedDialogReportsTheEndOfItsOpenAndHideClips) {
    Animator an({game("DialogController")});
    std::vector<std::string> seen;
    an.set_event_callback([&](std::string_view e) { seen.emplace_back(e); });
    // A fade of 0 s switches to the state at once, so the 0.3 s that follow are all spent in the
    // open clip.
    an.cross_fade("dialog_open", 0.0f);
    settle(an, 0.3f);
    EXPECT_TRUE(seen.empty()) << "the open clip lasts 0.35 s";
    settle(an, 1.0f);
    an.cross_fade("dialog_open", 0.0f);  // a double tap does not restart it
    settle(an, 1.0f);
    // A restart by the second request would have put another "OpenComplete" in the list.
    EXPECT_EQ(seen, (std::vector<std::string>{"OpenComplete"}));
    EXPECT_FLOAT_EQ(an.pose().find("self")->scale.x, 1.0f);
    an.cross_fade("dialog_hide", 0.0f);
    settle(an, 0.5f);
    EXPECT_EQ(seen, (std::vector<std::string>{"OpenComplete", "CloseComplete"}));
    EXPECT_NEAR(an.pose().find("self")->scale.x, 0.0f, 1e-6f);
}

TEST(GameControllers, WinDialogAndStarsShowOnRunningAndHideWhenItIsCleared) {
    for (const char* name : {"WinDialogController", "StarFadingController"}) {
        Animator an({game(name)});
        std::vector<std::string> seen;
        an.set_event_callback([&](std::string_view e) { seen.emplace_back(e); });
        settle(an, 0.1f);
        EXPECT_FLOAT_EQ(an.pose().find("self")->scale.x, 0.0f) << name;
        an.set_trigger("Running");
        settle(an, 1.0f);
        EXPECT_NEAR(an.pose().find("self")->scale.x, 1.0f, 1e-5f) << name;
        an.set_bool("Running", false);
        // A single short update is enough: hiding is immediate, unlike the appearance, which is
        // given a second.
        an.update(0.02f);
        EXPECT_FLOAT_EQ(an.pose().find("self")->scale.x, 0.0f) << name;
        // `name` is a character pointer, so == on it would compare addresses; the std::string
        // makes it compare the text.
        if (std::string(name) == "WinDialogController") {
            EXPECT_EQ(seen, (std::vector<std::string>{"FadeStars"}));
        }
    }
}

TEST(GameControllers, ConfirmDialogOpensOnOnAndClosesOnOff) {
    Animator an({game("ConfirmDialogController")});
    // The asset test requires On and Off to be bools, so each side lowers the opposite flag before
    // raising its own; otherwise both could be up at once.
    an.set_bool("Off", false);  // Show
    an.set_trigger("On");
    settle(an, 0.5f);
    EXPECT_EQ(an.current_state_name(), "Opening");
    EXPECT_NEAR(an.pose().find("self")->scale.x, 1.0f, 1e-5f);
    an.set_bool("On", false);  // Hide
    an.set_trigger("Off");
    settle(an, 0.5f);
    EXPECT_EQ(an.current_state_name(), "Closed");
    an.set_bool("Off", false);  // Show again
    an.set_trigger("On");
    an.update(0.02f);
    EXPECT_EQ(an.current_state_name(), "Opening");
}

TEST(GameControllers, LevelHighlightRestartsItsPulseOnEachTrigger) {
    Animator an({game("LevelBrightController")});
    an.set_trigger("isRunning");
    settle(an, 0.5f);
    EXPECT_EQ(an.current_state_name(), "Pulse");
    // The trigger was used up by the transition into Pulse, so the next set_trigger is a fresh
    // request.
    EXPECT_FALSE(an.get_bool("isRunning"));
    an.set_trigger("isRunning");
    an.update(0.02f);
    // The restart happens at the end of the update, after its 0.02 s were spent, so the new pass
    // still stands at 0.
    EXPECT_NEAR(an.normalised_time(), 0.0f, 1e-6f);
}

}  // namespace
