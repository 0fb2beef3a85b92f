/*
 * Gives a mission button its identifier and title from its object's name, passes presses to a
 * shared handler and shows earned against possible stars. The creation step does the naming and
 * wiring; the star label waits for the first-frame step, because it looks up the store record by
 * the ID parsed earlier.
 */
#include "selection/Mission.h"

#include <charconv>

#include "engine/ui/ui.h"
#include "progress/DataManager.h"

namespace {

// Default titles are this prefix and the ID ("Mission 3").
constexpr const char* kMissionTitlePrefix = "Mission ";

// The piece after the first "-" (up to the next one), as a whole integer.
bool parse_id(const std::string& name, std::int32_t& id) {
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) return false;
    // "Mission-03" gives "03" and so 3. With no second dash the count is huge and substr cuts it
    // at the end; "Mission--3" gives an empty piece and fails.
    std::string piece = name.substr(dash + 1, name.find('-', dash + 1) - dash - 1);
    // from_chars accepts a minus sign but no plus, so one leading plus is dropped first.
    if (!piece.empty() && piece.front() == '+') piece.erase(0, 1);
    if (piece.empty()) return false;
    const char* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data(), end, id);
    // The end check refuses "3a"; a number too big for 32 bits fails through ec.
    return ec == std::errc() && ptr == end;
}

}  // namespace

void Mission::on_create() {
    InitMission();
}

void Mission::on_start() {
    SetStarsScore();
}

void Mission::InitMission() {
    if (!levelsManagerComponent) levelsManagerComponent = object().get_component<LevelsManager>();
    if (auto* button = object().get_component<engine::Button>()) {
        engine::Ref<engine::Object> self = &object();
        // Each call adds a listener, so running InitMission twice would report one press twice.
        button->click_listeners.push_back([self] {
            if (!self) return;
            if (!buttonPressed || !buttonPressed(*self))
                engine::log_warning("Mission: no UIEvents in this scene for \"" + self->name() + "\"");
        });
    }

    std::int32_t id = -1;
    if (!parse_id(object().name(), id)) {
        engine::log_warning("Invalid Mission Name : <i>" + object().name() + "</i>");
        return;
    }
    ID = id;
    // The title is built from the number, so "Mission-03" becomes "Mission 3".
    if (levelsManagerComponent && (missionTitle.empty() || missionTitle == "New Mission"))
        missionTitle = kMissionTitlePrefix + std::to_string(ID);
    engine::log_info("Setting up Mission <b>" + missionTitle + "</b> of ID " + std::to_string(ID));
    if (engine::Object* title = object().find_child("Title"))
        if (auto* text = title->get_component<engine::Text>()) text->text = missionTitle;
}

void Mission::SetStarsScore() {
    if (engine::Object* count = object().find_child("Score/StarsCount"))
        if (auto* text = count->get_component<engine::Text>()) text->text = GetStarsCount(this);
}

std::string Mission::GetStarsCount(const Mission* mission) {
    if (!mission || !mission->levelsManagerComponent || !DataManager::instance) return "";
    const MissionDataListPtr& missions = DataManager::instance->filterdMissionsData;
    if (!missions) return "";
    const std::shared_ptr<MissionData> record = DataManager::FindMissionDataById(mission->ID, missions);
    if (!record) return "";
    int earned = 0;
    for (const auto& level : record->levelsData)
        if (level) {
            const int stars = static_cast<int>(level->starsNumber);
            if (stars >= 1 && stars <= 3) earned += stars;
        }
    // Possible stars come from the scene's level list, not the record: 12 levels give 36.
    const int possible = 3 * static_cast<int>(mission->levelsManagerComponent->levels.size());
    return std::to_string(earned) + " / " + std::to_string(possible);
}
