// Writes the fuzzer's seed corpus: small valid progress files in both forms, and the binary
// payloads alone (the fuzzer also reads its input as a payload behind a correct header).
// make_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "engine/serialize/serialize.h"

namespace {

engine::RecordList progress(int missions, int levels) {
    engine::RecordList list;
    for (int m = 1; m <= missions; ++m) {
        engine::RecordList level_records;
        for (int l = 1; l <= levels; ++l) {
            engine::Record level{"LevelData", {}};
            level.add("ID", l).add("isLocked", l != 1).add("starsNumber", l % 4);
            level.add("bestScore", std::numeric_limits<float>::infinity());
            level_records.push_back(level);
        }
        engine::Record mission{"MissionData", {}};
        mission.add("ID", m).add("isLocked", m != 1).add("levelsData", level_records);
        list.push_back(mission);
    }
    return list;
}

engine::RecordList odd_values() {
    engine::Record r{"Values", {}};
    r.add("min", std::numeric_limits<std::int32_t>::min())
        .add("nan", std::numeric_limits<float>::quiet_NaN())
        .add("negative_zero", -0.0f)
        .add("denormal", std::numeric_limits<float>::denorm_min())
        .add("text", std::string("a <b> & \xC3\xBC"))
        .add("controls", std::string("\x01\r\n", 3))
        .add("empty", std::string());
    return {r, engine::Record{"Empty", {}}};
}

engine::RecordList nested(int depth) {
    engine::RecordList list{engine::Record{"Leaf", {}}};
    for (int d = 1; d < depth; ++d) {
        engine::Record outer{"Node", {}};
        outer.add("children", list);
        list = {outer};
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        engine::RecordList list;
    } samples[] = {
        {"empty", {}},
        {"progress", progress(2, 3)},
        {"values", odd_values()},
        {"nested", nested(6)},
    };
    try {
        for (const auto& s : samples) {
            engine::save_binary(folder + "/" + s.name + ".bin", s.list);
            engine::save_xml(folder + "/" + s.name + ".xml", s.list);
            std::ofstream(folder + "/" + s.name + ".payload", std::ios::binary)
                << engine::encode_binary(s.list).substr(16);
        }
    } catch (const engine::SerializeError& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
