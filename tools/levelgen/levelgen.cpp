// Level table generator: writes the 200 level rows of game_data/LevelRows.inc.
//
// The game never draws its levels at run time; this program was run once and its output
// committed. Run it again only to re-author the table on purpose:
//
//   c++ -std=c++20 -O2 -Wall -Wextra tools/levelgen/levelgen.cpp -o /tmp/levelgen
//   /tmp/levelgen > game_data/LevelRows.inc
//
// Same seed, same output on every platform: the draws use std::mt19937's raw output (fully
// specified) with our own rejection step, never the library's distributions.
//
// Rules kept (checked again below before anything is printed, and by tests/game_data):
// - zombie and arrow counts rise through each mission as laid out in countsFor();
// - each mission has an easier and a harder catalogue pool; a row lists its easier zombies
//   first, and how many there are depends on the row (easierFor());
// - the designed rows in kDesignedRows are kept exactly;
// - drawn rows never use entry 52 (defined but kept out of play) nor 215 (empty, names no
//   waypoint set), and hold the same catalogue entry at most twice, so no spawn point gets
//   a crowd.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kSeed = 20240617;
constexpr int kRows = 200;
constexpr int kSlots = 20;
constexpr int kMaxRepeats = 2;

struct Counts {
    int zombies;
    int arrows;
};

struct Range {
    int first;
    int last;
};

using Pool = std::vector<Range>;

// Level position li = 0..49 inside mission m = 1..4.
Counts countsFor(int m, int li) {
    if (m == 4) return {20, 60};
    if (m == 2 && li < 10) {
        static constexpr Counts kStart[10] = {{9, 33}, {8, 33}, {8, 33}, {8, 33}, {8, 33},
                                              {8, 33}, {8, 33}, {7, 27}, {8, 33}, {9, 39}};
        return kStart[li];
    }
    if (li <= 5) return {5, 15};
    if (li == 6) return {6, 21};
    if (li == 7) return {7, 27};
    if (li == 8) return {8, 33};
    if (li == 9) return {9, 39};
    if (li <= 11) return {10, 45};
    if (li <= 14) return {11, 48};
    if (li <= 25) return {16, 66};
    if (li <= 39) return {20, 84};
    return {20, 87 + 3 * (li - 40)};
}

int easierFor(int m, int li) {
    if (m == 4) {
        const int level = li + 1;
        if (level <= 16) return 10;
        if (level <= 22) return 9;
        if (level <= 30) return 8;
        if (level <= 37) return 7;
        if (level <= 46) return 6;
        return 5;
    }
    const Counts c = countsFor(m, li);
    if (c.zombies <= 10) return 5;
    if (c.zombies == 11) return 6;
    if (c.zombies == 16) return 10;
    if (li < 40) return 12;
    return 11 - (li - 40);
}

// Full pools, as a row may use them.
Pool easierPool(int m) {
    switch (m) {
        case 1:
            return {{1, 52}};
        case 2:
            return {{78, 103}};
        case 3:
            return {{161, 183}};
        default:
            return {{1, 52}, {78, 103}, {161, 183}};
    }
}

Pool harderPool(int m) {
    switch (m) {
        case 1:
            return {{53, 77}};
        case 2:
            return {{104, 160}};
        case 3:
            return {{183, 215}};
        default:
            return {{53, 77}, {104, 160}, {183, 215}};
    }
}

bool inPool(const Pool& pool, int index) {
    return std::any_of(pool.begin(), pool.end(),
                       [&](const Range& r) { return index >= r.first && index <= r.last; });
}

// Entries a drawn row may take: the pool without 52 and 215.
std::vector<int> drawable(const Pool& pool) {
    std::vector<int> out;
    for (const Range& r : pool)
        for (int k = r.first; k <= r.last; ++k)
            if (k != 52 && k != 215) out.push_back(k);
    return out;
}

struct Row {
    int zombies = 0;
    int arrows = 0;
    std::array<int, kSlots> ids{};
    bool designed = false;
};

const std::map<int, std::vector<int>> kDesignedRows = {
    {0, {7, 25, 2, 35, 29}},
    {1, {31, 22, 32, 17, 37}},
    {2, {13, 7, 49, 9, 40}},
    {3, {26, 9, 26, 51, 35}},
    {4, {40, 43, 51, 45, 8}},
    {5, {10, 3, 44, 5, 2}},
    {6, {34, 18, 41, 16, 15, 64}},
    {7, {8, 29, 12, 31, 39, 53, 75}},
    {26, {7, 25, 5, 51, 48, 32, 21, 10, 24, 35, 8, 41, 73, 76, 66, 67, 60, 55, 62, 58}},
    {49, {23, 23, 68, 54, 54, 76, 68, 54, 70, 73, 54, 57, 63, 77, 69, 56, 76, 71, 69, 58}},
    {50, {83, 89, 81, 78, 79, 141, 104, 116, 116}},
    {100, {182, 165, 171, 161, 172}},
    {150, {180, 92, 82, 96, 163, 86, 80, 96, 163, 180, 197, 68, 194, 206, 195, 106, 64, 67, 65, 119}},
    {199, {51, 177, 14, 181, 21, 135, 201, 53, 153, 113, 69, 57, 53, 190, 213, 148, 125, 109, 153, 156}},
};

class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [0, n), without the modulo bias.
    int below(int n) {
        const std::uint32_t bound = static_cast<std::uint32_t>(n);
        const std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % bound);
        std::uint32_t v;
        do v = static_cast<std::uint32_t>(engine_());
        while (v >= limit);
        return static_cast<int>(v % bound);
    }

private:
    std::mt19937 engine_;
};

void fail(int row, const char* what) {
    std::fprintf(stderr, "levelgen: row %d: %s\n", row, what);
    std::exit(1);
}

void check(int r, const Row& row) {
    const int m = r / 50 + 1, li = r % 50;
    const Counts c = countsFor(m, li);
    const int easier = easierFor(m, li);
    if (row.zombies != c.zombies || row.arrows != c.arrows) fail(r, "counts");
    const Pool e = easierPool(m), h = harderPool(m);
    std::map<int, int> seen;
    for (int s = 0; s < kSlots; ++s) {
        const int id = row.ids[s];
        if (s >= row.zombies) {
            if (id != 0) fail(r, "unused slot not 0");
            continue;
        }
        if (!inPool(s < easier ? e : h, id)) fail(r, "slot outside its pool");
        if (!row.designed && (id == 52 || id == 215)) fail(r, "drawn row uses 52 or 215");
        if (!row.designed && ++seen[id] > kMaxRepeats) fail(r, "entry repeated too often");
    }
}

}  // namespace

int main() {
    Draw draw(kSeed);
    std::array<Row, kRows> rows{};
    for (int r = 0; r < kRows; ++r) {
        const int m = r / 50 + 1, li = r % 50;
        const Counts c = countsFor(m, li);
        Row& row = rows[r];
        row.zombies = c.zombies;
        row.arrows = c.arrows;
        if (auto it = kDesignedRows.find(r); it != kDesignedRows.end()) {
            if (static_cast<int>(it->second.size()) != c.zombies) fail(r, "designed row size");
            std::copy(it->second.begin(), it->second.end(), row.ids.begin());
            row.designed = true;
        } else {
            const int easier = easierFor(m, li);
            const std::vector<int> e = drawable(easierPool(m)), h = drawable(harderPool(m));
            std::map<int, int> seen;
            for (int s = 0; s < c.zombies; ++s) {
                const std::vector<int>& pool = s < easier ? e : h;
                int id;
                do id = pool[draw.below(static_cast<int>(pool.size()))];
                while (seen[id] >= kMaxRepeats);
                ++seen[id];
                row.ids[s] = id;
            }
        }
        check(r, row);
    }

    std::printf(
        "// Level rows: zombies, arrows, catalogue index per slot. Written by tools/levelgen\n"
        "// (seed %u); designed rows are kept as they are. Do not edit by hand: change the\n"
        "// generator and run it again.\n",
        kSeed);
    for (int r = 0; r < kRows; ++r) {
        const Row& row = rows[r];
        std::printf("    {%d, %d, {", row.zombies, row.arrows);
        for (int s = 0; s < row.zombies; ++s) std::printf(s ? ", %d" : "%d", row.ids[s]);
        std::printf("}},  // row %d: mission %d, level %d%s\n", r, r / 50 + 1, r % 50 + 1,
                    row.designed ? " (designed)" : "");
    }
    return 0;
}
