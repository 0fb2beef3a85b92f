/*
 * Sends messages through the log functions and reads them back through LogCapture objects or a
 * file, then checks strip_markup on its own table. Captures can be nested, and they hold the text
 * as it was logged, while the file receives it with markup removed and a level prefix. Both
 * logging tests turn console output off first.
 */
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
        // The level is part of the match, so the same text under another level must not be found.
        EXPECT_FALSE(
            inner.contains(LogLevel::error, "There is already a virtual axis named Horizontal registered."));
    }
    log_error("after");
    // The outer capture also received the warning logged while the inner one was alive: 1 + 1 = 2.
    EXPECT_EQ(outer.entries().size(), 2u);
    EXPECT_EQ(outer.count("after"), 1);
}

TEST(Log, FileSinkWritesOneLinePerEntryWithLevel) {
    set_log_console(false);
    std::string path = ::testing::TempDir() + "deadeye_log_test.log";
    ASSERT_TRUE(set_log_file(path));
    LogCapture exact;
    log_info("one");
    log_error("two");
    log_info("Setting up Mission <b>Mission 1</b> of ID 1");
    set_log_file("");
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[info] one\n[error] two\n[info] Setting up Mission Mission 1 of ID 1\n");
    EXPECT_TRUE(exact.contains("Setting up Mission <b>Mission 1</b> of ID 1"));
    std::remove(path.c_str());
    LogCapture c;
    EXPECT_FALSE(set_log_file("/proc/deadeye-no-such/y.log"));
    // This capture began after the earlier messages, so its one entry comes from the failed open.
    EXPECT_EQ(c.entries().size(), 1u);
}

TEST(Log, StripMarkupTakesOnlyInterfaceTags) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"<b>bold</b> and <i>it</i>", "bold and it"},
                          Case{"<color=#ff0000ff>red</color> <SIZE=30>big</size>", "red big"},
                          Case{"a < b > c", "a < b > c"},                    // prose, not a tag
                          Case{"<ZombieHead> 3 < 4", "<ZombieHead> 3 < 4"},  // unknown tag stays
                          Case{"unclosed <b", "unclosed <b"}}) {
        EXPECT_EQ(strip_markup(c.in), c.out) << c.in;
    }
}
