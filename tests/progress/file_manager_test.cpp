/*
 * Checks saving and loading a mission list through FileManager, in binary and in XML, along with
 * the log lines the calls leave. A small list from sample() goes in, and a second fresh one is the
 * yardstick for what comes back. Bad arguments, a missing file and a blocked folder cover the ways
 * a call can decline. The fixture gives each test new temporary folders, and each LogCapture is
 * created just before the calls it watches.
 */
#include <cmath>
#include <functional>

#include "progress/FileManager.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Builds a new list on each call, so no test can alter another's data. The first mission has a
// negative ID and two levels; the second is default-constructed, which covers a mission without
// levels.
MissionDataListPtr sample() {
    auto mission = std::make_shared<MissionData>();
    mission->ID = -3;
    mission->isLocked = false;
    for (int i = 1; i <= 2; ++i) {
        auto level = std::make_shared<LevelData>();
        level->ID = i;
        level->isLocked = i == 2;
        level->starsNumber = i == 1 ? StarsNumber::THREE : StarsNumber::ZERO;
        // Minus zero equals plus zero under ==, and NaN does not even equal itself, so these two
        // scores show whether the exact float survives storage.
        level->bestScore = i == 1 ? -0.0f : std::nanf("");
        mission->levelsData.push_back(level);
    }
    return std::make_shared<MissionDataList>(MissionDataList{mission, std::make_shared<MissionData>()});
}

struct Files : ProgressFixture {};

// Reduces saves and loads to one bool, so a single loop can check both: a load counts as success
// when its pointer is not null.
struct Refusal {
    const char* name;
    std::function<bool()> act;  ///< true when it claimed success or returned data
    const char* line;
};

TEST_F(Files, BadArgumentsAreLoggedAndDoNothing) {
    const std::string missing = (data / "nothing.bin").string();
    const std::string target = (data / "out.bin").string();
    const MissionDataListPtr none;
    const Refusal cases[] = {
        {"binary save, empty path", [&] { return FileManager::SaveDataToBinaryFile(sample(), ""); },
         "Null or Empty file path"},
        {"binary save, null data", [&] { return FileManager::SaveDataToBinaryFile(none, target); },
         "Data is Null"},
        {"xml save, empty path", [&] { return FileManager::SaveDataToXMLFile(sample(), ""); },
         "Null or Empty path"},
        {"xml save, null data", [&] { return FileManager::SaveDataToXMLFile(none, target); }, "Data is Null"},
        {"binary load, empty path",
         [&] { return FileManager::LoadDataFromBinaryFile<MissionDataList>("") != nullptr; },
         "Null or Empty file path"},
        {"xml load, empty path",
         [&] { return FileManager::LoadDataFromXMLFile<MissionDataList>("") != nullptr; },
         "Null or Empty file path"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(c.act());
        EXPECT_TRUE(log.contains(c.line));
        // Exactly one entry means the call stopped at the argument check, without also logging
        // that it was saving or loading.
        EXPECT_EQ(log.entries().size(), 1u);
    }
    // Both null-data saves were given this path, so neither may have created a file.
    EXPECT_FALSE(fs::exists(target));

    // A missing file is reported at info level and gives null, and no ".corrupt" copy may appear
    // beside the path.
    for (bool binary : {true, false}) {
        LogCapture log;
        EXPECT_EQ(binary ? FileManager::LoadDataFromBinaryFile<MissionDataList>(missing)
                         : FileManager::LoadDataFromXMLFile<MissionDataList>(missing),
                  nullptr);
        EXPECT_TRUE(log.contains(LogLevel::info, missing + " is not exists"));
        EXPECT_FALSE(fs::exists(missing + ".corrupt"));
    }
}

TEST_F(Files, BothFormsKeepEveryField) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::string path =
            (data / "deeper" / (binary ? "p.bin" : "p.xml")).string();  // folder made on demand
        LogCapture log;
        ASSERT_TRUE(binary ? FileManager::SaveDataToBinaryFile(sample(), path)
                           : FileManager::SaveDataToXMLFile(sample(), path));
        const MissionDataListPtr back = binary ? FileManager::LoadDataFromBinaryFile<MissionDataList>(path)
                                               : FileManager::LoadDataFromXMLFile<MissionDataList>(path);
        EXPECT_TRUE(log.contains(
            LogLevel::info, (binary ? "Saving Data to Binary File " : "Saving Data to XML File ") + path));
        EXPECT_TRUE(
            log.contains(LogLevel::info,
                         (binary ? "Loading Data from Binary File " : "Loading Data from XML File ") + path));
        ASSERT_TRUE(back);
        // Compares whole record sets, so fields that the description below leaves out, such as
        // bestScore, are covered too.
        EXPECT_TRUE(engine::identical(ProgressRecords<MissionDataList>::to_records(*back),
                                      ProgressRecords<MissionDataList>::to_records(*sample())));
        // Reads as mission -3, open, with an open three-star level and a locked one without stars,
        // then the default mission: ID 0, locked, no levels.
        EXPECT_EQ(describe(back), "-3o(o3 L0) 0L()");
        EXPECT_TRUE(std::signbit(back->at(0)->levelsData[0]->bestScore));
        EXPECT_TRUE(std::isnan(back->at(0)->levelsData[1]->bestScore));
    }
}

TEST_F(Files, AFailedSaveIsLoggedAndLeavesTheWayBlockedThingAlone) {
    // The fixture only names the data folder and does not create it, so it must exist before the
    // blocker is written.
    fs::create_directories(data);
    std::ofstream(data / "blocker") << "a file where a folder should be";
    const std::string path = (data / "blocker" / "ui_kit.bin").string();
    LogCapture log;
    EXPECT_FALSE(FileManager::SaveDataToBinaryFile(sample(), path));
    bool exception_line = false;
    // rfind from position 0 matches only at the start of the text, so this looks for an error line
    // beginning with the prefix and tolerates other lines.
    for (const auto& e : log.entries())
        exception_line |= e.level == LogLevel::error && e.text.rfind("Exception : ", 0) == 0;
    EXPECT_TRUE(exception_line);
    EXPECT_EQ(read_bytes(data / "blocker"), "a file where a folder should be");
}

TEST_F(Files, FoldersAreTheDataFolder) {
    EXPECT_EQ(FileManager::GetCurrentPlatformFileFolder(), data.string());
    EXPECT_EQ(FileManager::GetAndroidFileFolder(), data.string());
    EXPECT_EQ(FileManager::GetIPhoneFileFolder(), data.string());
    fs::create_directories(data);
    std::ofstream(data / "keep.txt") << "x";
    // The call is expected to leave files in the folder untouched.
    FileManager::CleanFolderFiles(data.string());
    EXPECT_TRUE(fs::exists(data / "keep.txt"));
}

}  // namespace
}  // namespace progress_test
