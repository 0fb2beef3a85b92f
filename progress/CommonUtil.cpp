/*
 * Stateless helpers shared by progress and scene code: conversions between stored integers and
 * typed values, name-ordered lookup of tagged objects, switching of an object's direct children,
 * and one-shot sounds. The lookup and the sound work on the current world and do nothing without
 * one.
 */
#include "progress/CommonUtil.h"

#include <algorithm>

#include "engine/audio/audio.h"

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Deterministic on every device (no dependence on the user's locale), and close to what the
// reader of a list expects: case is a tie-breaker, not a primary difference.
int compare_names(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    // Characters are compared one by one, so digits do not count as numbers: "Level-10" comes
    // before "Level-2". The unsigned casts place bytes above 127 after ASCII on every platform.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = static_cast<unsigned char>(fold(a[i]));
        const unsigned char fb = static_cast<unsigned char>(fold(b[i]));
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Reached only when the names match apart from case. The first differing letter decides, lower
    // case first: "level" before "Level".
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (is_lower(a[i]) != is_lower(b[i])) return is_lower(a[i]) ? -1 : 1;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return 0;
}

void set_children_active(engine::Object* parent, bool active) {
    if (!parent) return;
    // Copy: activation steps may add or remove children.
    std::vector<engine::Ref<engine::Object>> children(parent->children().begin(), parent->children().end());
    for (auto& child : children)
        if (child) child->set_active(active);
}

}  // namespace

int CommonUtil::TrueFalseBoolToZeroOne(bool value) {
    return value ? 1 : 0;
}

// Any value other than 1 gives false, 2 and -1 included.
bool CommonUtil::ZeroOneToTrueFalseBool(int value) {
    return value == 1;
}

int CommonUtil::LevelStarsNumberEnumToIntNumber(StarsNumber starsNumber) {
    switch (starsNumber) {
        case StarsNumber::ZERO:
            return 0;
        case StarsNumber::ONE:
            return 1;
        case StarsNumber::TWO:
            return 2;
        case StarsNumber::THREE:
            return 3;
    }
    // Only a value outside the four enumerators gets here, such as one cast from a bad integer.
    return -1;
}

StarsNumber CommonUtil::IntNumberToLevelStarsNumberEnum(int starsNumber) {
    switch (starsNumber) {
        case 1:
            return StarsNumber::ONE;
        case 2:
            return StarsNumber::TWO;
        case 3:
            return StarsNumber::THREE;
        // Out-of-range counts become ZERO rather than the nearest star: 4 gives ZERO, not THREE.
        default:
            return StarsNumber::ZERO;
    }
}

std::vector<engine::Object*> CommonUtil::FindSceneObjectsOfTag(std::string_view tag) {
    engine::World* world = engine::World::current();
    if (!world) return {};
    std::vector<engine::Object*> found = world->find_all_with_tag(tag);
    // The stable sort keeps objects with identical names in the order the world returned them.
    std::stable_sort(found.begin(), found.end(), [](const engine::Object* a, const engine::Object* b) {
        return CompareSceneObjects(a, b) < 0;
    });
    return found;
}

int CommonUtil::CompareSceneObjects(const engine::Object* a, const engine::Object* b) {
    // Null sorts before any object: a null `a` against a real `b` gives 0 - 1 = -1, and two nulls
    // are equal.
    if (!a || !b) return sign(int(a != nullptr) - int(b != nullptr));
    return compare_names(a->name(), b->name());
}

std::string CommonUtil::IntToString(int value) {
    // Pads single digits to two characters: 7 gives "07", while 12 and -3 stay as they are.
    if (value >= 0 && value <= 9) return "0" + std::to_string(value);
    return std::to_string(value);
}

void CommonUtil::EnableChildern(engine::Object* parent) {
    set_children_active(parent, true);
}

void CommonUtil::DisableChildern(engine::Object* parent) {
    set_children_active(parent, false);
}

void CommonUtil::PlayOneShotClipAt(const engine::ClipRef& audioClip, glm::vec3 postion, float volume) {
    if (!audioClip) return;
    engine::World* world = engine::World::current();
    if (!world) return;
    engine::play_clip_at_point(*world, audioClip, postion, volume, /*spatial=*/true);
}
