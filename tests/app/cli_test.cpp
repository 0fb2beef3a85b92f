// Runs the real executable the way a developer or CI does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Both streams share one string, so a test finds a message wherever it was printed; a test that
// compares the whole text also proves that neither stream had anything else.
struct Outcome {
    int code;
    std::string out;  // stdout and stderr together
};

// Runs keep their settings and progress in a scratch folder, never the machine's own.
Outcome run(const std::string& args) {
    // The folder is the same for each call and is not emptied here, so what one run saves is there
    // for the next. Tests that need a first run's state make their own folder and build their own
    // command.
    std::string cmd = std::string(DEADEYE_EXE) + " --data-dir " + ::testing::TempDir() + "deadeye_cli_data " +
                      args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    int status = pclose(p);
    // -1 stands for a run that did not exit normally, so it cannot pass for a success.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that cannot be opened gives an empty string, so a search for an expected line then fails
// in the test.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 120 frames are 2 s of game time at 60 a second, enough for three spawns and the routine's last
// line. The "\n" in each search makes the text match up to the end of the line.
TEST(Cli, HeadlessDemoRunsRoutineAndTemplateAndWritesTheLogFile) {
    std::string log = ::testing::TempDir() + "deadeye_cli_demo.log";
    Outcome r = run("--headless --scene Demo --frames 120 --log-file " + log);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string text = slurp(log);
    EXPECT_NE(text.find("[info] Demo: spawned DemoBall(Clone) #3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[info] Demo: done\n"), std::string::npos) << text;
}

TEST(Cli, ShortRunStopsBeforeTheRoutineEnds) {
    std::string log = ::testing::TempDir() + "deadeye_cli_short.log";
    Outcome r = run("--headless --scene Demo --frames 40 --log-file " + log);  // 0.67 s: one spawn
    EXPECT_EQ(r.code, 0);
    std::string text = slurp(log);
    EXPECT_NE(text.find("#1"), std::string::npos);
    // The first spawn is present and the second is not, which shows that the run ended by its
    // frame count while the routine was still waiting.
    EXPECT_EQ(text.find("#2"), std::string::npos);
}

TEST(Cli, UnknownSceneFailsWithAClearLine) {
    Outcome r = run("--headless --scene NoSuchScene --frames 1");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("no scene named 'NoSuchScene'"), std::string::npos) << r.out;
}

TEST(Cli, VersionPrintsTheProjectVersionAndRunsNothing) {
    Outcome r = run("--version --headless --frames 1");
    EXPECT_EQ(r.code, 0);
    // Compared whole, so any start-up line from the other two options would fail it.
    // DEADEYE_VERSION is a string literal that the compiler joins with its neighbours.
    EXPECT_EQ(r.out, "deadeye " DEADEYE_VERSION "\n");
}

TEST(Cli, FrameCountsBelowOneAreRefusedInPlainWords) {
    struct Case {
        const char* frames;
        const char* says;
    };
    for (const Case& c :
         {Case{"0", "--frames: must be at least 1"}, Case{"-3", "--frames: must be at least 1"},
          Case{"many", "--frames: must be a whole number"}}) {
        Outcome r = run(std::string("--headless --frames ") + c.frames);
        EXPECT_NE(r.code, 0) << c.frames;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // This is the largest signed 64-bit number. It would appear if the message gave the
        // option's allowed range instead of plain words.
        EXPECT_EQ(r.out.find("9223372036854775807"), std::string::npos) << r.out;
    }
}

TEST(Cli, HelpEndsWithTheInGameControls) {
    Outcome r = run("--help");
    EXPECT_EQ(r.code, 0);
    const auto controls = r.out.find("In the game:");
    ASSERT_NE(controls, std::string::npos) << r.out;
    // If "--frames" were missing, find would return npos, the largest value, and this would fail
    // as it should.
    EXPECT_GT(controls, r.out.find("--frames"));  // after the options
    // Searches from the heading onwards, so the same words among the options above would not
    // count.
    EXPECT_NE(r.out.find("release to shoot", controls), std::string::npos);
    EXPECT_NE(r.out.find("Escape", controls), std::string::npos);
}

TEST(Cli, ShippedContentIsClean) {
    Outcome r = run("--check-content");
    EXPECT_EQ(r.code, 0) << r.out;
}

// Two files are broken in different ways, one with valid JSON and an unknown component, one that
// does not parse. Both must be reported by one run, so the check may not stop at the first.
TEST(Cli, CheckContentListsEveryProblemAndFails) {
    std::string dir = ::testing::TempDir() + "deadeye_bad_content";
    // Emptied first, so files left by an earlier run cannot add problems of their own.
    std::system(("rm -rf " + dir + " && mkdir -p " + dir + "/scenes " + dir + "/templates").c_str());
    std::ofstream(dir + "/scenes/A.json")
        << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
    std::ofstream(dir + "/scenes/B.json") << "{ not json";
    Outcome r = run("--check-content");  // shipped content first, to be sure the env var is what matters
    ASSERT_EQ(r.code, 0);
    // Built by hand because run() starts its command with the executable and leaves no place for a
    // variable in front of it.
    std::string cmd = "DEADEYE_CONTENT=" + dir + " " + std::string(DEADEYE_EXE) + " --check-content 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("scenes/A.json:/objects/0/components/0/type: unknown component type 'Nope'"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("scenes/B.json:/: malformed JSON"), std::string::npos) << out;
}

TEST(Cli, PrintLevelIsPlainAndStable) {
    Outcome r = run("--print-level 1 1");
    EXPECT_EQ(r.code, 0);
    // The whole output is compared, so a change in the order of slots, the chosen zombies or the
    // spacing fails here. Five zombies give slots 0 to 4.
    EXPECT_EQ(r.out,
              "mission=1 level=1 row=0 zombies=5 arrows=15\n"
              "slot=0 index=7 code=11201 set=Waypoints_Near_2 spawn=0\n"
              "slot=1 index=25 code=12101 set=Waypoints_Middle_1 spawn=0\n"
              "slot=2 index=2 code=11102 set=Waypoints_Near_1 spawn=1\n"
              "slot=3 index=35 code=12205 set=Waypoints_Middle_2 spawn=4\n"
              "slot=4 index=29 code=12105 set=Waypoints_Middle_1 spawn=4\n");
    Outcome bad = run("--print-level 9 1");
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.out.find("no mission 9"), std::string::npos);
}

}  // namespace

namespace {

TEST(Cli, StartLevelOpensTheLevelAndAScriptAimsThroughTheRealInputPath) {
    // The process id keeps test processes that run at the same time apart. The folder also serves
    // as the data folder, so the game starts without saved progress.
    const std::string dir = ::testing::TempDir() + "deadeye_cli_start_" + std::to_string(::getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    const std::string script = dir + "/aim.json";
    // A one-second drag from press to release. The 150 frames below last 2.5 s, which leaves a
    // second after the release; --size fixes the screen that these pixel positions refer to.
    std::ofstream(script) << R"([{"t": 0.5, "type": "down", "x": 640, "y": 300},
                                 {"t": 1.0, "type": "move", "x": 600, "y": 305},
                                 {"t": 1.5, "type": "up", "x": 600, "y": 305}])";
    const std::string log = dir + "/run.log";
    const std::string cmd =
        std::string(DEADEYE_EXE) + " --data-dir " + dir + " --headless --start-level 1 1" +
        " --frames 150 --size 1280x720 --input-script " + script + " --log-file " + log + " > /dev/null 2>&1";
    // The game's output is thrown away, so only the exit code is checked here and the rest is read
    // from the log file.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = slurp(log);
    // The log lines are matched exactly as the game writes them, uneven spacing included. 11201
    // below is also the code in slot 0 that --print-level gives for this level.
    EXPECT_NE(text.find("[info] CurrentMission=1  CurrentLevel1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[info] Zombie_ID[i]11201\n"), std::string::npos);
    EXPECT_NE(text.find("[info] PredictHit = PredictHit\n"),
              std::string::npos);  // the press reached the archer
}

// The pause panel closed, the overlay fades out; a press on the aim control 0.1 s later is an
// aim (the log's "Offset" line is the shot it releases), not a touch the fading overlay eats.
TEST(Cli, AnAimRightAfterThePausePanelClosesIsShot) {
    const std::string dir = ::testing::TempDir() + "deadeye_cli_pause_" + std::to_string(::getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    const std::string script = dir + "/pause.json";
    // The buttons are tapped by object name, so their place on the screen does not matter; the aim
    // is a real press at a position. 180 frames are 3 s, one more than the release needs.
    std::ofstream(script) << R"([{"t": 0.5, "type": "tap", "object": "PauseButton"},
                                 {"t": 1.5, "type": "tap", "object": "ContinueButton"},
                                 {"t": 1.6, "type": "down", "x": 700, "y": 400},
                                 {"t": 2.0, "type": "up", "x": 700, "y": 400}])";
    const std::string log = dir + "/run.log";
    const std::string cmd =
        std::string(DEADEYE_EXE) + " --data-dir " + dir + " --headless --start-level 1 1" +
        " --frames 180 --size 1280x720 --input-script " + script + " --log-file " + log + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = slurp(log);
    const std::size_t paused = text.find("[info] Pause Button Pressed!\n");
    ASSERT_NE(paused, std::string::npos) << text;
    // Searched from the pause line onwards, so only a shot made after the pause counts.
    EXPECT_NE(text.find("[info] Offset = ", paused), std::string::npos) << text;
}

TEST(Cli, StartLevelRefusesALockedLevelAndABrokenScript) {
    Outcome locked = run("--headless --start-level 1 5 --frames 1");
    EXPECT_NE(locked.code, 0);
    EXPECT_NE(locked.out.find("level 5 of mission 1 is locked"), std::string::npos) << locked.out;
    // The same level and frame count with one more option: the run now succeeds, so the lock alone
    // caused the refusal above.
    EXPECT_EQ(run("--headless --start-level 1 5 --unlock-all --frames 1").code, 0);

    const std::string bad = ::testing::TempDir() + "deadeye_cli_bad_script.json";
    // Valid JSON with an event type that does not exist. The error has to name the entry by its
    // index and field, "[0].type", so that the author of a long script can find it.
    std::ofstream(bad) << R"([{"t": 0, "type": "jump"}])";
    Outcome broken = run("--headless --scene Demo --frames 1 --input-script " + bad);
    EXPECT_NE(broken.code, 0);
    EXPECT_NE(broken.out.find("[0].type"), std::string::npos) << broken.out;
}

}  // namespace
