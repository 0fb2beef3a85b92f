// The level table of the "Levels" scene: one button per level of the selected mission, on the
// pages of the paged slider, with locks and stars from the progress store and a highlight on
// the last open level. Its class-level list holds the level buttons in level order (entry i
// is level i + 1) and stays readable in the in-level scene.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/content.h"
#include "progress/MissionData.h"
#include "selection/TableLevel.h"

class LevelsTable final : public engine::Behaviour {
public:
    static inline std::vector<engine::Ref<TableLevel>> levels;

    bool createGroupsPointers = true;
    engine::Ref<engine::Object> groupsParent;  ///< the slider's content
    engine::Ref<engine::Object> pointersParent;
    engine::Ref<engine::Object> levelBright;  ///< highlight on the last open level; optional
    engine::SpriteRef starOn;
    engine::SpriteRef starOff;
    engine::TemplateRef levelTemplate;
    engine::TemplateRef levelsGroupTemplate;
    engine::TemplateRef pointerTemplate;
    engine::Ref<engine::Object> tempTransform;  ///< the "Stars" child being filled
    std::shared_ptr<MissionData> tempMissionData;
    int levelsPerGroup = 12;
    int columnsPerGroup = 3;
    engine::Ref<engine::Object> lastLevel;
    engine::Ref<engine::Object> loadingPanel;  ///< "Loading" when not configured

    engine::Routine Init();
    engine::Routine CreateLevels();
    /// Store state onto one button: lock, stars, title, highlight and page of the last open level.
    void SettingUpLevel(TableLevel* tableLevel, int groupIndex);
    void SetLastLevel(engine::Object& lastLevelButton);
    void SetSelectedGroup(int groupIndex);
    void SetStarsScore();
    /// Only for missions of more than 50 levels.
    void ShowLoadingPanel();
    void HideLoadingPanel();

private:
    void on_start() override;
    void on_update() override;
};
