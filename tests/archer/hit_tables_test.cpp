// The names an arrow can meet: label prefixes of the predicted path, the bone table, score
// objects, scenery prefixes and the praise by distance.
#include <gtest/gtest.h>

#include "archer/HitTables.h"

namespace {

// The known field is the expected value of the flag that PredictPrefix writes through its second
// argument.
struct PrefixCase {
    const char* name;
    const char* prefix;
    bool known;
};

TEST(PredictPrefix, EveryTableNameAndNearMisses) {
    // Sixteen names are known: eleven bones and five score rings. Anything else gets the filler
    // prefix and a false flag. The upper arms are labelled as arms here, while the bone table
    // below reports them as neck, so the two tables must not be derived from each other.
    const PrefixCase cases[] = {
        {"Bip001 Head", "Head/", true},
        {"Bip001 Spine", "Spine/", true},
        {"Bip001 Pelvis", "Body/", true},
        {"Bip001 L UpperArm", "Arm/", true},
        {"Bip001 R UpperArm", "Arm/", true},
        {"Bip001 L Forearm", "Arm/", true},
        {"Bip001 R Forearm", "Arm/", true},
        {"Bip001 L Thigh", "Leg/", true},
        {"Bip001 R Thigh", "Leg/", true},
        {"Bip001 L Calf", "Leg/", true},
        {"Bip001 R Calf", "Leg/", true},
        {"Score02", "2/", true},
        {"Score04", "4/", true},
        {"Score06", "6/", true},
        {"Score08", "8/", true},
        {"Score10", "10/", true},
        // Exact comparison: case, spaces and other bones do not count.
        {"bip001 head", "---/", false},
        {"Bip001  Head", "---/", false},
        {"Bip001 Head ", "---/", false},
        {"Bip001 Neck", "---/", false},
        {"Bip001 L Hand", "---/", false},
        {"Cylinder1", "---/", false},
        {"Score12", "---/", false},
        {"Tree", "---/", false},
        {"", "---/", false},
    };
    for (const PrefixCase& c : cases) {
        // The flag starts as the opposite of the expected answer, so a call that forgets to write
        // it fails. For "Tree" it starts true and must come back false.
        bool known = !c.known;
        EXPECT_STREQ(PredictPrefix(c.name, &known), c.prefix) << c.name;
        EXPECT_EQ(known, c.known) << c.name;
    }
}

// Expected contents of one bone table row. The weight goes with the zone: 8 for head and neck, 5
// for body and legs, 2 for arms and feet.
struct BoneCase {
    const char* name;
    int levelsUp;
    HitZone zone;
    int weight;
    const char* line;
    const char* label;
};

TEST(BoneTable, EveryBoneItsRootCounterLineAndLabel) {
    // Some report lines differ from the bone's own name: an upper arm reads as Neck and a calf as
    // Foot. The Pelvis label ends in a space that the others lack, and the exact string comparison
    // keeps that difference.
    const BoneCase cases[] = {
        {"Bip001 Head", 5, HitZone::HeadAndNeck, 8, "-----> Head", "Target Left :"},
        {"Bip001 L UpperArm", 5, HitZone::HeadAndNeck, 8, "-----> Neck", "Target Left :"},
        {"Bip001 R UpperArm", 5, HitZone::HeadAndNeck, 8, "-----> Neck", "Target Left :"},
        {"Bip001 Spine", 3, HitZone::BodyAndLegs, 5, "-----> Body", "Target Left :"},
        {"Bip001 Pelvis", 2, HitZone::BodyAndLegs, 5, "-----> Body", "Target Left : "},
        {"Bip001 L Thigh", 3, HitZone::BodyAndLegs, 5, "-----> Left Leg", "Target Left :"},
        {"Bip001 R Thigh", 3, HitZone::BodyAndLegs, 5, "-----> Right Leg", "Target Left :"},
        {"Bip001 L Forearm", 6, HitZone::ArmsAndFeet, 2, "-----> Left Arm", "Target Left :"},
        {"Bip001 R Forearm", 6, HitZone::ArmsAndFeet, 2, "-----> Right Arm", "Target Left :"},
        {"Bip001 L Calf", 4, HitZone::ArmsAndFeet, 2, "-----> Left Foot", "Target Left :"},
        {"Bip001 R Calf", 4, HitZone::ArmsAndFeet, 2, "-----> Right Foot", "Target Left :"},
    };
    for (const BoneCase& c : cases) {
        const BoneHit* row = FindBoneHit(c.name);
        // An assertion, not an expectation, because the lines below dereference the row.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->levelsUp, c.levelsUp) << c.name;
        EXPECT_EQ(row->zone, c.zone) << c.name;
        EXPECT_EQ(row->weight, c.weight) << c.name;
        EXPECT_STREQ(row->reportLine, c.line) << c.name;
        EXPECT_STREQ(row->killLabel, c.label) << c.name;
    }
    // Names outside the table give null, so callers have to check before reading a row. Score10 is
    // a valid target but not a bone, and IsScoreObject covers it instead.
    EXPECT_EQ(FindBoneHit("Bip001 Neck"), nullptr);
    EXPECT_EQ(FindBoneHit("Bip001"), nullptr);
    EXPECT_EQ(FindBoneHit("Score10"), nullptr);
}

// The bone matters because each table row carries its own pair of distance thresholds.
struct PraiseCase {
    const char* bone;
    float metres;
    const char* praise;
};

TEST(Praise, ThresholdsByBone) {
    // A distance equal to a threshold still earns the lower praise. For the head the limits are 30
    // and 50, so 30.0 is Nice and 30.05 is Great. The left forearm uses 25 and 40, so 45 m is
    // Incredible there but only Great on the right one. The trailing spaces are part of the
    // compared text.
    const PraiseCase cases[] = {
        {"Bip001 Head", 0.0f, "Nice !!!  "},
        {"Bip001 Head", 30.0f, "Nice !!!  "},
        {"Bip001 Head", 30.05f, "Great !!! "},
        {"Bip001 Head", 50.0f, "Great !!! "},
        {"Bip001 Head", 52.0f, "Incredible !!! "},
        {"Bip001 R Forearm", 45.0f, "Great !!! "},
        {"Bip001 L Forearm", 45.0f, "Incredible !!! "},
        {"Bip001 L Forearm", 25.0f, "Nice !!!  "},
        {"Bip001 L Forearm", 26.0f, "Great !!! "},
        {"Bip001 L Forearm", 40.0f, "Great !!! "},
        {"Bip001 L Forearm", 40.1f, "Incredible !!! "},
        {"Bip001 Pelvis", 41.0f, "Great !!! "},
    };
    for (const PraiseCase& c : cases) {
        const BoneHit* row = FindBoneHit(c.bone);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(Praise(c.metres, row->lowThreshold, row->highThreshold), c.praise)
            << c.bone << " " << c.metres;
    }
    // With the thresholds left out, the defaults behave like the head's 30 and 50, again with the
    // limit itself on the lower side.
    EXPECT_STREQ(Praise(30.0f), "Nice !!!  ");
    EXPECT_STREQ(Praise(50.0f), "Great !!! ");
    EXPECT_STREQ(Praise(50.01f), "Incredible !!! ");
}

TEST(HitKinds, ScoreObjectsAndSceneryPrefixes) {
    // Score objects match by whole name, from a fixed list of five rings and five cylinders.
    for (const char* s : {"Score02", "Score04", "Score06", "Score08", "Score10", "Cylinder1", "Cylinder2",
                          "Cylinder3", "Cylinder4", "Cylinder5"})
        EXPECT_TRUE(IsScoreObject(s)) << s;
    // Near misses: a bare stem, a number between two rings, one past the last cylinder, a
    // different case, and a bone.
    for (const char* s : {"Score", "Score03", "Cylinder6", "cylinder1", "Bip001 Head"})
        EXPECT_FALSE(IsScoreObject(s)) << s;

    // Scenery matches by the start of the name, so any suffix passes. "Cactu" passing shows that
    // its prefix is no longer than those five letters.
    for (const char* s : {"Patch", "Patch_Ground", "Mount_07", "Stone_Mesa_A", "Cactus_02_Arm1", "Cactu"})
        EXPECT_TRUE(IsScenery(s)) << s;
    // A name shorter than its prefix fails, as do the empty name and a different case. Cylinder1
    // is a score object and must not count as scenery too.
    for (const char* s : {"Patc", "Mou", "", "patch_ground", "Tree", "Rock", "Xpatch", "Cylinder1"})
        EXPECT_FALSE(IsScenery(s)) << s;
}

// Whole numbers keep their decimal, so 52 prints as "52.0". Display metres are scene units times
// 1.25: 24 becomes 30 and 40 becomes 50, the two default praise limits.
TEST(Formats, OneDecimalAndDisplayMetres) {
    EXPECT_EQ(FormatF1(23.44f), "23.4");
    EXPECT_EQ(FormatF1(52.0f), "52.0");
    EXPECT_EQ(FormatF1(0.0f), "0.0");
    EXPECT_FLOAT_EQ(DisplayMetres(24.0f), 30.0f);
    EXPECT_FLOAT_EQ(DisplayMetres(40.0f), 50.0f);
}

}  // namespace
