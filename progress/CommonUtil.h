// Small helpers of the progress store and the selection screens: value conversions, tag search
// in name order, child activation, two-digit numbers and one-shot sounds.
#pragma once

#include <glm/vec3.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "progress/StarsNumber.h"

class CommonUtil {
public:
    /// true 1, false 0.
    static int TrueFalseBoolToZeroOne(bool value);
    /// True only for 1.
    static bool ZeroOneToTrueFalseBool(int value);
    /// ZERO..THREE give 0..3; any other value -1.
    static int LevelStarsNumberEnumToIntNumber(StarsNumber starsNumber);
    /// 1, 2, 3 give ONE, TWO, THREE; every other value ZERO.
    static StarsNumber IntNumberToLevelStarsNumberEnum(int starsNumber);

    /// Every active object of the running world with this tag, in CompareSceneObjects order
    /// (objects with equal names keep hierarchy order). Empty without a world.
    static std::vector<engine::Object*> FindSceneObjectsOfTag(std::string_view tag);
    /// Orders by name as a reader would: letters compare without case first ("apple" before
    /// "Banana"), then lower case before upper case, then byte by byte. Negative, 0 or positive;
    /// a null object comes first.
    static int CompareSceneObjects(const engine::Object* a, const engine::Object* b);

    /// 0..9 get a leading "0" (7 gives "07"); other values plain decimal (10, 123, -4).
    static std::string IntToString(int value);

    /// (De)activates every direct child; a null parent does nothing.
    static void EnableChildern(engine::Object* parent);
    static void DisableChildern(engine::Object* parent);

    /// Plays the clip once from a temporary object "one shot audio" at the position (linear
    /// distance roll-off, no looping), removed after the clip's length. An empty clip does
    /// nothing.
    static void PlayOneShotClipAt(const engine::ClipRef& audioClip, glm::vec3 postion, float volume);
};
