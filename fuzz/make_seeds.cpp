// Writes the fuzzers' seed corpora that cannot be copied from content/: small valid progress
// files in both forms and the binary payloads alone (the progress fuzzer also reads its input
// as a payload behind a correct header), built navigation meshes, settings databases and
// input scripts. make_seeds <folder> fills <folder>/<fuzz target>/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/navigation/nav_detail.h"
#include "engine/serialize/serialize.h"
#include "engine/settings/settings.h"

namespace {

// Missions and levels are numbered from 1, and just the first of each is unlocked. Stars cycle
// through l % 4, so levels 1 to 3 get 1, 2 and 3 stars and a fourth level would get 0. With (2, 3)
// the list holds two missions of three levels each.
engine::RecordList progress(int missions, int levels) {
    engine::RecordList list;
    for (int m = 1; m <= missions; ++m) {
        engine::RecordList level_records;
        for (int l = 1; l <= levels; ++l) {
            engine::Record level{"LevelData", {}};
            level.add("ID", l).add("isLocked", l != 1).add("starsNumber", l % 4);
            // An infinite score makes both the binary and the XML form carry a float that is not
            // finite.
            level.add("bestScore", std::numeric_limits<float>::infinity());
            level_records.push_back(level);
        }
        engine::Record mission{"MissionData", {}};
        mission.add("ID", m).add("isLocked", m != 1).add("levelsData", level_records);
        list.push_back(mission);
    }
    return list;
}

// Holds values that a text form can easily lose: the sign of zero, NaN, the smallest denormal,
// markup characters, a two-byte UTF-8 letter, control characters and an empty string.
engine::RecordList odd_values() {
    engine::Record r{"Values", {}};
    r.add("min", std::numeric_limits<std::int32_t>::min())
        .add("nan", std::numeric_limits<float>::quiet_NaN())
        .add("negative_zero", -0.0f)
        .add("denormal", std::numeric_limits<float>::denorm_min())
        .add("text", std::string("a <b> & \xC3\xBC"))
        .add("controls", std::string("\x01\r\n", 3))
        .add("empty", std::string());
    // The second record has no fields, so a record without content is in the corpus too.
    return {r, engine::Record{"Empty", {}}};
}

// Builds from the inside out: each pass wraps the list so far in one more Node. nested(6) gives
// five Nodes around a Leaf; a depth of 1 or less gives the Leaf alone.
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

// Returns 2 for wrong usage and 1 when a progress file or a navigation mesh cannot be made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    // The folders must exist before the writes below, because an ofstream does not create missing
    // directories.
    for (const char* target :
         {"progress_reader_fuzz", "nav_blob_fuzz", "settings_db_fuzz", "input_script_fuzz"})
        std::filesystem::create_directories(root + "/" + target);
    const std::string folder = root + "/progress_reader_fuzz";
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
            // The 16 bytes cut off are the header that the progress fuzzer puts back: 4 of tag, 4
            // of version and flags, 4 of payload length and 4 of CRC-32.
            std::ofstream(folder + "/" + s.name + ".payload", std::ios::binary)
                << engine::encode_binary(s.list).substr(16);
        }
    } catch (const engine::SerializeError& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }

    // Navigation meshes of a flat square and of a square with a block in it; the blob leaves
    // its checksum off, as the fuzzer appends the right one itself too.
    for (int shape = 0; shape < 2; ++shape) {
        std::vector<glm::vec3> vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
        // This index order turns both triangles upwards: for 0, 2, 1 the cross product of the
        // edges points along +y.
        std::vector<std::uint32_t> indices = {0, 2, 1, 0, 3, 2};
        if (shape == 1) {
            // Taken before the new corners are added, so b is 4 and the block's triangles become
            // 4, 6, 5 and 4, 7, 6. The block is just its top face at height 1, without sides.
            const std::uint32_t b = static_cast<std::uint32_t>(vertices.size());
            for (glm::vec3 v : {glm::vec3{-2, 1, -2}, {2, 1, -2}, {2, 1, 2}, {-2, 1, 2}})
                vertices.push_back(v);
            for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(b + i);
        }
        engine::NavMeshDef def;
        def.vertices = vertices;
        def.indices = indices;
        def.tile_size = 32;
        def.build_threads = 1;
        std::string error;
        engine::nav_detail::BuiltMesh built = engine::nav_detail::build_mesh(def, error);
        if (!built.mesh) {
            std::fprintf(stderr, "make_seeds: navigation mesh: %s\n", error.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> blob = engine::nav_detail::write_blob(*built.mesh, built.info);
        const std::string name = root + "/nav_blob_fuzz/mesh" + std::to_string(shape);
        std::ofstream(name + ".bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
        // The last 8 bytes are the 64-bit checksum. The .bin file keeps them and suits the
        // fuzzer's pass over the bytes as they are; this one suits the pass that appends the sum.
        std::ofstream(name + ".unsealed", std::ios::binary)
            .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size() - 8));
    }

    // Settings databases: ours with values of each kind, an empty file, another program's.
    {
        const std::string dir = root + "/settings_db_fuzz";
        {
            // The inner block ends the store's life before its side files are removed. The three
            // keys are the ones the settings fuzzer reads back.
            engine::SettingsStore store;
            store.open(dir + "/ours.db");
            store.set_int("level1_stars", 3);
            store.set_float("volume", 0.5f);
            store.set_string("name", "archer");
            store.flush();
        }
        // The fuzzer gets one file's bytes as its input, so SQLite's side files do not belong in
        // the corpus. Removing one that does not exist is no error.
        for (const char* extra : {"-wal", "-shm"}) std::filesystem::remove(dir + "/ours.db" + extra);
        // Opening the temporary stream is enough to create the file with zero length.
        std::ofstream(dir + "/empty.db", std::ios::binary);
    }

    // Input scripts: every kind of event.
    std::ofstream(root + "/input_script_fuzz/taps.json")
        << R"([{"t": 0, "type": "down", "x": 10, "y": 20}, {"t": 0.1, "type": "move", "x": 30, "y": 20, "id": 1},)"
        << R"( {"t": 0.2, "type": "up", "x": 30, "y": 20}, {"t": 0.3, "type": "key_down", "key": "escape"},)"
        << R"( {"t": 0.4, "type": "key_up", "key": "escape", "comment": "back"}])";
    std::ofstream(root + "/input_script_fuzz/empty.json") << "[]";
    return 0;
}
