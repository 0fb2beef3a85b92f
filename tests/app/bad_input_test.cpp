// Bad input from outside, through the real executable: each row a broken file or an unusable
// folder, the error line it must print, the exit code, and the check that nothing outside the
// data folder was touched. Every run lives in a sandbox: its own home, XDG folder and working
// folder, so the game's fallbacks (if any came back) would show up there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a case can name a nested path such as
// content/sounds/boom.json that the test has not made. The temporary stream closes at the end of
// the statement, so the bytes are on disk before the executable starts.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Only the root is stored; the other paths follow from it. run() starts the game in root/work, so
// a relative "data" or "in/s.json" on the command line means data() and in() here.
struct Sandbox {
    fs::path root;
    fs::path content() const { return root / "content"; }
    fs::path data() const { return root / "work" / "data"; }
    fs::path in() const { return root / "work" / "in"; }
};

// Every path under the sandbox with its size and change time, except the data folder's own.
std::map<std::string, std::string> snapshot(const Sandbox& box, const fs::path& data) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code forms keep the walk from throwing on a folder it cannot read; the iterator
    // then becomes the end iterator and the loop stops.
    for (auto it = fs::recursive_directory_iterator(box.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string rel = fs::relative(p, box.root, ec).string();
        // An empty `data` leaves nothing out. The added "/" limits the match to what lies inside
        // the folder: with work/data left out, a sibling work/data2 is still recorded.
        if (!data.empty() && (p == data || p.string().rfind(data.string() + "/", 0) == 0)) continue;
        struct stat st {};
        // lstat neither opens the path nor follows a link, so a named pipe gets its stamp without
        // blocking and a link is judged by itself.
        if (::lstat(p.c_str(), &st) != 0) continue;
        // A folder's time moves when the data folder is made in it: folders count by existence.
        if (S_ISDIR(st.st_mode)) {
            out[rel] = "folder";
            continue;
        }
        // Size, "@", seconds, ".", nanoseconds. The nanoseconds are not padded, which does no harm
        // because stamps are only compared for equality. A rewrite with the same size still shows
        // by its time.
        out[rel] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
}

// The code stays -1 when the shell could not be started or did not exit normally, a value that no
// case expects.
struct Outcome {
    int code = -1;
    std::string out;  // stdout and stderr together
};

Outcome run(const Sandbox& box, const std::string& args, bool own_content) {
    // The variables are set for this one command only. Without own_content, DEADEYE_CONTENT stays
    // as the test's own environment has it. A game that hangs is ended by timeout after 120 s with
    // exit code 124, which no case expects, so the test fails instead of waiting forever.
    std::string cmd = "cd " + (box.root / "work").string() + " && HOME=" + (box.root / "home").string() +
                      " XDG_DATA_HOME=" + (box.root / "xdg").string() +
                      (own_content ? " DEADEYE_CONTENT=" + box.content().string() : std::string()) +
                      " timeout 120 " + DEADEYE_EXE + " " + args + " 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    // Closed only after the loop has read to the end of the output: pclose waits for the child,
    // and a child with a full pipe would wait for a reader.
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string long_name(300, 'n');

// Rows fill this by position, so the order of the fields matters. The defaults at the end let a
// row stop after `error` when it uses the usual data folder and has nothing more to check.
struct Case {
    // Also becomes the test's name, with each character other than a letter or digit turned into
    // "_", so two rows must still differ after that.
    const char* what;
    // Null when there is nothing to prepare. It runs before the first snapshot, so what it writes
    // counts as already there.
    std::function<void(const Sandbox&)> setup;  // writes the bad file
    std::string args;                           // "DATA" stands for the data folder
    bool own_content;                           // DEADEYE_CONTENT = the sandbox's content folder
    // The test body takes 2 to mean that the data folder itself was refused, and then watches that
    // folder too.
    int code;
    std::string error;              // a part of the output
    std::string data_dir = "data";  // relative to the working folder; may be the bad one
    // Runs after the second snapshot, so it cannot disturb the comparison.
    std::function<void(const Sandbox&)> check = nullptr;  // more to check afterwards
};

// Left open inside the component. A row adds one more field and the closing "}]}]}", which ends
// the component, its list, the object, the object list and the file; hence the path
// /objects/0/components/0 in the expected errors.
const char* kDemoSpawner = R"({"objects": [{"name": "S", "components": [{"type": "DemoSpawner", )";

std::vector<Case> cases() {
    const std::string play = "--headless --scene Demo --frames 2 ";
    const std::string level = "--headless --start-level 1 1 --frames 3 ";
    return {
        // Numbers the JSON library cannot hold or the game must not convert.
        {"input script with 1e400",
         [](const Sandbox& b) {
             // 1e400 is above the largest double, about 1.8e308, so it fails while the text is
             // parsed, before any field is looked at.
             write(b.in() / "s.json", R"([{"t": 0, "type": "down", "x": 1e400, "y": 1}])");
         },
         play + "--input-script in/s.json", false, 1,
         "in/s.json: not valid JSON: malformed JSON: number out of range"},
        {"input script with x 1e300",
         [](const Sandbox& b) {
             // 1e300 does fit a double, so parsing succeeds and the range check on the field has
             // to refuse it. The error therefore names [0].x instead of calling the JSON
             // malformed.
             write(b.in() / "s.json", R"([{"t": 0, "type": "down", "x": 1e300, "y": 1}])");
         },
         play + "--input-script in/s.json", false, 1,
         "in/s.json: [0].x: must be between -1e+06 and 1e+06, got 1e+300"},
        {"input script with id 2^64-1",
         [](const Sandbox& b) {
             // 2^64-1 fits an unsigned 64-bit integer but not a signed one, where a plain
             // conversion would give -1. The message must show the number as it was written.
             write(b.in() / "s.json",
                   R"([{"t": 0, "type": "down", "x": 1, "y": 1, "id": 18446744073709551615}])");
         },
         play + "--input-script in/s.json", false, 1,
         "[0].id: must be between 0 and 1073741824, got 18446744073709551615"},
        {"scene with 1e400",
         [](const Sandbox& b) {
             write(b.content() / "scenes/A.json",
                   R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})");
         },
         "--check-content", true, 1, "scenes/A.json:/: malformed JSON: number out of range"},
        {"template with 1e400",
         [](const Sandbox& b) {
             write(b.content() / "templates/T.json", R"({"name": "T", "scale": 1e400})");
         },
         "--check-content", true, 1, "templates/T.json:/: malformed JSON: number out of range"},
        {"sound recipe with 1e400",
         [](const Sandbox& b) {
             write(b.content() / "sounds/boom.json", R"({"duration": 1e400, "parts": []})");
         },
         "--check-content", true, 1, "boom.json: not valid JSON: malformed JSON: number out of range"},
        {"controller with 1e400",
         [](const Sandbox& b) {
             write(b.content() / "animation/Walk.json",
                   R"({"parameters": [{"name": "s", "type": "float", "default": 1e400}]})");
         },
         "--check-content", true, 1, "animation/Walk.json:/: malformed JSON: number out of range"},
        {"count 2^64-1",
         [](const Sandbox& b) {
             // The same number in a component's field: it must be reported as written, not wrapped
             // round to a small or negative count.
             write(b.content() / "scenes/A.json",
                   std::string(kDemoSpawner) + R"("count": 18446744073709551615}]}]})");
         },
         "--check-content", true, 1,
         "scenes/A.json:/objects/0/components/0/count: expected an integer, got 18446744073709551615"},
        {"count 1e300",
         [](const Sandbox& b) {
             // Whole in value but written as a floating-point number and far beyond any integer
             // type, so it must be refused before a conversion.
             write(b.content() / "scenes/A.json", std::string(kDemoSpawner) + R"("count": 1e300}]}]})");
         },
         "--check-content", true, 1,
         "scenes/A.json:/objects/0/components/0/count: expected an integer, got 1e+300"},
        {"spawner interval 0",
         [](const Sandbox& b) {
             // Zero is the edge of the allowed range and is refused itself; the next row takes a
             // value below it.
             write(b.content() / "scenes/A.json", std::string(kDemoSpawner) + R"("interval": 0}]}]})");
         },
         "--check-content", true, 1, "scenes/A.json:/objects/0/components/0/interval: must be more than 0 s"},
        {"spawner interval -1",
         [](const Sandbox& b) {
             write(b.content() / "scenes/A.json", std::string(kDemoSpawner) + R"("interval": -1}]}]})");
         },
         "--check-content", true, 1, "scenes/A.json:/objects/0/components/0/interval: must be more than 0 s"},
        {"templates that include each other",
         [](const Sandbox& b) {
             // A includes B and B includes A. The error is expected in B.json, at the child where
             // A turns up again inside itself.
             write(b.content() / "templates/A.json", R"({"name": "A", "children": [{"template": "B"}]})");
             write(b.content() / "templates/B.json", R"({"name": "B", "children": [{"template": "A"}]})");
         },
         "--check-content", true, 1, "templates/B.json:/children/0/template: template 'A' includes itself"},
        // Files that are not files.
        {"input script /dev/zero", nullptr, play + "--input-script /dev/zero", false, 1,
         "/dev/zero: not a regular file"},
        {"input script a named pipe",
         [](const Sandbox& b) {
             fs::create_directories(b.in());
             // Nobody opens the pipe for writing, so a plain blocking open for reading would hang;
             // the file's kind has to be checked first. The ASSERT leaves only this lambda, not
             // the test.
             ASSERT_EQ(::mkfifo((b.in() / "pipe.json").c_str(), 0600), 0);
         },
         play + "--input-script in/pipe.json", false, 1, "in/pipe.json: not a regular file"},
        {"ui_kit.bin a named pipe",
         [](const Sandbox& b) {
             fs::create_directories(b.data());
             // The same trap in a save file, but with exit code 0 expected: the game reports the
             // file and still plays its frames.
             ASSERT_EQ(::mkfifo((b.data() / "ui_kit.bin").c_str(), 0600), 0);
         },
         level, false, 0, "load_binary: 'data/ui_kit.bin': not a regular file"},
        // Data folders that cannot be used: an error, exit 2, and no other folder used instead.
        {"--data-dir a file", [](const Sandbox& b) { write(b.root / "work" / "afile", "x"); }, level, false,
         2, "--data-dir 'afile' cannot be used: 'afile' is not a folder", "afile"},
        {"--data-dir under a file", [](const Sandbox& b) { write(b.root / "work" / "afile", "x"); }, level,
         false, 2, "cannot be used: 'afile' is not a folder", "afile/deeper/data"},
        {"--data-dir under /proc", nullptr, level, false, 2,
         "cannot be used: '/proc/self' is a system folder, not one for saved files", "/proc/self/deadeye"},
        {"--data-dir /proc itself", nullptr, level, false, 2, "is a system folder", "/proc"},
        {"--data-dir with a 300-byte name", nullptr, level, false, 2,
         "cannot be used: the name 'nnnnnnnnnnnnnnnn...' is 300 bytes long, more than 255",
         "data/" + long_name},
        {"--data-dir under /dev/null", nullptr, level, false, 2,
         "cannot be used: '/dev/null' is not a folder", "/dev/null/data"},
        // The data folder's own leftovers and foreign files.
        {"leftover save temporaries",
         [](const Sandbox& b) {
             // Only the first two names count as leftovers, hence "removed 2". The others each
             // miss by something: five characters after ".tmp-" instead of six, another file's
             // name with seven, and a good name in a subfolder.
             for (const char* f : {"ui_kit.bin.tmp-AbC123", "ui_kit.xml.tmp-x9Y8z7", "ui_kit.bin.tmp-AbC12",
                                   "notes.tmp-AbC123x", "sub/ui_kit.bin.tmp-AbC123"})
                 write(b.data() / f, "half a save");
         },
         level, false, 0, "removed 2 temporary file(s) of an interrupted save", "data",
         [](const Sandbox& b) {
             EXPECT_FALSE(fs::exists(b.data() / "ui_kit.bin.tmp-AbC123"));
             EXPECT_FALSE(fs::exists(b.data() / "ui_kit.xml.tmp-x9Y8z7"));
             for (const char* kept :
                  {"ui_kit.bin.tmp-AbC12", "notes.tmp-AbC123x", "sub/ui_kit.bin.tmp-AbC123"})
                 EXPECT_TRUE(fs::exists(b.data() / kept)) << kept << " is not ours to remove";
         }},
    };
}

// GoogleTest finds this through the namespace of Case and uses it to show the parameter; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class BadInput : public ::testing::TestWithParam<Case> {};

// The order matters: prepare the sandbox, take a snapshot, run the game, take another. Files made
// by the setup are then not blamed on the game.
TEST_P(BadInput, IsRefusedWithItsErrorAndTouchesNothingOutsideTheDataFolder) {
    const Case& c = GetParam();
    Sandbox box;
    std::string pattern = (fs::temp_directory_path() / "deadeye-bad-input-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the root can only be taken from `pattern`
    // after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    box.root = pattern;
    for (const char* sub : {"home", "xdg", "work", "content/scenes", "content/templates"})
        fs::create_directories(box.root / sub);
    if (c.setup) c.setup(box);

    // Resolves the folder as the game will see it from root/work: "afile" becomes root/work/afile,
    // while "/proc" stays as it is.
    const fs::path data = c.data_dir[0] == '/' ? fs::path(c.data_dir) : box.root / "work" / c.data_dir;
    const bool data_inside = c.data_dir[0] != '/';
    // A refused data folder is not the data folder: nothing may appear at it either.
    const bool refused = c.code == 2;
    // For a refused folder or one outside the sandbox nothing is left out. With "afile", the file
    // itself is stamped, so replacing it with a folder would be noticed.
    const auto before = snapshot(box, refused || !data_inside ? fs::path() : data);

    const Outcome r = run(box, "--data-dir " + c.data_dir + " " + c.args, c.own_content);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.error), std::string::npos) << "expected: " << c.error << "\n" << r.out;
    // The C++ runtime prints this when an exception is not caught; a refusal has to come from the
    // game's own error handling.
    EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << r.out;

    const auto after = snapshot(box, refused || !data_inside ? fs::path() : data);
    // A new path has no entry in `before`, and a rewritten file has a different stamp; both fail
    // with the path's name.
    for (const auto& [path, stamp] : after) {
        auto it = before.find(path);
        EXPECT_TRUE(it != before.end() && it->second == stamp) << path << " was made or changed";
    }
    if (c.check) c.check(box);
    fs::remove_all(box.root);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores here: "count
                             // 2^64-1" becomes "count_2_64_1". The cast is needed because isalnum
                             // is undefined for negative char values.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
