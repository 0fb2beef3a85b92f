// The names an arrow can hit and what each one means: the predicted-path label prefixes, the
// zombie bone table (levels up to the zombie root, zone counter, report line, kill label),
// score objects, scenery prefixes, the praise by distance and the display formats.
#pragma once

#include <string>
#include <string_view>

/// The level counter a bone hit raises.
enum class HitZone { HeadAndNeck, BodyAndLegs, ArmsAndFeet };

/// One row of the bone table.
struct BoneHit {
    const char* name;  ///< "Bip001 Head"
    int levelsUp;      ///< from the bone to the zombie root
    HitZone zone;
    int weight;              ///< weight of the zone in the level score
    const char* reportLine;  ///< second line of the hit report
    const char* killLabel;   ///< start of the kill text
    float lowThreshold;      ///< display metres: up to here "Nice"
    float highThreshold;     ///< up to here "Great", above "Incredible"
};

/// The bone of that exact name, or null.
const BoneHit* FindBoneHit(std::string_view name);

/// Label prefix of the predicted path for a hit object name; "---/" (and `known` false) for
/// names outside the table.
const char* PredictPrefix(std::string_view name, bool* known = nullptr);

/// "Score02" ... "Score10", "Cylinder1" ... "Cylinder5".
bool IsScoreObject(std::string_view name);
/// Names beginning with "Patch", "Mount", "Stone" or "Cactu" (shorter names are not scenery).
bool IsScenery(std::string_view name);

/// "Nice !!!  ", "Great !!! " or "Incredible !!! " for a distance in display metres.
const char* Praise(float displayMetres, float lowThreshold = 30.0f, float highThreshold = 50.0f);

/// Fixed point with one decimal: 23.44 -> "23.4".
std::string FormatF1(float value);

/// Display metres of a scene distance.
inline float DisplayMetres(float sceneDistance) {
    return sceneDistance * 1.25f;
}
