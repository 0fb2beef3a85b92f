// The mission screen: initialises the progress store from the scene's mission objects, marks
// locked missions, creates one page pointer per mission and returns to the page shown last.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/content.h"
#include "selection/Mission.h"

class Missions final : public engine::Behaviour {
public:
    /// The page shown last; lives for the run, never stored.
    static inline int lastSelectedGroup = 0;

    bool enableLockFeature = true;
    bool createGroupsPointers = true;
    bool saveLastSelectedGroup = true;
    engine::TemplateRef pointerTemplate;
    engine::Ref<engine::Object> pointersParent;

    /// Locks from the store's working list, and one pointer per mission.
    void SetUpMissionsFeatures();
    /// The first mission with that ID, or null.
    static Mission* FindMissionById(std::int32_t ID, const std::vector<Mission*>& missions);
    /// The store's "done" message: nothing to do.
    void OnInitGameDataFinish() {}
    /// The slider's page-change message: remembers the page.
    void OnChangeGroup(int currentGroup);

private:
    void on_create() override;
};
