/*
 * Checks scripts of timed input events: parsing them from JSON, building them in code, and feeding
 * them to an Input. Parsing either yields a whole script or fails with messages that name the
 * source, the entry and the field. A loaded or built script holds its events in time order, and
 * feed_until pushes those that are due and remembers how far it got, so its time argument is
 * expected to grow until rewind is called. The caller then runs begin_frame to make the events
 * visible.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {
namespace {

TEST(ScriptLoader, BrokenScriptsNameFileEntryAndField) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // Each script breaks a rule, and the expected text is matched as a part of the error.
    // Positions read as an index into the array followed by the field, so [1].t is the time of the
    // second event: there 0.2 follows 0.5 and the order rule is broken.
    const Case cases[] = {
        {"[{\"t\": 0, \"type\": \"down\"", "s.json: not valid JSON"},
        {"{\"t\": 0}", "s.json: (root): expected an array of events, got object"},
        {"[3]", "s.json: [0]: expected an object, got number"},
        {"[{\"type\": \"down\", \"x\": 1, \"y\": 2}]", "s.json: [0]: missing \"t\""},
        {"[{\"t\": \"soon\", \"type\": \"down\", \"x\": 1, \"y\": 2}]",
         "s.json: [0].t: expected a number, got string"},
        {"[{\"t\": -1, \"type\": \"down\", \"x\": 1, \"y\": 2}]",
         "s.json: [0].t: must not be negative, got -1"},
        {"[{\"t\": 0.5, \"type\": \"down\", \"x\": 1, \"y\": 2}, {\"t\": 0.2, \"type\": \"up\", \"x\": 1, "
         "\"y\": 2}]",
         "s.json: [1].t: 0.2 is earlier than the previous event's 0.5"},
        {"[{\"t\": 0}]", "s.json: [0]: missing \"type\""},
        {"[{\"t\": 0, \"type\": \"jump\"}]",
         "s.json: [0].type: expected \"down\", \"move\", \"up\", \"tap\", \"key_down\" or \"key_up\", got "
         "\"jump\""},
        {"[{\"t\": 0, \"type\": \"tap\"}]", "s.json: [0]: missing \"object\""},
        {"[{\"t\": 0, \"type\": \"tap\", \"object\": 3}]", "s.json: [0].object: expected a control's name"},
        {"[{\"t\": 0, \"type\": \"tap\", \"object\": \"\"}]",
         "s.json: [0].object: expected a control's name"},
        {"[{\"t\": 0, \"type\": \"tap\", \"object\": \"A\", \"x\": 3}]", "s.json: [0].x: a tap takes no x"},
        {"[{\"t\": 0, \"type\": \"down\", \"x\": 1, \"y\": 1, \"object\": \"A\"}]",
         "s.json: [0].object: only a tap names an object"},
        {"[{\"t\": 0, \"type\": \"move\", \"x\": 1}]", "s.json: [0]: missing \"y\""},
        {"[{\"t\": 0, \"type\": \"move\", \"x\": 1, \"y\": 1, \"id\": 1.5}]",
         "s.json: [0].id: expected an integer"},
        {"[{\"t\": 0, \"type\": \"up\", \"x\": 1, \"y\": 1, \"key\": \"c\"}]",
         "s.json: [0].key: a pointer event takes no key"},
        {"[{\"t\": 0, \"type\": \"key_down\"}]", "s.json: [0]: missing \"key\""},
        {"[{\"t\": 0, \"type\": \"key_down\", \"key\": \"hyper\"}]",
         "s.json: [0].key: unknown key \"hyper\""},
        {"[{\"t\": 0, \"type\": \"key_up\", \"key\": \"c\", \"x\": 3}]",
         "s.json: [0].x: a key event takes no x"},
        {"[{\"t\": 0, \"type\": \"down\", \"x\": 1, \"y\": 1, \"tt\": 2}]", "s.json: [0].tt: unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        std::string error;
        EXPECT_FALSE(ScriptedInput::parse(c.json, "s.json", &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The failure is reported twice over, through the error string and as a single log entry
        // of level error.
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    }
}

TEST(ScriptLoader, ReportsEveryBadEntry) {
    LogCapture log;
    std::string error;
    auto script = ScriptedInput::parse(
        R"([{"t": 0, "type": "down", "x": 1, "y": 1},
            {"t": 0.1, "type": "spin"},
            {"t": 0.2, "type": "key_down", "key": "nope"}])",
        "two.json", &error);
    // Parsing goes on past the first bad entry to collect the messages, but one bad entry is
    // enough to reject the script, valid first event included.
    EXPECT_FALSE(script);
    EXPECT_NE(error.find("two.json: [1].type"), std::string::npos) << error;
    EXPECT_NE(error.find("two.json: [2].key"), std::string::npos) << error;
}

TEST(ScriptLoader, LoadsAFileAndNamesAMissingOne) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time from writing to the same file.
    fs::path path = fs::temp_directory_path() / ("deadeye_script_" + std::to_string(::getpid()) + ".json");
    {
        // The stream lives in its own block so that it is flushed and closed before the script is
        // loaded.
        std::ofstream out(path);
        // A field named comment is accepted, unlike other unknown fields. The id may be left out,
        // and back serves as a key name.
        out << R"([{"t": 0, "type": "down", "x": 960, "y": 540, "comment": "press the aim"},
                   {"t": 0.5, "type": "move", "x": 1000, "y": 560, "id": 0},
                   {"t": 1, "type": "up", "x": 1000, "y": 560},
                   {"t": 1.2, "type": "key_down", "key": "back"},
                   {"t": 6, "type": "tap", "object": "PlayButton", "id": 2}])";
    }
    auto script = ScriptedInput::load_file(path.string());
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // file behind.
    fs::remove(path);
    ASSERT_TRUE(script);
    ASSERT_EQ(script->events().size(), 5u);
    // A tap carries its target by name and has no position of its own; for the pointer and key
    // events the name stays empty.
    EXPECT_EQ(script->events()[4].object, "PlayButton");
    EXPECT_EQ(script->events()[4].event.pointer_id, 2);
    EXPECT_TRUE(script->events()[0].object.empty());
    EXPECT_EQ(script->events()[1].event.type, InputEventType::pointer_move);
    EXPECT_EQ(script->events()[1].event.position, glm::vec2(1000, 560));
    EXPECT_EQ(script->events()[3].event.key, Key::escape);
    // The duration is the time of the last event, not the span between the first and the last.
    EXPECT_DOUBLE_EQ(script->duration(), 6.0);

    LogCapture log;
    std::string error;
    EXPECT_FALSE(ScriptedInput::load_file("no/such/script.json", &error));
    // The ending is the usual POSIX wording for a missing file.
    EXPECT_EQ(error, "no/such/script.json: cannot open: No such file or directory");
}

// Runs frames of 1/50 s, feeding the script before each frame as the main loop does.
TEST(ScriptFeed, EventsArriveAtTheirTimes) {
    ScriptedInput script;
    script.drag(0.1, 0.3, {100, 100}, {200, 100}, 2).tap_key(0.5, 0.5, Key::space);
    Input input(InputDef{0.01f, 0.0f});
    struct Seen {
        int frame;
        std::string what;
    };
    std::vector<Seen> seen;
    // Forty frames run to 0.78 s, well past the last event at 0.5 s.
    for (int frame = 0; frame < 40; ++frame) {
        double now = frame * 0.02;
        // The small margin absorbs rounding in frame * 0.02. Without it an event due exactly on a
        // frame could slip to the next one and shift the expected frame numbers.
        script.feed_until(input, now + 1e-9);
        input.begin_frame();
        // Stationary touches are not recorded, so the list holds changes only. A touch has one
        // phase per frame, which is why the final move and the up at 0.3 s leave just one entry.
        for (const Touch& t : input.touches()) {
            if (t.phase == TouchPhase::began) seen.push_back({frame, "began"});
            if (t.phase == TouchPhase::moved) seen.push_back({frame, "moved"});
            if (t.phase == TouchPhase::ended) seen.push_back({frame, "ended"});
        }
        if (input.key_pressed(Key::space)) seen.push_back({frame, "space down"});
        if (input.key_released(Key::space)) seen.push_back({frame, "space up"});
    }
    EXPECT_TRUE(script.done());
    // Drag: down at 0.1 (frame 5), move to 150 at 0.2 (frame 10), move to 200 and up at 0.3
    // (frame 15). The key goes down and up at 0.5 (frame 25): released one frame later.
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "began"}, {10, "moved"}, {15, "ended"}, {25, "space down"}, {26, "space up"}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].frame, expected[i].first) << seen[i].what;
        EXPECT_EQ(seen[i].what, expected[i].second);
    }
}

TEST(ScriptFeed, BuilderKeepsTimeOrderAndRewinds) {
    ScriptedInput script;
    // The calls are out of order on purpose: the down at 0.5 goes in front of the key at 1.0, and
    // the up at 1.0 lands behind that key.
    script.key_down(1.0, Key::c).down(0.5, {1, 1}).up(1.0, {1, 1});
    ASSERT_EQ(script.events().size(), 3u);
    EXPECT_EQ(script.events()[0].event.type, InputEventType::pointer_down);
    EXPECT_EQ(script.events()[1].event.type, InputEventType::key_down);  // equal times keep call order
    EXPECT_EQ(script.events()[2].event.type, InputEventType::pointer_up);

    Input input;
    // The result is the number of events pushed by this call. The limit is inclusive, so 0.5
    // delivers the event due at 0.5, and asking for 0.5 again delivers nothing.
    EXPECT_EQ(script.feed_until(input, 0.4), 0);
    EXPECT_EQ(script.feed_until(input, 0.5), 1);
    EXPECT_EQ(script.feed_until(input, 0.5), 0);
    EXPECT_EQ(script.feed_until(input, 10.0), 2);
    EXPECT_TRUE(script.done());
    script.rewind();
    EXPECT_FALSE(script.done());
    // Rewinding moves only the reading position back; the events are still there, so all three are
    // fed again.
    EXPECT_EQ(script.feed_until(input, 10.0), 3);
}

}  // namespace
}  // namespace engine
