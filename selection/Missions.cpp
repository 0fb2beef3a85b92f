// Every mission object's creation step runs before this screen's (the screen object comes
// after them in the scene), so the store reads final identifiers.
#include "selection/Missions.h"

#include "engine/ui/ui.h"
#include "progress/DataManager.h"
#include "selection/Pointer.h"
#include "selection/ScrollSlider.h"

namespace {

// Switches the image component, not the child object; a missing child or image is skipped.
void show_image(engine::Object& mission, const char* child, bool shown) {
    if (engine::Object* o = mission.find_child(child))
        if (auto* image = o->get_component<engine::Image>()) image->set_enabled(shown);
}

}  // namespace

// The store is initialised first because SetUpMissionsFeatures reads its working list; without a
// store that call returns early and makes no pointers either. The slider only receives an index
// here, which its own Init, run from the first-frame step, clamps and shows.
void Missions::on_create() {
    if (DataManager* store = DataManager::instance.get())
        store->InitGameData(&object(), "OnInitGameDataFinish");
    else
        engine::log_warning("Missions: there is no progress store; missions keep their configured locks");
    SetUpMissionsFeatures();
    if (ScrollSlider* slider = world().find_component<ScrollSlider>(); slider && saveLastSelectedGroup)
        slider->currentGroupIndex = lastSelectedGroup;
}

Mission* Missions::FindMissionById(std::int32_t ID, const std::vector<Mission*>& missions) {
    for (Mission* m : missions)
        if (m && m->ID == ID) return m;
    return nullptr;
}

void Missions::SetUpMissionsFeatures() {
    const DataManager* store = DataManager::instance.get();
    if (!store || !store->filterdMissionsData) return;
    const std::vector<Mission*> missions = world().find_components<Mission>();
    int index = 0;
    for (const auto& record : *store->filterdMissionsData) {
        // Counted before the skips, so the position is the record's place in the list: if the
        // second of three records is null, the pointers are numbered 1 and 3.
        const int position = index++;
        if (!record) continue;
        Mission* mission = FindMissionById(record->ID, missions);
        if (!mission) continue;
        engine::Object& o = mission->object();
        if (enableLockFeature) {
            mission->isLocked = record->isLocked;
            show_image(o, "Lock", mission->isLocked);
            if (mission->isLocked) {
                show_image(o, "Star", false);
                if (engine::Object* score = o.find_child("Score")) score->set_active(false);
            }
        } else {
            mission->isLocked = false;
            show_image(o, "Lock", false);
        }
        // The mission's parent is passed as the page, since CreatePointer takes the Group from
        // that object.
        if (createGroupsPointers && o.parent())
            Pointer::CreatePointer(position, o.parent(), pointerTemplate, pointersParent.get());
    }
}

void Missions::OnChangeGroup(int currentGroup) {
    // Init also ends up here through GoToCurrentGroup when this object is the slider's callback
    // holder, so a remembered page beyond the last one is replaced by the clamped index.
    if (saveLastSelectedGroup) lastSelectedGroup = currentGroup;
}
