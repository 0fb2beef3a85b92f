/*
 * Constant name tables and the lookups over them, plus two text helpers for hit reports. Bone,
 * label and score lookups need the exact, case-sensitive name, while scenery is matched by its
 * first five characters. The tables are independent, so a renamed or added object may need an
 * entry in more than one of them.
 */
#include "archer/HitTables.h"

#include <array>
#include <cstdio>

namespace {

// levelsUp must match the model's hierarchy, since KillCam climbs that many parents to find the
// zombie root. The upper arms count and report as neck, and the left forearm alone has the lower
// praise thresholds 25 and 40.
constexpr std::array<BoneHit, 11> kBones{{
    {"Bip001 Head", 5, HitZone::HeadAndNeck, 8, "-----> Head", "Target Left :", 30, 50},
    {"Bip001 L UpperArm", 5, HitZone::HeadAndNeck, 8, "-----> Neck", "Target Left :", 30, 50},
    {"Bip001 R UpperArm", 5, HitZone::HeadAndNeck, 8, "-----> Neck", "Target Left :", 30, 50},
    {"Bip001 Spine", 3, HitZone::BodyAndLegs, 5, "-----> Body", "Target Left :", 30, 50},
    {"Bip001 Pelvis", 2, HitZone::BodyAndLegs, 5, "-----> Body", "Target Left : ", 30, 50},
    {"Bip001 L Thigh", 3, HitZone::BodyAndLegs, 5, "-----> Left Leg", "Target Left :", 30, 50},
    {"Bip001 R Thigh", 3, HitZone::BodyAndLegs, 5, "-----> Right Leg", "Target Left :", 30, 50},
    {"Bip001 L Forearm", 6, HitZone::ArmsAndFeet, 2, "-----> Left Arm", "Target Left :", 25, 40},
    {"Bip001 R Forearm", 6, HitZone::ArmsAndFeet, 2, "-----> Right Arm", "Target Left :", 30, 50},
    {"Bip001 L Calf", 4, HitZone::ArmsAndFeet, 2, "-----> Left Foot", "Target Left :", 30, 50},
    {"Bip001 R Calf", 4, HitZone::ArmsAndFeet, 2, "-----> Right Foot", "Target Left :", 30, 50},
}};

struct Prefix {
    const char* name;
    const char* prefix;
};

// The cylinders have no row here, so "Cylinder1" is a score object yet gets the "---/" label.
constexpr std::array<Prefix, 16> kPrefixes{{
    {"Bip001 Head", "Head/"},
    {"Bip001 Spine", "Spine/"},
    {"Bip001 Pelvis", "Body/"},
    {"Bip001 L UpperArm", "Arm/"},
    {"Bip001 R UpperArm", "Arm/"},
    {"Bip001 L Forearm", "Arm/"},
    {"Bip001 R Forearm", "Arm/"},
    {"Bip001 L Thigh", "Leg/"},
    {"Bip001 R Thigh", "Leg/"},
    {"Bip001 L Calf", "Leg/"},
    {"Bip001 R Calf", "Leg/"},
    {"Score02", "2/"},
    {"Score04", "4/"},
    {"Score06", "6/"},
    {"Score08", "8/"},
    {"Score10", "10/"},
}};

constexpr std::array<const char*, 10> kScoreObjects{"Score02",   "Score04",   "Score06",   "Score08",
                                                    "Score10",   "Cylinder1", "Cylinder2", "Cylinder3",
                                                    "Cylinder4", "Cylinder5"};

// Each entry must be exactly five characters, because IsScenery compares five: "Cactus" matches
// through "Cactu".
constexpr std::array<std::string_view, 4> kSceneryPrefixes{"Patch", "Mount", "Stone", "Cactu"};

}  // namespace

// The result points into the static table, so it stays valid and must not be freed.
const BoneHit* FindBoneHit(std::string_view name) {
    for (const BoneHit& b : kBones)
        if (name == b.name) return &b;
    return nullptr;
}

const char* PredictPrefix(std::string_view name, bool* known) {
    for (const Prefix& p : kPrefixes) {
        if (name == p.name) {
            if (known) *known = true;
            return p.prefix;
        }
    }
    if (known) *known = false;
    return "---/";
}

bool IsScoreObject(std::string_view name) {
    for (const char* s : kScoreObjects)
        if (name == s) return true;
    return false;
}

bool IsScenery(std::string_view name) {
    if (name.size() < 5) return false;
    for (std::string_view p : kSceneryPrefixes)
        if (name.substr(0, 5) == p) return true;
    return false;
}

// Both thresholds are inclusive: with the defaults, 30 is still "Nice", 50 still "Great", and only
// more than 50 is "Incredible".
const char* Praise(float displayMetres, float lowThreshold, float highThreshold) {
    if (displayMetres <= lowThreshold) return "Nice !!!  ";
    if (displayMetres <= highThreshold) return "Great !!! ";
    return "Incredible !!! ";
}

std::string FormatF1(float value) {
    // Large enough for any finite float, whose longest form here is about 42 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value));
    return buf;
}
