/*
 * Turns the mission progress list into serializer records and back. Saving nests one "LevelData"
 * record per level inside its "MissionData" record; loading walks the same nesting, checks the
 * type name at both depths and builds new objects. The two directions agree only through field
 * names written as plain strings, so a name changed on one side must change on the other.
 */
#include "progress/MissionData.h"

#include "progress/CommonUtil.h"

namespace {

// Stops loading at the first record of the wrong type: a "LevelData" where a mission belongs
// throws with both names in the message.
const engine::Record& expect_type(const engine::Record& record, const char* type) {
    if (record.type != type)
        throw engine::SerializeError("a record '" + record.type + "' where '" + type + "' was expected");
    return record;
}

}  // namespace

// Null entries are skipped. The result shares ownership of the stored record, so a change made
// through it shows in the list.
std::shared_ptr<LevelData> MissionData::FindLevelDataById(std::int32_t id) const {
    for (const auto& level : levelsData)
        if (level && level->ID == id) return level;
    return nullptr;
}

engine::RecordList ProgressRecords<MissionDataList>::to_records(const MissionDataList& missions) {
    engine::RecordList out;
    // An upper bound: null missions are skipped below, so the list can end up shorter.
    out.reserve(missions.size());
    for (const auto& mission : missions) {
        if (!mission) continue;
        engine::RecordList levels;
        levels.reserve(mission->levelsData.size());
        for (const auto& level : mission->levelsData) {
            if (!level) continue;
            levels.push_back(engine::Record{"LevelData", {}}
                                 .add("ID", level->ID)
                                 .add("isLocked", level->isLocked)
                                 .add("starsNumber", static_cast<std::int32_t>(level->starsNumber))
                                 .add("bestScore", level->bestScore));
        }
        out.push_back(engine::Record{"MissionData", {}}
                          .add("ID", mission->ID)
                          .add("isLocked", mission->isLocked)
                          .add("levelsData", std::move(levels)));
    }
    return out;
}

MissionDataList ProgressRecords<MissionDataList>::from_records(const engine::RecordList& records) {
    MissionDataList out;
    out.reserve(records.size());
    for (const engine::Record& record : records) {
        expect_type(record, "MissionData");
        auto mission = std::make_shared<MissionData>();
        mission->ID = record.get_int("ID");
        mission->isLocked = record.get_bool("isLocked");
        const engine::RecordList& levels = record.get_list("levelsData");
        mission->levelsData.reserve(levels.size());
        for (const engine::Record& level_record : levels) {
            expect_type(level_record, "LevelData");
            auto level = std::make_shared<LevelData>();
            level->ID = level_record.get_int("ID");
            level->isLocked = level_record.get_bool("isLocked");
            level->starsNumber =
                CommonUtil::IntNumberToLevelStarsNumberEnum(level_record.get_int("starsNumber"));
            level->bestScore = level_record.get_float("bestScore");
            mission->levelsData.push_back(std::move(level));
        }
        out.push_back(std::move(mission));
    }
    return out;
}
