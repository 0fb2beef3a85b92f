/*
 * Saves and loads record lists through real files, and checks that a save either replaces the old
 * file whole or leaves it byte for byte as it was. The fixture gives each test its own temporary
 * folder and a path whose extension follows the form. A table of function pointers runs the same
 * test bodies for binary and XML. Several checks list the folder as well, since a leftover
 * temporary file would show up only there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/serialize/serialize.h"
#include "tests/engine/serialize/samples.h"

namespace {

namespace fs = std::filesystem;
using engine::RecordList;
using engine::SerializeError;

// The name also becomes the suffix of the test names, so it may hold only letters, digits and
// underscores.
struct FileForm {
    const char* name;
    const char* extension;
    void (*save)(const std::string&, const RecordList&);
    RecordList (*load)(const std::string&);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileForm. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const FileForm& form, std::ostream* os) {
    *os << form.name;
}

const FileForm file_forms[] = {
    {"binary", ".bin", &engine::save_binary, &engine::load_binary},
    {"xml", ".xml", &engine::save_xml, &engine::load_xml},
};

class Files : public ::testing::TestWithParam<FileForm> {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds
        // the real folder name.
        std::string pattern = (fs::temp_directory_path() / "serialize-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / (std::string("ui_kit") + GetParam().extension)).string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string read_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The order of directory entries is unspecified, so comparing this with a fixed list is
    // reliable only for a single name.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Returns an empty string when the load succeeds, so callers must check for that before they
    // look at the text.
    std::string error_of_load(const std::string& path) const {
        try {
            GetParam().load(path);
        } catch (const SerializeError& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir_;
    std::string path_;
};

TEST_P(Files, SaveReplacesTheFileAndLoadReadsItBack) {
    const RecordList first = serialize_samples::progress();
    GetParam().save(path_, first);
    EXPECT_TRUE(engine::identical(GetParam().load(path_), first));

    RecordList second = serialize_samples::progress(2, 10);
    GetParam().save(path_, second);
    EXPECT_TRUE(engine::identical(GetParam().load(path_), second));
    EXPECT_EQ(folder_entries(),
              std::vector<std::string>{fs::path(path_).filename().string()});  // no temp left

    // An empty list is real content: it replaces the earlier records and loads back as a list of
    // none.
    GetParam().save(path_, {});
    EXPECT_TRUE(GetParam().load(path_).empty());
}

TEST_P(Files, LoadFailuresNameThePathAndTheReason) {
    fs::create_directory(dir_ / "folder");
    const std::string big = (dir_ / "big").string();
    {
        // Sparse: the size check must refuse it before reading a byte.
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The 1024 bytes beyond the payload cap are more than the 16-byte binary header, so the
        // file is too big even with the header allowed for.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(engine::max_payload_bytes + 1024)), 0);
        ::close(fd);
    }
    const std::string garbage = (dir_ / "garbage").string();
    std::ofstream(garbage) << "not a progress file at all";
    struct Case {
        const char* name;
        std::string path;
        const char* message_part;
    };
    // An empty message_part is found in any string, so the garbage row checks only that the load
    // fails and names the path. The reason may differ between the forms.
    const Case cases[] = {
        {"missing file", (dir_ / "missing").string(), "No such file or directory"},
        {"empty path", "", "empty file path"},
        {"a folder", (dir_ / "folder").string(), "not a regular file"},
        {"too big", big, "more than the limit"},
        {"garbage", garbage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = error_of_load(c.path);
        ASSERT_NE(message, "");
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
}

// RLIMIT_FSIZE makes the write fail part way, as a full disk would.
TEST_P(Files, AFailedSaveLeavesTheOldFileAsItWas) {
    const RecordList old_list = serialize_samples::progress(1, 2);
    GetParam().save(path_, old_list);
    const std::string before = read_bytes(path_);

    {
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Writing past the limit raises SIGXFSZ, which kills the process by default. With the
        // signal ignored, the write returns an error that the save can report.
        void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again without privileges.
        // 4096 bytes must stay below the saved size of progress() in both forms, or the save would
        // succeed.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string message;
        try {
            GetParam().save(path_, serialize_samples::progress());
        } catch (const SerializeError& e) {
            message = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
        // Checked after the limit and the handler are restored, since test output sent to a file
        // would fall under the same limit.
        EXPECT_NE(message.find("write failed"), std::string::npos) << message;
    }
    // A list the forms cannot hold fails before any file is touched.
    EXPECT_THROW(GetParam().save(path_, RecordList{engine::Record{"bad name", {}}}), SerializeError);
    // So does a folder that does not exist.
    EXPECT_THROW(GetParam().save((dir_ / "no" / "ui_kit").string(), old_list), SerializeError);

    // Holds after all three failed saves. Wrapping the comparison in EXPECT_TRUE keeps a mismatch
    // from printing both files whole.
    EXPECT_TRUE(read_bytes(path_) == before);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{fs::path(path_).filename().string()});
    EXPECT_TRUE(engine::identical(GetParam().load(path_), old_list));
}

INSTANTIATE_TEST_SUITE_P(Forms, Files, ::testing::ValuesIn(file_forms),
                         [](const ::testing::TestParamInfo<FileForm>& info) {
                             return std::string(info.param.name);
                         });

TEST(FilesAcrossForms, EachLoaderRefusesTheOtherForm) {
    std::string pattern = (fs::temp_directory_path() / "serialize-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    engine::save_binary((dir / "a.bin").string(), serialize_samples::progress(1, 1));
    engine::save_xml((dir / "a.xml").string(), serialize_samples::progress(1, 1));
    // EXPECT rather than ASSERT, so that a failure still reaches the removal of the folder, which
    // no fixture does here.
    EXPECT_THROW(engine::load_xml((dir / "a.bin").string()), SerializeError);
    EXPECT_THROW(engine::load_binary((dir / "a.xml").string()), SerializeError);
    fs::remove_all(dir);
}

}  // namespace
