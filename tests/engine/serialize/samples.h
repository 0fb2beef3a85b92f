// Record lists the serializer tests share.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "engine/serialize/serialize.h"

namespace serialize_samples {

// The progress file's shape: missions holding their levels.
inline engine::RecordList progress(int missions = 4, int levels = 50) {
    engine::RecordList list;
    for (int m = 1; m <= missions; ++m) {
        engine::RecordList level_records;
        for (int l = 1; l <= levels; ++l) {
            engine::Record level{"LevelData", {}};
            // Level 1 of each mission is unlocked. The stars run through 0 to 3, so mission 2,
            // level 3 gets 5 % 4 = 1. Levels divisible by 3 score infinity and the others 12.5
            // times their number: level 2 has 25.0, level 3 infinity, level 4 50.0.
            level.add("ID", l)
                .add("isLocked", l != 1)
                .add("starsNumber", (m + l) % 4)
                .add("bestScore", l % 3 == 0 ? std::numeric_limits<float>::infinity() : 12.5f * l);
            level_records.push_back(std::move(level));
        }
        engine::Record mission{"MissionData", {}};
        mission.add("ID", m).add("isLocked", m != 1).add("levelsData", std::move(level_records));
        list.push_back(std::move(mission));
    }
    return list;
}

// Values at the edges of what each kind holds, and strings that XML text cannot carry as is.
inline engine::RecordList extremes() {
    using F = std::numeric_limits<float>;
    using I = std::numeric_limits<std::int32_t>;
    engine::Record ints{"Ints", {}};
    ints.add("min", I::min()).add("max", I::max()).add("zero", 0).add("minus_one", -1);
    engine::Record floats{"Floats", {}};
    // 0.0f and -0.0f are equal under ==, and NaN is unequal even to itself, so comparing these
    // fields takes more than ==.
    floats.add("zero", 0.0f)
        .add("negative_zero", -0.0f)
        .add("tenth", 0.1f)
        .add("max", F::max())
        .add("lowest", F::lowest())
        .add("smallest_normal", F::min())
        .add("denormal", F::denorm_min())
        .add("inf", F::infinity())
        .add("minus_inf", -F::infinity())
        .add("nan", F::quiet_NaN());
    engine::Record bools{"Bools", {}};
    bools.add("t", true).add("f", false);
    engine::Record strings{"Strings", {}};
    // The explicit length 3 keeps the NUL of "a\0b" inside the string; from the bare literal it
    // would stop at "a". In invalid_utf8, FF and FE never occur in UTF-8 and C3 is a lead byte
    // with nothing after it.
    strings.add("empty", std::string())
        .add("unicode",
             std::string("Zombie \xF0\x9F\xA7\x9F, \xC3\xBC\xC3\x9F, \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC"))
        .add("markup", std::string("<a href=\"x\">&amp; ]]> '</a>"))
        .add("spaces", std::string("  padded  "))
        .add("only_spaces", std::string("   "))
        .add("newlines", std::string("one\ntwo\r\nthree\r"))
        .add("tab", std::string("\t"))
        .add("controls", std::string("\x01\x02\x1b\x7f", 4))
        .add("nul", std::string("a\0b", 3))
        .add("invalid_utf8", std::string("\xff\xfe\xc3"))
        .add("long", std::string(70000, 'x'));
    engine::Record empty{"Empty", {}};
    engine::Record duplicate{"Duplicate.Names-ok_1", {}};
    // Two fields share each name, so a reader that merges or reorders equal names would lose
    // something here.
    duplicate.add("ID", 1)
        .add("ID", 2)
        .add("nested", engine::RecordList{})
        .add("nested", engine::RecordList{empty});
    return {ints, floats, bools, strings, empty, duplicate};
}

// A chain of single-record lists, `depth` lists deep counting the top list.
inline engine::RecordList nested(int depth) {
    // Builds from the inside out: with depth 3 the leaf holds 3, then the loop wraps it in nodes 2
    // and 1. A depth of 1 or less skips the loop and returns the leaf's list alone.
    engine::RecordList list{engine::Record{"Leaf", {}}};
    list[0].add("depth", depth);
    for (int d = depth - 1; d >= 1; --d) {
        engine::Record outer{"Node", {}};
        outer.add("depth", d).add("children", std::move(list));
        list = engine::RecordList{std::move(outer)};
    }
    return list;
}

}  // namespace serialize_samples
