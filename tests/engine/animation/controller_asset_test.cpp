/*
 * Checks the loading of controller assets, from the JSON text to the shared object handed to the
 * game. The first tests go through the game's own files and confirm that they load and offer the
 * parameters and states the game asks for. The others damage a small valid text, or a real file,
 * and check that no asset results and that the errors name the file, the place inside it and the
 * problem. The last test points the content folder elsewhere through an environment variable, and
 * therefore has to restore both the variable and the controller cache.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "tests/engine/animation/test_clips.h"

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, which the
// caller has to check for.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the game's assets --------------------------------------------------------------------------

TEST(ControllerContent, EveryFileLoadsWithoutError) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(engine::controller_folder())) {
        if (entry.path().extension() != ".json") continue;
        ++files;
        engine::ControllerLoad load = engine::load_controller_file(entry.path().string());
        // Each error becomes a failure of its own, so one run lists the problems of all the files.
        for (const auto& e : load.errors) ADD_FAILURE() << e.text();
        EXPECT_TRUE(load.asset) << entry.path();
    }
    // Without a lower bound an empty or wrong folder would pass, because the loop would have
    // nothing to check.
    EXPECT_GE(files, 9);
}

TEST(ControllerContent, AssetsHaveTheParametersAndStatesTheGameUses) {
    using T = engine::ParameterType;
    // One requirement per row. A null parameter or state skips that half of the check, and the
    // type means nothing when the parameter is null, as in the DialogController rows.
    struct Need {
        const char* asset;
        const char* parameter;  // or nullptr
        T type;
        const char* state;  // or nullptr
    } needs[] = {
        {"NPC_ZombieController", "move", T::boolean, "Idle"},
        {"NPC_ZombieController", "velx", T::floating, "Walk"},
        {"NPC_ZombieController", "vely", T::floating, nullptr},
        {"NPC_ZombieController", "FootAttack", T::boolean, nullptr},
        {"NPC_ZombieController", "PunchAttack", T::boolean, nullptr},
        {"NPC_ZombieController", "Attack01", T::boolean, nullptr},
        {"KestrelStandardClipsController", "move", T::boolean, "Walk"},
        {"KestrelStandardClipsController", "velx", T::floating, nullptr},
        {"KestrelStandardClipsController", "vely", T::floating, nullptr},
        {"ArcherController", "isAimed", T::boolean, "Grounded"},
        {"ArcherController", "isShoot", T::boolean, nullptr},
        {"ArcherController", "Forward", T::floating, nullptr},
        {"ArcherController", "Turn", T::floating, nullptr},
        {"ArcherController", "Crouch", T::boolean, nullptr},
        {"ArcherController", "OnGround", T::boolean, nullptr},
        {"ArcherController", "Jump", T::floating, nullptr},
        {"ArcherController", "JumpLeg", T::floating, nullptr},
        {"ArcherController", "FootAttack", T::boolean, nullptr},
        {"ArcherController", "PunchAttack", T::boolean, nullptr},
        {"BlackAreaController", "Running", T::boolean, nullptr},
        {"WinDialogController", "Running", T::boolean, nullptr},
        {"StarFadingController", "Running", T::boolean, nullptr},
        {"ConfirmDialogController", "On", T::boolean, nullptr},
        {"ConfirmDialogController", "Off", T::boolean, nullptr},
        {"DialogController", nullptr, T::boolean, "dialog_open"},
        {"DialogController", nullptr, T::boolean, "dialog_hide"},
        {"LevelBrightController", "isRunning", T::trigger, nullptr},
    };
    for (const Need& n : needs) {
        auto asset = engine::load_controller(n.asset);
        ASSERT_TRUE(asset) << n.asset;
        if (n.parameter) {
            int i = asset->find_parameter(n.parameter);
            // Fatal, because the index is used on the next line and a missing parameter gives a
            // negative one.
            ASSERT_GE(i, 0) << n.asset << " " << n.parameter;
            EXPECT_EQ(asset->parameters[i].type, n.type) << n.asset << " " << n.parameter;
        }
        if (n.state) {
            EXPECT_GE(asset->find_state(n.state), 0) << n.asset << " " << n.state;
        }
    }
    auto archer = engine::load_controller("ArcherController");
    EXPECT_EQ(archer->states[archer->default_state].name, "Grounded")
        << "a jump needs the start state \"Grounded\"";
}

TEST(ControllerContent, LoadingByNameSharesOneAssetAndMissingNamesGiveNone) {
    engine::LogCapture log;
    auto a = engine::load_controller("NPC_ZombieController");
    auto b = engine::load_controller("NPC_ZombieController");
    EXPECT_TRUE(a);
    // Compares the pointers, not the contents: both loads must hand out the same object.
    EXPECT_EQ(a, b);
    EXPECT_FALSE(engine::load_controller("NoSuchController"));
    // The path would lead back to an existing file, yet it is refused because only plain names are
    // accepted, and the log says so once.
    EXPECT_FALSE(engine::load_controller("../animation/NPC_ZombieController"));
    EXPECT_EQ(log.count("load_controller: \"../animation/NPC_ZombieController\" is not a plain asset name"),
              1);
}

// ---- broken files -------------------------------------------------------------------------------

const char* kValid = R"({
  "name": "Test", "skeleton": "test",
  "parameters": [{"name": "move", "type": "bool"}, {"name": "v", "type": "float"}],
  "states": [{"name": "A", "clip": "a"}, {"name": "B", "clip": "b"}],
  "default_state": "A",
  "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "move"}]}]
})";

// Changes only the first occurrence, so `from` must be long enough to hit the intended place. If
// the text is not found the test fails, which keeps a case from quietly running on the unchanged
// valid text after kValid has been edited.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ControllerAssetErrors, EachBrokenFileGivesItsClearError) {
    // `path` is the place inside the document that the error must name; it is empty when the
    // document as a whole is at fault. `message` needs to be only a part of the reported text.
    struct Case {
        const char* what;
        std::string text;
        std::string path;
        std::string message;  // a part of the message
    };
    const std::string v = kValid;
    const Case cases[] = {
        {"bad JSON", replaced(v, "\"default_state\": \"A\",", "\"default_state\" \"A\","), "",
         "bad JSON: parse error at line 5"},
        {"not an object", "[1, 2]", "", "expected an object, got an array"},
        {"unknown parameter in a condition",
         replaced(v, "{\"parameter\": \"move\"}", "{\"parameter\": \"mve\"}"),
         "transitions[0].conditions[0].parameter", "no parameter named \"mve\""},
        {"missing clip", replaced(v, "\"clip\": \"b\"", "\"clip\": \"zombie_wlak\""), "states[1].clip",
         "no clip named \"zombie_wlak\""},
        {"clip of another skeleton", replaced(v, "\"clip\": \"b\"", "\"clip\": \"other\""), "states[1].clip",
         "animates skeleton \"other_skeleton\", not \"test\""},
        {"wrong value type", replaced(v, "\"clip\": \"a\"}", "\"clip\": \"a\", \"speed\": \"fast\"}"),
         "states[0].speed", "expected a number, got a string"},
        {"wrong default type", replaced(v, "\"type\": \"bool\"", "\"type\": \"bool\", \"default\": 3"),
         "parameters[0].default", "expected true or false, got a number"},
        {"unknown type", replaced(v, "\"type\": \"float\"", "\"type\": \"double\""), "parameters[1].type",
         "unknown type \"double\""},
        {"typo in a key", replaced(v, "\"clip\": \"a\"}", "\"clip\": \"a\", \"lop\": true}"), "states[0].lop",
         "unknown key \"lop\""},
        {"mode that does not fit the type",
         replaced(v, "{\"parameter\": \"move\"}",
                  "{\"parameter\": \"move\", \"mode\": \"greater\", \"value\": 1}"),
         "transitions[0].conditions[0].mode", "\"greater\" does not apply to \"move\", a bool parameter"},
        {"numeric mode without value",
         replaced(v, "{\"parameter\": \"move\"}", "{\"parameter\": \"v\", \"mode\": \"less\"}"),
         "transitions[0].conditions[0].value", "missing"},
        {"transition that would fire every frame",
         replaced(v, ", \"conditions\": [{\"parameter\": \"move\"}]", ""), "transitions[0]",
         "needs a condition or an exit_time"},
        {"unknown target state", replaced(v, "\"to\": \"B\"", "\"to\": \"C\""), "transitions[0].to",
         "no state named \"C\""},
        {"unknown default state", replaced(v, "\"default_state\": \"A\"", "\"default_state\": \"Z\""),
         "default_state", "no state named \"Z\""},
        {"negative duration", replaced(v, "\"to\": \"B\",", "\"to\": \"B\", \"duration\": -1,"),
         "transitions[0].duration", "must not be negative"},
        {"repeated state",
         replaced(v, "{\"name\": \"B\", \"clip\": \"b\"}", "{\"name\": \"A\", \"clip\": \"b\"}"),
         "states[1].name", "repeats state \"A\""},
        {"name not the file's", replaced(v, "\"name\": \"Test\"", "\"name\": \"Other\""), "name",
         "does not match the file name \"Test\""},
        {"blend thresholds out of order",
         replaced(v, "\"clip\": \"b\"}",
                  "\"blend\": {\"parameter\": \"v\", \"clips\": [{\"clip\": \"a\", \"threshold\": 1}, "
                  "{\"clip\": \"b\", \"threshold\": 0}]}}"),
         "states[1].blend.clips[1].threshold", "thresholds must increase"},
        {"blend on a bool",
         replaced(v, "\"clip\": \"b\"}",
                  "\"blend\": {\"parameter\": \"move\", \"clips\": [{\"clip\": \"a\", \"threshold\": 0}]}}"),
         "states[1].blend.parameter", "\"move\" is a bool parameter; a blend needs a float"},
        {"event out of range",
         replaced(v, "\"clip\": \"a\"}", "\"clip\": \"a\", \"events\": [{\"time\": 1.5, \"name\": \"x\"}]}"),
         "states[0].events[0].time", "must lie between 0 and 1"},
    };
    for (const Case& c : cases) {
        // The text is passed in directly. The path appears in the messages, and its file name,
        // "Test", is what the "name" field is compared with.
        engine::ControllerLoad load =
            engine::parse_controller(c.text, "content/animation/Test.json", anim_test::test_library());
        EXPECT_FALSE(load.asset) << c.what;
        bool found = false;
        for (const auto& e : load.errors) {
            EXPECT_EQ(e.file, "content/animation/Test.json");
            // Other errors may stand beside the wanted one, but path and message must match within
            // the same error.
            found = found || (e.path == c.path && e.message.find(c.message) != std::string::npos);
        }
        // Gathers all the errors for the failure message, so a mismatch shows what was reported
        // instead.
        std::string all;
        for (const auto& e : load.errors) all += "\n  " + e.text();
        EXPECT_TRUE(found) << c.what << ": wanted " << c.path << ": " << c.message << ", got" << all;
    }
}

TEST(ControllerAssetErrors, EveryProblemIsReportedNotOnlyTheFirst) {
    // Two unrelated mistakes in different sections, so a parser that stopped at the first would
    // report one error instead of two.
    std::string text =
        replaced(replaced(kValid, "\"clip\": \"a\"", "\"clip\": \"nope\""), "\"to\": \"B\"", "\"to\": 4");
    engine::ControllerLoad load = engine::parse_controller(text, "Test.json", anim_test::test_library());
    ASSERT_EQ(load.errors.size(), 2u);
    // The full text has the form file, path, message. The errors come in the order states, then
    // transitions.
    EXPECT_EQ(load.errors[0].text(), "Test.json: states[0].clip: no clip named \"nope\"");
    EXPECT_EQ(load.errors[1].text(), "Test.json: transitions[0].to: expected a string, got a number");
}

TEST(ControllerAssetErrors, TruncatedOrGarbledFilesNeverCrash) {
    std::string full = read_file(fs::path(engine::controller_folder()) / "ArcherController.json");
    ASSERT_FALSE(full.empty());
    // Cuts the file at every seventh byte, starting with an empty text. The full length is never
    // reached, so each piece lacks at least one byte.
    for (size_t n = 0; n < full.size(); n += 7) {
        engine::ControllerLoad load = engine::parse_controller(full.substr(0, n), "ArcherController.json");
        EXPECT_FALSE(load.asset);
        EXPECT_FALSE(load.errors.empty());
    }
    std::string garbled = full;
    // Every 13th byte becomes a value from 0x80 to 0xE3, for example 0x8D at index 13, so none of
    // the replaced bytes is plain ASCII any more.
    for (size_t i = 0; i < garbled.size(); i += 13) garbled[i] = static_cast<char>(0x80 + i % 100);
    EXPECT_FALSE(engine::parse_controller(garbled, "ArcherController.json").asset);
    // A hundred thousand open brackets: a parser that recursed once per level without a limit
    // could exhaust the stack here.
    EXPECT_FALSE(engine::parse_controller(std::string(100000, '['), "deep.json").asset);
}

TEST(ControllerAssetErrors, MissingFileIsOneError) {
    engine::ControllerLoad load = engine::load_controller_file("/nonexistent/Nope.json");
    // A missing file comes back as an ordinary error in the result, and nothing further is
    // reported about content that was never read.
    ASSERT_EQ(load.errors.size(), 1u);
    EXPECT_EQ(load.errors[0].file, "/nonexistent/Nope.json");
    EXPECT_NE(load.errors[0].message.find("cannot open the file"), std::string::npos);
}

TEST(ControllerAssetErrors, BrokenContentFileIsLoggedOnceWithFileAndPath) {
    // The process id keeps test runs at the same time from sharing, and deleting, one another's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("deadeye_anim_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "animation");
    {
        // The inner scope closes the stream, so the text is on disk before the loader opens the
        // file.
        std::ofstream out(dir / "animation" / "Broken.json");
        out << R"({"name": "Broken", "skeleton": "zombie", "states": [{"name": "Idle", "clip": "zombie_idel"}],
                  "default_state": "Idle"})";
    }
    const char* old = std::getenv("DEADEYE_CONTENT");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. Later
    // `old` serves only to tell whether the variable was set at all.
    std::string saved = old ? old : "";
    setenv("DEADEYE_CONTENT", dir.c_str(), 1);
    // Loaded controllers are kept by name, so the cache is emptied after the folder changes; names
    // are then looked up in the new one.
    engine::clear_controller_cache();
    engine::set_log_console(false);
    {
        engine::LogCapture log;
        EXPECT_FALSE(engine::load_controller("Broken"));
        // The second request must fail as well, but without writing the error to the log again.
        EXPECT_FALSE(engine::load_controller("Broken"));
        std::string expected =
            (dir / "animation" / "Broken.json").string() + ": states[0].clip: no clip named \"zombie_idel\"";
        EXPECT_EQ(log.count(expected), 1);
    }
    engine::set_log_console(true);
    // A variable that was not set before is removed, not set to an empty string, since the two are
    // different states.
    if (old)
        setenv("DEADEYE_CONTENT", saved.c_str(), 1);
    else
        unsetenv("DEADEYE_CONTENT");
    // Forgets what was loaded or refused under the temporary folder, so later tests in the same
    // process start from the real content.
    engine::clear_controller_cache();
    fs::remove_all(dir);
}

}  // namespace
