/*
 * Checks DataManager from first run to reset for its three ways of storing progress: a binary
 * file, an XML file and the settings store. A test usually enters a mission scene through the
 * fixture, plays levels with complete_level(), starts a new run and compares the working list, the
 * stored form and the log with expected text. Mission and level choices, the store instance and
 * the save-all flag are static, so new_run() has to separate the runs inside one test. Suites with
 * a method parameter repeat the same expectations for each storage form, while the damage and
 * settings tests work from tables of cases.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "progress/FileManager.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// These numbers are cast to SerilizationMethod and also stand as plain numbers in the scene files
// written below, so they must keep matching the enum's values.
constexpr int kBinary = 0, kXml = 1, kSettings = 2;

// File order differs from name order on purpose: the store sorts by name.
const std::vector<MissionObject> kThreeMissions = {{3, 4}, {1, 3}, {2, 2}};
// The text form shared by the expectations: mission number, o for open or L for locked, then each
// level in brackets as its lock letter and star count. "2L(o0 L0)" is a locked mission 2 whose
// first level is open and whose second is locked, both without stars. A first run opens only the
// first mission, but the first level inside every mission.
const char* const kFresh = "1o(o0 L0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)";

// Turns the parameter into the test's name suffix. Google Test accepts only letters, digits and
// underscores there, and the names within a suite must differ.
std::string method_name(const ::testing::TestParamInfo<int>& info) {
    return info.param == kBinary ? "Binary" : info.param == kXml ? "Xml" : "SettingsStore";
}

// The search is anchored at position 0, so the prefix must open the message and not merely occur
// in it. It serves messages such as "Exception : " whose remaining text differs from case to case.
bool has_entry_starting(const LogCapture& log, LogLevel level, const std::string& prefix) {
    for (const auto& e : log.entries())
        if (e.level == level && e.text.rfind(prefix, 0) == 0) return true;
    return false;
}

struct Store : ProgressFixture {
    // Only the two file methods have a meaningful path here; kSettings would come out as the XML
    // file, so callers keep it away.
    fs::path progress_file(int method) const {
        return data / (method == kBinary ? "ui_kit.bin" : "ui_kit.xml");
    }

    // Loads the file through FileManager and not through the DataManager under test, so a
    // comparison shows what is on disk and cannot be satisfied by the list in memory.
    MissionDataListPtr read_file(int method) {
        const std::string path = progress_file(method).string();
        return method == kBinary ? FileManager::LoadDataFromBinaryFile<MissionDataList>(path)
                                 : FileManager::LoadDataFromXMLFile<MissionDataList>(path);
    }

    /// What level completion does: choose the mission and level, record the stars, open the
    /// next level (and the next mission after the last level), save.
    void complete_level(DataManager& dm, int missionId, int levelId, StarsNumber stars) {
        // The object name is built with a fixed "0", so this works for missions 1 to 9. The
        // selected mission and level set here are what the incremental settings write uses to pick
        // its keys.
        Mission::selectedMission =
            world->find("Mission-0" + std::to_string(missionId))->get_component<Mission>();
        auto& table =
            world->create_object("TableLevel-" + std::to_string(levelId)).add_component<TableLevel>();
        table.ID = levelId;
        TableLevel::selectedLevel = &table;

        auto mission = DataManager::FindMissionDataById(missionId, dm.filterdMissionsData);
        // ASSERT_TRUE leaves only this helper, not the test that called it; the caller goes on and
        // fails at its own comparison.
        ASSERT_TRUE(mission);
        auto level = mission->FindLevelDataById(levelId);
        ASSERT_TRUE(level);
        // The size stands in for the highest mission number, so the next mission opens only where
        // numbers run from 1 without gaps. With missions 1 to 3, the last level of mission 1 gives
        // 3 >= 2 and opens mission 2, while mission 3 gives 3 >= 4 and opens nothing. The lookup's
        // result is used without a null check and relies on this numbering.
        if (levelId == int(mission->levelsData.size()) &&
            int(dm.filterdMissionsData->size()) >= missionId + 1)
            DataManager::FindMissionDataById(missionId + 1, dm.filterdMissionsData)->isLocked = false;
        level->starsNumber = stars;
        // Levels are numbered from 1, so a size of at least levelId + 1 means that the next level
        // exists. After the last level nothing more opens inside the mission.
        if (int(mission->levelsData.size()) >= levelId + 1)
            mission->FindLevelDataById(levelId + 1)->isLocked = false;
        // Clearing the flag selects the incremental write, which stores just the keys around the
        // selected mission and level. The file methods write the whole list and have no use for
        // it.
        if (dm.serilizationMethod == SerilizationMethod::SETTINGS_STORE)
            DataManager::saveAllToSettingsStore = false;
        dm.SaveMissions(dm.filterdMissionsData);
    }
};

// ---------------------------------------------------------------------------------------------
// First run and later runs, for every method

struct EveryMethod : Store, ::testing::WithParamInterface<int> {};

TEST_P(EveryMethod, FirstRunBuildsTheSceneDefaults) {
    LogCapture log;
    DataManager& dm = enter_missions(GetParam(), kThreeMissions);

    EXPECT_EQ(describe(dm.filterdMissionsData), kFresh);
    // Positive infinity is the bestScore of a level that has no score yet.
    for (const auto& m : *dm.filterdMissionsData)
        for (const auto& l : m->levelsData) EXPECT_TRUE(std::isinf(l->bestScore) && l->bestScore > 0);
    EXPECT_EQ(CallbackProbe::calls, 1);
    EXPECT_TRUE(log.contains(LogLevel::info, "Loading Missions Data from Scene"));

    if (GetParam() == kSettings) {
        // Storage never reads as empty here: the scene list comes back, equal, and nothing is written.
        EXPECT_FALSE(dm.isNullOrEmpty);
        EXPECT_EQ(dm.fileMissionsData, dm.sceneMissionsData);
        // The working list is a separate list that holds the same records. A change made through
        // one of its entries therefore shows in sceneMissionsData too, even though the list
        // pointers differ.
        EXPECT_NE(dm.filterdMissionsData, dm.sceneMissionsData);
        for (std::size_t i = 0; i < dm.sceneMissionsData->size(); ++i)
            EXPECT_EQ((*dm.filterdMissionsData)[i], (*dm.sceneMissionsData)[i]);  // same records
        EXPECT_FALSE(log.contains("Saving Missions Data to the settings store"));
        EXPECT_TRUE(stored_ints(settings_db()).empty());
    } else {
        const std::string path = progress_file(GetParam()).string();
        EXPECT_TRUE(dm.isNullOrEmpty);
        // With no file to merge, the scene list itself becomes the working list and is saved at
        // once, which is why the file already reads as fresh.
        EXPECT_EQ(dm.filterdMissionsData, dm.sceneMissionsData);
        EXPECT_TRUE(log.contains(LogLevel::info, path + " is not exists"));
        EXPECT_TRUE(log.contains(
            (GetParam() == kBinary ? "Saving Data to Binary File " : "Saving Data to XML File ") + path));
        EXPECT_EQ(describe(read_file(GetParam())), kFresh);
    }
}

TEST_P(EveryMethod, ProgressComesBackInTheNextRunWithoutAWrite) {
    DataManager& first = enter_missions(GetParam(), kThreeMissions);
    complete_level(first, 1, 1, StarsNumber::TWO);
    complete_level(first, 1, 2, StarsNumber::ONE);
    complete_level(first, 1, 3, StarsNumber::THREE);
    // Level 1 opens level 2, level 2 opens level 3, and level 3, the last of its mission, opens
    // mission 2. The first level there was already open, so only the mission's letter changes.
    const char* const played = "1o(o2 o1 o3) 2o(o0 L0) 3L(o0 L0 L0 L0)";
    EXPECT_EQ(describe(first.filterdMissionsData), played);

    new_run();
    // Capturing starts after the first run, so its saves stay out of the log and a "Saving" line
    // found here can only come from the second run.
    LogCapture log;
    DataManager& again = enter_missions(GetParam(), kThreeMissions);
    EXPECT_EQ(describe(again.filterdMissionsData), played);
    EXPECT_FALSE(again.needsToSaveNewData);
    for (const auto& e : log.entries()) EXPECT_EQ(e.text.find("Saving"), std::string::npos) << e.text;
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::Values(kBinary, kXml, kSettings), method_name);

// A second process reads what the first one wrote (and flushed) before it exited.
TEST_P(EveryMethod, AnotherProcessReadsTheProgress) {
    // Forking before either side has entered the missions lets the child open its own store and
    // keeps the parent from inheriting an open one from this test. The child reports only through
    // its exit code, 0 when its working list matches. It leaves with _exit, which skips the exit
    // handlers and static destructors copied from the test runner, so nothing but the saves
    // themselves can have put the progress on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataManager& dm = enter_missions(GetParam(), kThreeMissions);
        complete_level(dm, 1, 1, StarsNumber::THREE);
        complete_level(dm, 1, 2, StarsNumber::TWO);
        ::_exit(describe(dm.filterdMissionsData) == "1o(o3 o2 o0) 2L(o0 L0) 3L(o0 L0 L0 L0)" ? 0 : 1);
    }
    int status = 0;
    // The parent must wait here: entering the missions earlier could read the data before the
    // child has written it, or write first-run defaults of its own.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed: " << status;

    DataManager& dm = enter_missions(GetParam(), kThreeMissions);
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o3 o2 o0) 2L(o0 L0) 3L(o0 L0 L0 L0)");
}

// ---------------------------------------------------------------------------------------------
// The merge (file methods)

struct FileMethod : Store, ::testing::WithParamInterface<int> {};

// A mission whose level count no longer matches the scene starts over completely, losing its stars
// and its open state. Here mission 2 was open with two stars, goes from two levels to three and
// comes back as 2L(o0 L0 L0). Mission 1 still has three levels and keeps o3 o0 L0, and mission 4
// enters as a new locked mission.
TEST_P(FileMethod, MergeRestartsChangedMissionsAndDropsRemovedOnes) {
    DataManager& first = enter_missions(GetParam(), kThreeMissions);
    complete_level(first, 1, 1, StarsNumber::THREE);
    auto m2 = DataManager::FindMissionDataById(2, first.filterdMissionsData);
    m2->isLocked = false;
    m2->levelsData[0]->starsNumber = StarsNumber::TWO;
    first.SaveMissions(first.filterdMissionsData);

    // Mission 2 gains a level, mission 3 goes, mission 4 arrives.
    new_run();
    LogCapture log;
    DataManager& dm = enter_missions(GetParam(), {{1, 3}, {2, 3}, {4, 2}});
    EXPECT_TRUE(dm.needsToSaveNewData);
    // False because the file did hold data; needsToSaveNewData alone tells that the merge changed
    // it.
    EXPECT_FALSE(dm.isNullOrEmpty);
    const char* const merged = "1o(o3 o0 L0) 2L(o0 L0 L0) 4L(o0 L0)";
    EXPECT_EQ(describe(dm.filterdMissionsData), merged);
    EXPECT_EQ(describe(read_file(GetParam())), merged);  // written back at once, without mission 3
    EXPECT_EQ(CallbackProbe::calls, 1);
}

TEST_P(FileMethod, OddValuesInTheFileReadSafely) {
    const std::string path = progress_file(GetParam()).string();
    // No DataManager has run in this test yet, so the folder is created by hand before the records
    // are saved straight into it.
    fs::create_directories(data);
    const engine::RecordList records = {engine::Record{"MissionData", {}}
                                            .add("ID", 1)
                                            .add("isLocked", false)
                                            .add("levelsData", engine::RecordList{
                                                                   engine::Record{"LevelData", {}}
                                                                       .add("ID", 1)
                                                                       .add("isLocked", false)
                                                                       .add("starsNumber", 7)
                                                                       .add("bestScore", 12.5f),
                                                                   engine::Record{"LevelData", {}}
                                                                       .add("ID", 2)
                                                                       .add("isLocked", false)
                                                                       .add("starsNumber", -1)
                                                                       .add("bestScore", -0.0f),
                                                               })};
    // Going through the engine's own encoder keeps the file well formed, so the load gets past
    // decoding and the odd star counts reach the conversion to MissionData.
    GetParam() == kBinary ? engine::save_binary(path, records) : engine::save_xml(path, records);

    DataManager& dm = enter_missions(GetParam(), {{1, 2}});
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 o0)");  // stars outside 0..3 read as ZERO
    EXPECT_EQ(dm.filterdMissionsData->at(0)->levelsData[0]->bestScore, 12.5f);
}

// A file whose checksum is fine but whose level numbers are wrong (two records numbered 1, no
// level 2): the merge keeps the levels it finds by number, rebuilds the rest and writes the
// repair back, so completing level 1 opens level 2 again.
TEST_P(FileMethod, MergeMatchesLevelsByNumberAndRebuildsTheRest) {
    auto level = [](int id, bool locked, int stars) {
        return engine::Record{"LevelData", {}}
            .add("ID", id)
            .add("isLocked", locked)
            .add("starsNumber", stars)
            .add("bestScore", std::numeric_limits<float>::infinity());
    };
    // Mission 1 holds three records for three scene levels, so comparing counts alone would find
    // nothing wrong. Of the two records numbered 1 the first wins, giving two stars and not three.
    // Level 3 keeps its star, and the absent level 2 is rebuilt locked. Mission 2 is intact and
    // must pass through unchanged.
    const engine::RecordList records = {
        engine::Record{"MissionData", {}}
            .add("ID", 1)
            .add("isLocked", false)
            .add("levelsData",
                 engine::RecordList{level(1, false, 2), level(1, false, 3), level(3, false, 1)}),
        engine::Record{"MissionData", {}}
            .add("ID", 2)
            .add("isLocked", true)
            .add("levelsData", engine::RecordList{level(1, false, 0), level(2, true, 0)}),
    };
    fs::create_directories(data);
    const std::string path = progress_file(GetParam()).string();
    GetParam() == kBinary ? engine::save_binary(path, records) : engine::save_xml(path, records);

    DataManager& dm = enter_missions(GetParam(), {{1, 3}, {2, 2}});
    EXPECT_TRUE(dm.needsToSaveNewData);
    const char* const repaired = "1o(o2 L0 o1) 2L(o0 L0)";  // level 2 rebuilt, the copy dropped
    EXPECT_EQ(describe(dm.filterdMissionsData), repaired);
    EXPECT_EQ(describe(read_file(GetParam())), repaired);
    // Position and number must agree after the repair: the level at index i carries ID i + 1.
    for (const auto& m : *dm.filterdMissionsData)
        for (std::size_t i = 0; i < m->levelsData.size(); ++i) EXPECT_EQ(m->levelsData[i]->ID, int(i + 1));

    // Opening level 2 looks it up by number, so this completion would have nothing to unlock if
    // the repair had left a gap. Level 3 keeps its one star throughout.
    complete_level(dm, 1, 1, StarsNumber::THREE);
    EXPECT_EQ(describe(read_file(GetParam())), "1o(o3 o0 o1) 2L(o0 L0)");
}

TEST_P(FileMethod, ResetClearsTheFileAndLeavesMemory) {
    DataManager& dm = enter_missions(GetParam(), kThreeMissions);
    complete_level(dm, 1, 3, StarsNumber::THREE);  // opens mission 2
    // A finite score is stored as well, so the check for infinity after the reset proves that
    // scores are cleared along with stars and locks.
    dm.filterdMissionsData->at(0)->levelsData[2]->bestScore = 10.0f;
    dm.SaveMissions(dm.filterdMissionsData);
    const std::string before = describe(dm.filterdMissionsData);

    LogCapture log;
    dm.ResetGameData();
    EXPECT_TRUE(log.contains(LogLevel::info, "Game Data has been reset successfully"));
    // The reset rewrites storage only. The working list keeps the played progress, so another save
    // from this run would put it back into the file.
    EXPECT_EQ(describe(dm.filterdMissionsData), before);
    auto stored = read_file(GetParam());
    EXPECT_EQ(describe(stored), kFresh);
    EXPECT_TRUE(std::isinf(stored->at(0)->levelsData[2]->bestScore));
}

TEST_P(FileMethod, ResetWithoutAFileWritesNothing) {
    // Entering with the settings method creates a working DataManager without leaving a progress
    // file. The method is then switched in memory, so the reset looks for a file that was never
    // written.
    enter_missions(kSettings, kThreeMissions);  // a store that has written no file
    DataManager& dm = *DataManager::instance;
    dm.serilizationMethod = static_cast<SerilizationMethod>(GetParam());
    LogCapture log;
    dm.ResetGameData();
    EXPECT_TRUE(log.contains(progress_file(GetParam()).string() + " is not exists"));
    EXPECT_TRUE(log.contains(LogLevel::info, "Game Data has been reset successfully"));
    EXPECT_FALSE(fs::exists(progress_file(GetParam())));
}

// The file limit makes the rewrite fail, as a full disk would: no success line, file unchanged.
TEST_P(FileMethod, AFailedResetSaysSoAndKeepsTheFile) {
    DataManager& dm = enter_missions(GetParam(), kThreeMissions);
    complete_level(dm, 1, 1, StarsNumber::THREE);
    const std::string before = read_bytes(progress_file(GetParam()));
    LogCapture log;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can handle.
    void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Only the soft limit drops, to one byte; the hard limit stays, so the process is allowed to
    // raise it again. The limit covers every file this process writes, so it is restored right
    // after the reset and before the checks, and no assertion that could return early may stand
    // between.
    tiny.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    dm.ResetGameData();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(has_entry_starting(log, LogLevel::error, "Exception : "));
    EXPECT_TRUE(log.contains(LogLevel::error, "Game Data could not be reset; stored progress is unchanged"));
    EXPECT_FALSE(log.contains("Game Data has been reset successfully"));
    EXPECT_EQ(read_bytes(progress_file(GetParam())), before);
}

// A reset opens what a first run opens: the first mission in name order, here mission 2.
TEST_P(FileMethod, ResetWithoutMissionOneKeepsTheFirstOpen) {
    DataManager& dm = enter_missions(GetParam(), {{3, 1}, {2, 2}});
    // With two missions the size test in complete_level gives 2 >= 3, so mission 3 stays locked
    // during play. The star and the open second level of mission 2 are what the reset has to
    // clear.
    complete_level(dm, 2, 2, StarsNumber::ONE);
    dm.ResetGameData();
    EXPECT_EQ(describe(read_file(GetParam())), "2o(o0 L0) 3L(o0)");
}

// The settings store is left out because these tests write or read a progress file directly.
INSTANTIATE_TEST_SUITE_P(Methods, FileMethod, ::testing::Values(kBinary, kXml), method_name);

// ---------------------------------------------------------------------------------------------
// A damaged progress file: logged, kept aside, and the first-run path

struct Damage {
    // Also used as the test's name suffix, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    int method;
    // Takes the bytes of a good file and returns those to write in its place. A plain function
    // pointer is enough because the lambdas in the table capture nothing; some ignore the input
    // and build their content from scratch.
    std::string (*bytes)(const std::string& good);  ///< damaged content, from a good file
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// Damage. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

const Damage kDamages[] = {
    {"BinaryGarbage", kBinary, [](const std::string&) { return std::string("not a progress file"); }},
    {"BinaryTruncated", kBinary, [](const std::string& g) { return g.substr(0, g.size() - 5); }},
    {"BinaryFlippedByte", kBinary,
     [](const std::string& g) {
         std::string d = g;
         // Changes a single bit in the middle and keeps the length, so a size check could not
         // notice the damage.
         d[d.size() / 2] ^= 0x40;
         return d;
     }},
    {"BinaryWrongFieldKind", kBinary,
     [](const std::string&) {
         // The encoding itself is valid here and only the kind of ID is wrong, text in place of a
         // number. This case reaches the conversion into MissionData, where a checksum cannot
         // help.
         return engine::encode_binary({engine::Record{"MissionData", {}}.add("ID", std::string("one"))});
     }},
    {"XmlNotXml", kXml, [](const std::string&) { return std::string("<<<"); }},
    {"XmlWrongRecordType", kXml,
     [](const std::string&) {
         return engine::encode_xml({engine::Record{"Weapon", {}}.add("ID", 1)});
     }},
    {"XmlMissingField", kXml,
     [](const std::string&) {
         // Everything but isLocked is present, so a missing field has to count as damage and not
         // be filled with a default.
         return engine::encode_xml(
             {engine::Record{"MissionData", {}}.add("ID", 1).add("levelsData", engine::RecordList{})});
     }},
    {"XmlEmptyFile", kXml, [](const std::string&) { return std::string(); }},
};

struct DamagedFile : Store, ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, IsKeptAsideAndTheSceneDefaultsAreWritten) {
    const Damage& d = GetParam();
    DataManager& first = enter_missions(d.method, kThreeMissions);
    // Real progress goes into the file first, so finding fresh defaults afterwards shows that
    // nothing was salvaged from the damaged copy.
    complete_level(first, 1, 1, StarsNumber::THREE);
    const fs::path file = progress_file(d.method);
    const std::string damaged = d.bytes(read_bytes(file));
    // The temporary stream closes at the end of this statement, so the damaged bytes are on disk
    // before the next run opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

    new_run();
    LogCapture log;
    DataManager& dm = enter_missions(d.method, kThreeMissions);
    EXPECT_TRUE(has_entry_starting(log, LogLevel::error, "Exception : "));
    EXPECT_TRUE(log.contains(LogLevel::warning, "Kept the unreadable file as " + file.string() + ".corrupt"));
    EXPECT_TRUE(dm.isNullOrEmpty);
    EXPECT_EQ(describe(dm.filterdMissionsData), kFresh);
    EXPECT_EQ(CallbackProbe::calls, 1);
    EXPECT_EQ(read_bytes(file.string() + ".corrupt"), damaged);
    EXPECT_EQ(describe(read_file(d.method)), kFresh);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Each run moves the damaged file aside and writes fresh defaults under the usual name, so the
// second damage falls on a new file. The copy then takes the next free name, .corrupt-2, and the
// first one stays available.
TEST_F(Store, ASecondDamagedFileDoesNotReplaceTheFirst) {
    enter_missions(kBinary, kThreeMissions);
    const fs::path file = progress_file(kBinary);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "first damage";
    new_run();
    enter_missions(kBinary, kThreeMissions);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "second damage";
    new_run();
    enter_missions(kBinary, kThreeMissions);
    EXPECT_EQ(read_bytes(file.string() + ".corrupt"), "first damage");
    EXPECT_EQ(read_bytes(file.string() + ".corrupt-2"), "second damage");
    EXPECT_EQ(describe(read_file(kBinary)), kFresh);
}

// ---------------------------------------------------------------------------------------------
// The settings-store form

struct Write {
    // One completed level and its effect on a settings store that starts empty. The map is
    // compared whole, so a key written needlessly fails the test just as a missing one does.
    const char* name;
    int mission, level;
    StarsNumber stars;
    std::map<std::string, long long> keys;  ///< every key in storage afterwards
    const char* nextRun;
};

void PrintTo(const Write& w, std::ostream* os) {
    *os << w.name;
}

// The keys follow from the chosen mission and level, not from a comparison with earlier values. A
// completion stores the mission's lock, the level's lock and stars, and the locks of the next
// level and next mission where they exist. That gives five keys for the first level of mission 1,
// with Mission2_isLocked written as 1 although it did not change. The last level of mission 2 has
// no next level and gives four.
const Write kWrites[] = {
    {"LastLevelOfMissionTwo",
     2,
     2,
     StarsNumber::THREE,
     {{"Mission2_isLocked", 0},
      {"Mission2_Level2_isLocked", 0},
      {"Mission2_Level2_starsNumber", 3},
      {"Mission3_isLocked", 0}},
     "1o(o0 L0 L0) 2o(o0 o3) 3o(o0 L0 L0 L0)"},
    {"FirstLevelOfMissionOne",
     1,
     1,
     StarsNumber::TWO,
     {{"Mission1_isLocked", 0},
      {"Mission1_Level1_isLocked", 0},
      {"Mission1_Level1_starsNumber", 2},
      {"Mission1_Level2_isLocked", 0},
      {"Mission2_isLocked", 1}},
     "1o(o2 o0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)"},
};

struct IncrementalWrite : Store, ::testing::WithParamInterface<Write> {};

TEST_P(IncrementalWrite, TouchesOnlyWhatTheCompletionChanged) {
    const Write& w = GetParam();
    DataManager& dm = enter_missions(kSettings, kThreeMissions);
    if (w.mission == 2) {  // reached by play (in memory) before this level
        // These unlocks happen only in memory and are never saved on their own. Mission 1
        // therefore gets no keys and reads as fresh in the next run.
        dm.filterdMissionsData->at(1)->isLocked = false;
        dm.filterdMissionsData->at(1)->levelsData[1]->isLocked = false;
    }
    LogCapture log;
    complete_level(dm, w.mission, w.level, w.stars);
    EXPECT_TRUE(log.contains("Saving Missions Data to the settings store"));
    EXPECT_EQ(stored_ints(settings_db()), w.keys);

    // The next run fills the keys that were not stored from the scene's defaults, so a handful of
    // keys is enough to restore the expected list.
    new_run();
    EXPECT_EQ(describe(enter_missions(kSettings, kThreeMissions).filterdMissionsData), w.nextRun);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncrementalWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Store, FullWriteCoversEveryKeyAndAMissingChoiceFallsBackToIt) {
    // True turns on the full write and false leaves the incremental one. Neither pass selects a
    // mission or level, so the second has nothing to derive its keys from and must fall back to
    // writing everything, with a warning.
    for (bool withChoice : {true, false}) {
        SCOPED_TRACE(withChoice ? "full mode" : "incremental mode without a choice");
        new_run();
        engine::shared_settings().delete_all();
        engine::shared_settings().flush();
        DataManager& dm = enter_missions(kSettings, kThreeMissions);
        // 9 lies outside the star counts 0 to 3, so it has to be stored as -1 and not as 9.
        dm.filterdMissionsData->at(2)->levelsData[3]->starsNumber = static_cast<StarsNumber>(9);
        DataManager::saveAllToSettingsStore = withChoice;
        LogCapture log;
        dm.SaveMissions(dm.filterdMissionsData);
        EXPECT_EQ(log.contains(LogLevel::warning,
                               "SaveDataToSettingsStore: no selected mission or level; every key is written"),
                  !withChoice);
        const auto keys = stored_ints(settings_db());
        // Three mission locks plus a lock and a star count for each of the 3 + 2 + 4 levels make 3
        // + 2 * 9 = 21 keys.
        EXPECT_EQ(keys.size(), 3u + 2u * (3 + 2 + 4));
        EXPECT_EQ(keys.at("Mission1_isLocked"), 0);
        EXPECT_EQ(keys.at("Mission3_isLocked"), 1);
        EXPECT_EQ(keys.at("Mission2_Level1_isLocked"), 0);
        EXPECT_EQ(keys.at("Mission2_Level2_isLocked"), 1);
        EXPECT_EQ(keys.at("Mission3_Level4_starsNumber"), -1);  // not a star count
    }
}

TEST_F(Store, PrefixesAndSeparatorShapeTheKeys) {
    // The prefixes and the separator are fields of the DataManager component, so this test needs a
    // scene file of its own. A key joins mission prefix and number, the separator, for a level
    // also its prefix, number and another separator, and last the field name, as in
    // "M1.L1.starsNumber".
    write("scenes/Prefixed.json", R"({"objects": [
      {"name": "DataManager", "components": [{"type": "DataManager", "serilizationMethod": 2,
        "missionPrefix": "M", "levelPrefix": "L", "seperator": "."}]},
      {"name": "Mission-01", "tag": "Mission", "components": [{"type": "Mission", "ID": 1},
        {"type": "LevelsManager", "levels": [{"sceneName": "a"}]}]}]})");
    // set_content receives a plain pointer, so the fixture keeps the library alive in its own
    // member for as long as the world may use it.
    library = std::make_unique<engine::ContentLibrary>(content);
    world->set_content(library.get());
    ASSERT_TRUE(world->load_scene("Prefixed"));
    DataManager& dm = *DataManager::instance;
    dm.InitGameData(nullptr, "");
    DataManager::saveAllToSettingsStore = true;
    dm.SaveMissions(dm.filterdMissionsData);
    const std::map<std::string, long long> expected = {
        {"M1.isLocked", 0}, {"M1.L1.isLocked", 0}, {"M1.L1.starsNumber", 0}};
    EXPECT_EQ(stored_ints(settings_db()), expected);
}

struct Stored {
    const char* key;
    std::variant<int, std::string> value;
    const char* reads;  ///< the working list of the next initialisation
};

// An absent key leaves the scene's default in place, so a case can change no more than the one
// field it names. For locks only 1 means locked: 2 and -7 both open their level or mission. A
// stored 1 can also lock what a first run would open, such as mission 1 or its first level.
TEST_F(Store, OddStoredValuesDecodeAsTheKeyTableSays) {
    const Stored cases[] = {
        {"Mission2_isLocked", 2, "1o(o0 L0 L0) 2o(o0 L0) 3L(o0 L0 L0 L0)"},  // not 1: unlocked
        {"Mission1_isLocked", 1, "1L(o0 L0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)"},  // 1: locked
        {"Mission1_Level2_isLocked", -7, "1o(o0 o0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)"},
        {"Mission1_Level1_isLocked", 1, "1o(L0 L0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)"},
        {"Mission1_Level1_starsNumber", 5, kFresh},  // outside 1..3: ZERO
        {"Mission1_Level1_starsNumber", 3, "1o(o3 L0 L0) 2L(o0 L0) 3L(o0 L0 L0 L0)"},
        {"Mission1_Level1_starsNumber", -1, kFresh},
        {"Mission2_Level2_isLocked", std::string("0"), kFresh},  // not an integer: as absent
        {"Mission9_isLocked", 0, kFresh},                        // no such mission
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.key);
        new_run();
        engine::SettingsStore& store = engine::shared_settings();
        // The store outlives the loop's steps, so a key left from the previous case would show up
        // in the next result.
        store.delete_all();
        if (const int* i = std::get_if<int>(&c.value))
            store.set_int(c.key, *i);
        else
            store.set_string(c.key, std::get<std::string>(c.value));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(describe(enter_missions(kSettings, kThreeMissions).filterdMissionsData), c.reads);
    }
}

TEST_F(Store, SettingsResetDeletesEveryKeyAndLeavesMemory) {
    DataManager& dm = enter_missions(kSettings, kThreeMissions);
    complete_level(dm, 1, 3, StarsNumber::THREE);
    // These two keys do not have the shape of mission keys, so their removal shows that the reset
    // clears the store beyond what the mission list would name. Other values kept in the shared
    // store are lost with it.
    engine::shared_settings().set_int("Level1_1", 1);  // the save-slot scheme's keys go too
    engine::shared_settings().set_int("Level1_1_score", 9000);
    ASSERT_TRUE(engine::shared_settings().flush());
    const std::string before = describe(dm.filterdMissionsData);

    LogCapture log;
    dm.ResetGameData();
    EXPECT_TRUE(log.contains(LogLevel::info, "Game Data has been reset successfully"));
    EXPECT_TRUE(stored_ints(settings_db()).empty());
    EXPECT_EQ(describe(dm.filterdMissionsData), before);

    new_run();
    EXPECT_EQ(describe(enter_missions(kSettings, kThreeMissions).filterdMissionsData), kFresh);
}

// ---------------------------------------------------------------------------------------------
// Creation, scene contents, lookups

TEST_F(Store, TheFirstStoreStaysAndLaterOnesGo) {
    // Set to true first so that the check two lines below can see the first creation clear it.
    DataManager::saveAllToSettingsStore = true;
    DataManager& dm = enter_missions(kBinary, kThreeMissions);
    EXPECT_FALSE(DataManager::saveAllToSettingsStore);  // cleared by the first creation only
    const MissionDataListPtr working = dm.filterdMissionsData;

    write("scenes/Again.json", R"({"objects": [
      {"name": "DataManager", "components": [{"type": "DataManager", "serilizationMethod": 1}]}]})");
    library = std::make_unique<engine::ContentLibrary>(content);
    world->set_content(library.get());
    // Set again as a marker: if the second DataManager ran the full creation step, the flag would
    // be false afterwards.
    DataManager::saveAllToSettingsStore = true;
    ASSERT_TRUE(world->load_scene("Again"));
    // The extra DataManager is removed with the frame, so the objects are counted only after one
    // step. The first one survives scene loads, which keeps the dm reference valid here.
    world->step_frame(1.0f / 60);

    ASSERT_EQ(DataManager::instance.get(), &dm);
    EXPECT_TRUE(DataManager::saveAllToSettingsStore);
    EXPECT_EQ(world->find_components<DataManager>().size(), 1u);
    EXPECT_EQ(dm.serilizationMethod, SerilizationMethod::BINARY);
    EXPECT_EQ(dm.filterdMissionsData, working);
    EXPECT_TRUE(dm.object().survives_loads());
}

TEST_F(Store, NoTaggedMissionsChangesNothingAndSendsNothing) {
    DataManager& dm = enter_missions(kBinary, kThreeMissions);
    // The three list pointers are held to show that the call returns before replacing any of them;
    // equal contents in new lists would not pass.
    const MissionDataListPtr scene = dm.sceneMissionsData, stored = dm.fileMissionsData,
                             working = dm.filterdMissionsData;
    write("scenes/Empty.json",
          R"({"objects": [{"name": "Screen", "components": [{"type": "CallbackProbe"}]}]})");
    library = std::make_unique<engine::ContentLibrary>(content);
    world->set_content(library.get());
    ASSERT_TRUE(world->load_scene("Empty"));
    // Entering the missions has already counted one callback, so the counter returns to zero
    // before the call under test.
    CallbackProbe::calls = 0;

    LogCapture log;
    dm.InitGameData(world->find("Screen"), "OnInitGameDataFinish");
    EXPECT_TRUE(log.contains(LogLevel::warning, "No Mission with 'Mission' tag found"));
    EXPECT_EQ(CallbackProbe::calls, 0);
    EXPECT_EQ(dm.sceneMissionsData, scene);
    EXPECT_EQ(dm.fileMissionsData, stored);
    EXPECT_EQ(dm.filterdMissionsData, working);
}

TEST_F(Store, TaggedObjectsWithoutTheBehavioursAreLeftOut) {
    LogCapture log;
    // The two flags say whether the object gets a Mission and a LevelsManager. Mission 1 lacks the
    // first and mission 3 the second, so only mission 2 is built, and it opens because it comes
    // first in the resulting list, whatever its number.
    DataManager& dm = enter_missions(kBinary, {{1, 2, false, true}, {2, 2}, {3, 1, true, false}});
    EXPECT_EQ(describe(dm.filterdMissionsData), "2o(o0 L0)");  // the first mission built is open
    EXPECT_TRUE(log.contains(
        LogLevel::warning,
        "LoadMissionsDataFromScene: 'Mission-01' is tagged 'Mission' but has no Mission; it is left out"));
    EXPECT_TRUE(log.contains(LogLevel::warning,
                             "LoadMissionsDataFromScene: 'Mission-03' is tagged 'Mission' but has no "
                             "LevelsManager; it is left out"));
}

// The callback needs both an object and a method name. Each call leaves one of them out and must
// still finish without sending anything.
TEST_F(Store, NoCallbackWithoutHolderOrName) {
    DataManager& dm = enter_missions(kBinary, kThreeMissions);
    dm.InitGameData(world->find("Screen"), "");
    dm.InitGameData(nullptr, "OnInitGameDataFinish");
    EXPECT_EQ(CallbackProbe::calls, 1);  // only the fixture's own call
}

TEST_F(Store, CallableByNameFromSceneFiles) {
    DataManager& dm = enter_missions(kXml, kThreeMissions);
    complete_level(dm, 1, 1, StarsNumber::ONE);
    engine::Object* screen = world->find("Screen");
    // The object travels as an engine::Ref and not as a plain pointer. The probe stands at 2
    // afterwards, once for the fixture's call and once for this message, which passes no callback
    // name of its own.
    dm.object().send_message("InitGameData", engine::Ref<engine::Object>(screen));
    EXPECT_EQ(CallbackProbe::calls, 2);
    LogCapture log;
    dm.object().send_message("ResetGameData");
    EXPECT_TRUE(log.contains("Game Data has been reset successfully"));
}

TEST(Lookups, FirstMatchByIdOrNull) {
    auto a = std::make_shared<MissionData>(), b = std::make_shared<MissionData>(),
         c = std::make_shared<MissionData>();
    a->ID = 4;
    b->ID = 7;
    c->ID = 7;
    // The null entry comes before the match, so the search must step over it, and of the two
    // records numbered 7 the first in list order is returned. A null list gives null as well.
    auto list = std::make_shared<MissionDataList>(MissionDataList{a, nullptr, b, c});
    EXPECT_EQ(DataManager::FindMissionDataById(7, list), b);
    EXPECT_EQ(DataManager::FindMissionDataById(5, list), nullptr);
    EXPECT_EQ(DataManager::FindMissionDataById(4, nullptr), nullptr);

    // GetLevelData numbers its levels from 1 and leaves only the first open, so 0 and 4 lie just
    // outside a list of three and find nothing.
    b->levelsData = DataManager::GetLevelData(3);
    EXPECT_EQ(b->FindLevelDataById(3)->ID, 3);
    EXPECT_FALSE(b->FindLevelDataById(1)->isLocked);
    EXPECT_TRUE(b->FindLevelDataById(2)->isLocked);
    EXPECT_EQ(b->FindLevelDataById(0), nullptr);
    EXPECT_EQ(b->FindLevelDataById(4), nullptr);
    EXPECT_TRUE(DataManager::GetLevelData(0).empty());
}

// The path is worked out from the current method and file name at each call, so changing either
// field takes effect at once. Binary adds .bin and XML .xml, while the settings method gives the
// bare name without an extension.
TEST_F(Store, FilePathFollowsMethodAndName) {
    DataManager& dm = enter_missions(kBinary, kThreeMissions);
    const std::string folder = data.string() + "/";
    EXPECT_EQ(dm.GetDrawLinesFilePath(), folder + "ui_kit.bin");
    dm.serilizationMethod = SerilizationMethod::XML;
    dm.fileName = "slot2";
    EXPECT_EQ(dm.GetDrawLinesFilePath(), folder + "slot2.xml");
    dm.serilizationMethod = SerilizationMethod::SETTINGS_STORE;
    EXPECT_EQ(dm.GetDrawLinesFilePath(), folder + "slot2");
}

}  // namespace
}  // namespace progress_test
