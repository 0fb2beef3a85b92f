// Installs the build into a scratch prefix and runs the installed executable the way a
// packaged game runs: no DEADEYE_CONTENT, started from a folder that has no content of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out;  // stdout and stderr together
};

Outcome shell(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = fs::path(::testing::TempDir()) / ("deadeye_install_" + std::to_string(getpid()));
        fs::remove_all(prefix_);
        Outcome r = shell("'" + std::string(DEADEYE_CMAKE) + "' --install '" + DEADEYE_BUILD_DIR +
                          "' --prefix '" + prefix_.string() + "'");
        ASSERT_EQ(r.code, 0) << r.out;
    }
    void TearDown() override { fs::remove_all(prefix_); }

    // The installed executable, run from the prefix with the content variable unset.
    Outcome run(const std::string& args) {
        return shell("cd '" + prefix_.string() + "' && env -u DEADEYE_CONTENT ./bin/deadeye --data-dir '" +
                     (prefix_ / "data").string() + "' " + args);
    }

    fs::path prefix_;
};

TEST_F(Installed, ExecutableAndContentLandInThePrefix) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin" / "deadeye"));
    const fs::path content = prefix_ / "share" / "deadeye" / "content";
    EXPECT_TRUE(fs::is_directory(content / "scenes"));
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "LICENSE"})
        EXPECT_TRUE(fs::is_regular_file(content / "fonts" / f)) << f;
}

TEST_F(Installed, FindsItsContentAndFonts) {
    // The same answer as the build tree's executable gives for the source content.
    const Outcome here = shell(std::string(DEADEYE_EXE) + " --check-content");
    ASSERT_EQ(here.code, 0) << here.out;
    const Outcome there = run("--check-content");
    EXPECT_EQ(there.code, 0) << there.out;
    EXPECT_EQ(there.out, here.out);

    const Outcome played = run("--headless --scene Demo --frames 5");
    EXPECT_EQ(played.code, 0) << played.out;
    EXPECT_EQ(played.out.find("cannot read the font"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("headless: ran 5 frames of 'Demo'"), std::string::npos) << played.out;
}

}  // namespace
