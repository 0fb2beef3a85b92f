// The stored progress of one mission: its lock and its levels' records, and how a list of
// missions travels to and from the progress file (records "MissionData" and "LevelData" with
// the fields in declaration order).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/serialize/serialize.h"
#include "progress/LevelData.h"

struct MissionData {
    std::int32_t ID = 0;  ///< the ID of the mission's Mission behaviour
    bool isLocked = true;
    LevelDataList levelsData;  ///< one record per level, in level order

    /// The first level record with this ID, or null (linear scan).
    std::shared_ptr<LevelData> FindLevelDataById(std::int32_t ID) const;
};

using MissionDataList = std::vector<std::shared_ptr<MissionData>>;
/// A list that may be absent ("null"), shared by the store's three lists where the store says so.
using MissionDataListPtr = std::shared_ptr<MissionDataList>;

/// How a saved type becomes serializer records and back. from_records throws SerializeError
/// when the records are not what a saved object of that type looks like.
template <class T>
struct ProgressRecords;

template <>
struct ProgressRecords<MissionDataList> {
    /// Null entries carry nothing and are left out.
    static engine::RecordList to_records(const MissionDataList& missions);
    /// Stars outside 0..3 read as ZERO, as in every other stored form.
    static MissionDataList from_records(const engine::RecordList& records);
};
