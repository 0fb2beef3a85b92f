#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace engine;

TEST(Log, CaptureSeesExactTextsAndLevels) {
    set_log_console(false);
    LogCapture outer;
    {
        LogCapture inner;
        log_warning("There is already a virtual axis named Horizontal registered.");
        EXPECT_TRUE(inner.contains(LogLevel::warning,
                                   "There is already a virtual axis named Horizontal registered."));
        EXPECT_FALSE(inner.contains(LogLevel::error,
                                    "There is already a virtual axis named Horizontal registered."));
    }
    log_error("after");
    EXPECT_EQ(outer.entries().size(), 2u);
    EXPECT_EQ(outer.count("after"), 1);
}

TEST(Log, FileSinkWritesOneLinePerEntryWithLevel) {
    set_log_console(false);
    std::string path = ::testing::TempDir() + "deadeye_log_test.log";
    ASSERT_TRUE(set_log_file(path));
    log_info("one");
    log_error("two");
    set_log_file("");
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[info] one\n[error] two\n");
    std::remove(path.c_str());
    LogCapture c;
    EXPECT_FALSE(set_log_file("/proc/deadeye-no-such/y.log"));
    EXPECT_EQ(c.entries().size(), 1u);
}
