/*
 * Tests the settings store against real database files in a temporary folder that each test gets
 * for itself. Most tests write through one store, let it close, and read through a second one, so
 * that the values have to come from the file and not from memory. Others make the disk, the file
 * or the folder fail and check that the store reports it, keeps working in memory and does not
 * claim a successful flush. Where a process must die or give up its rights, the work runs in a
 * forked child that answers through its exit status.
 */
#include "engine/settings/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

// Gives each test a new, empty folder and a database path inside it. The database does not exist
// until a test creates it.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::set_log_console(false);
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ may
        // take the name only after the call.
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "settings.db").string();
    }
    // Removes the whole folder, so side files that SQLite puts next to the database go with it.
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened gives an empty string, since the stream iterator is then at its
    // end from the start.
    static std::string read_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_bytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dir_;
    std::string path_;
};

// Compares bits, because == would accept 0.0f in place of -0.0f. Two NaNs count as the same
// whatever their payload bits are.
bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

TEST_F(SettingsStoreTest, EveryKindOfValueSurvivesCloseAndReopen) {
    const std::vector<std::int32_t> ints = {0, 1, -1, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()};
    const std::vector<float> floats = {0.0f,
                                       -0.0f,
                                       0.1f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    // The length 10 counts the 3 letters of nul, the NUL byte and the 6 letters of inside; without
    // it the string would end after nul.
    const std::vector<std::string> strings = {"", "plain", "Zombie \xF0\x9F\xA7\x9F \xC3\xBC \xE2\x80\x94",
                                              std::string("nul\0inside", 10), "quote ' and \" and ;"};
    {
        // The block ends this store's life before the next one opens the same file, so the values
        // below are read back from disk.
        SettingsStore store;
        ASSERT_TRUE(store.open(path_));
        for (std::size_t i = 0; i < ints.size(); ++i) store.set_int("int" + std::to_string(i), ints[i]);
        for (std::size_t i = 0; i < floats.size(); ++i)
            store.set_float("float" + std::to_string(i), floats[i]);
        for (std::size_t i = 0; i < strings.size(); ++i)
            store.set_string("string" + std::to_string(i), strings[i]);
        store.set_int("", 42);  // the empty key is a key like any other
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store;
    ASSERT_TRUE(store.open(path_));
    for (std::size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(store.get_int("int" + std::to_string(i), 7), ints[i]);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const float got = store.get_float("float" + std::to_string(i), 7.0f);
        EXPECT_TRUE(same_float(got, floats[i])) << "float" << i << ": " << got << " != " << floats[i];
    }
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(store.get_string("string" + std::to_string(i), "x"), strings[i]);
    }
    EXPECT_EQ(store.get_int(""), 42);
}

// A typed store: a key answers only as the kind it was last set to, before and after a flush.
TEST_F(SettingsStoreTest, ReadingAnotherKindGivesTheDefault) {
    SettingsStore store;
    ASSERT_TRUE(store.open(path_));
    // The same checks run twice, first on writes that are still pending and then on flushed ones,
    // so both lookup paths must keep kinds apart.
    for (bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "flushed" : "pending");
        store.set_int("i", 5);
        store.set_float("f", 2.5f);
        // The text looks like a number on purpose. A lookup that let the database convert it would
        // return 12 below instead of the default.
        store.set_string("s", "12");
        if (flushed) {
            ASSERT_TRUE(store.flush());
        }
        EXPECT_EQ(store.get_float("i", -1.0f), -1.0f);
        EXPECT_EQ(store.get_string("i", "d"), "d");
        EXPECT_EQ(store.get_int("f", -1), -1);
        EXPECT_EQ(store.get_string("f", "d"), "d");
        EXPECT_EQ(store.get_int("s", -1), -1);
        EXPECT_EQ(store.get_float("s", -1.0f), -1.0f);
        EXPECT_TRUE(store.has_key("i") && store.has_key("f") && store.has_key("s"));
        EXPECT_EQ(store.get_int("missing", -3), -3);
        EXPECT_FALSE(store.has_key("missing"));
    }
    // Setting another kind replaces the value and its kind.
    store.set_string("i", "now text");
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.get_int("i", -1), -1);
    EXPECT_EQ(store.get_string("i"), "now text");
}

TEST_F(SettingsStoreTest, DeletesApplyBeforeAndAfterFlushAndReopen) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path_));
        store.set_int("Mission1_isLocked", 0);
        store.set_int("Mission2_isLocked", 1);
        store.set_int("Level1_1", 1);
        ASSERT_TRUE(store.flush());

        // The key is already in the file, so the pending delete has to hide the stored row until
        // the flush removes it.
        store.delete_key("Mission2_isLocked");
        EXPECT_FALSE(store.has_key("Mission2_isLocked"));
        EXPECT_EQ(store.get_int("Mission2_isLocked", 9), 9);
        ASSERT_TRUE(store.flush());
        EXPECT_FALSE(store.has_key("Mission2_isLocked"));
        EXPECT_TRUE(store.has_key("Mission1_isLocked"));

        // delete_all hides stored keys at once; writes after it survive the flush.
        store.delete_all();
        EXPECT_FALSE(store.has_key("Mission1_isLocked"));
        EXPECT_FALSE(store.has_key("Level1_1"));
        store.set_int("after", 3);
        // Set and deleted within one batch: the later delete must win, both in the lookup now and
        // in what the flush writes.
        store.set_int("deleted again", 4);
        store.delete_key("deleted again");
        EXPECT_FALSE(store.has_key("deleted again"));
        ASSERT_TRUE(store.flush());
    }
    // A new store checks that the deletes reached the file and were not just remembered by the
    // first store.
    SettingsStore store;
    ASSERT_TRUE(store.open(path_));
    EXPECT_FALSE(store.has_key("Mission1_isLocked"));
    EXPECT_FALSE(store.has_key("Mission2_isLocked"));
    EXPECT_FALSE(store.has_key("Level1_1"));
    EXPECT_FALSE(store.has_key("deleted again"));
    EXPECT_EQ(store.get_int("after"), 3);
}

TEST_F(SettingsStoreTest, KeysThatLookLikeSqlAreJustKeys) {
    // The last two keys differ only after their NUL byte, so they stay distinct only if the full
    // length is used when they are stored and looked up.
    const std::vector<std::string> keys = {
        "x'); DROP TABLE settings; --", "\" OR 1=1 --",        "%", "_", "a'b",
        std::string("a\0b", 3),         std::string("a\0c", 3)};
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path_));
        store.set_int("plain", 1);
        // Each value is the key's index plus 10, so a mix-up between keys shows: "_" has index 3
        // and must read 13.
        for (std::size_t i = 0; i < keys.size(); ++i) store.set_int(keys[i], static_cast<int>(i) + 10);
        ASSERT_TRUE(store.flush());
        // If the key were used as a pattern, "%" would match everything and the other keys would
        // vanish as well.
        store.delete_key("%");
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store;
    ASSERT_TRUE(store.open(path_));
    EXPECT_EQ(store.get_int("plain"), 1);
    EXPECT_FALSE(store.has_key("%"));
    EXPECT_EQ(store.get_int("_"), 13);  // no LIKE wildcard anywhere
    EXPECT_EQ(store.get_int(keys[0]), 10);
    EXPECT_EQ(store.get_int(keys[4]), 14);
    EXPECT_EQ(store.get_int(keys[5]), 15);  // bytes after a NUL still tell keys apart
    EXPECT_EQ(store.get_int(keys[6]), 16);
    // Finding "a" would mean that one of the keys with a NUL had been cut short at it.
    EXPECT_FALSE(store.has_key("a"));
}

TEST_F(SettingsStoreTest, CloseFlushesAndOpenCreatesFolders) {
    // None of the folders a, b and c exists yet, so open() has to create the whole chain.
    const std::string nested = (dir_ / "a" / "b" / "c" / "settings.db").string();
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(nested));
        EXPECT_TRUE(store.is_open());
        store.set_float("gMusicVolumeRate", 0.75f);
    }  // destroyed without an explicit flush
    SettingsStore store;
    ASSERT_TRUE(store.open(nested));
    // 0.75 has an exact binary form, so a plain equality check is enough.
    EXPECT_EQ(store.get_float("gMusicVolumeRate"), 0.75f);
    store.close();
    EXPECT_FALSE(store.is_open());
    EXPECT_FALSE(store.has_key("gMusicVolumeRate"));  // a closed store is empty
}

// The writer is killed with SIGKILL right after its flush; a fresh process must see every
// flushed write and none of the writes made after the flush.
TEST_F(SettingsStoreTest, FlushedWritesSurviveAKilledWriter) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves by signal or _exit and never returns from this block. If it returned, it
    // would go on as a second test run and its TearDown would delete the folder under the parent.
    // Its exit codes 2, 3 and 4 tell a failed open, a failed flush and a kill that did not work.
    if (writer == 0) {
        engine::set_log_console(false);
        SettingsStore store;
        if (!store.open(path_)) ::_exit(2);
        store.set_int("Mission3_Level4_starsNumber", 3);
        store.set_int("Mission3_Level4_isLocked", 0);
        store.set_string("name", "flushed");
        if (!store.flush()) ::_exit(3);
        store.set_int("Mission3_Level5_isLocked", 0);  // never flushed
        // This delete is pending as well when the process dies, so the reader must still find name
        // with the value "flushed". SIGKILL runs no destructors, so the store gets no chance to
        // flush on the way out.
        store.delete_key("name");
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Proves that the writer got as far as the kill. An ordinary exit would mean that an earlier
    // step failed and the reader's checks would say nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exited with status " << status;

    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        engine::set_log_console(false);
        SettingsStore store;
        int failures = 0;
        // 100 cannot be confused with a count of wrong values, which is at most 4.
        if (!store.open(path_)) ::_exit(100);
        // Each comparison is true when the value is wrong and adds 1, so the exit status is the
        // number of failed checks.
        failures += store.get_int("Mission3_Level4_starsNumber", -1) != 3;
        failures += store.get_int("Mission3_Level4_isLocked", -1) != 0;
        failures += store.get_string("name") != "flushed";
        failures += store.has_key("Mission3_Level5_isLocked");
        ::_exit(failures);
    }
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the reader process found " << WEXITSTATUS(status) << " wrong values";
}

// The file limit makes every write past the first byte fail, as a full disk would.
TEST_F(SettingsStoreTest, AFailedCommitKeepsTheWritesPending) {
    SettingsStore store;
    ASSERT_TRUE(store.open(path_));
    store.set_int("kept", 1);
    // Puts 1 into the file first, so that the failed flush below concerns an update of a stored
    // key as well as a new key.
    ASSERT_TRUE(store.flush());
    store.set_int("kept", 2);
    store.set_int("new", 5);
    {
        engine::LogCapture log;
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write returns an error that the store can handle.
        void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old;
        // Lowers the soft limit and leaves the hard one alone, because a process without
        // privileges may raise the soft limit again only up to the hard one.
        tiny.rlim_cur = 1;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        // The result is checked after the limit and the handler are restored, so that the test's
        // own output is not written under the tiny limit.
        const bool flushed = store.flush();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(flushed);
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries().back().level, engine::LogLevel::error);
        EXPECT_NE(log.entries().back().text.find("SettingsStore::flush"), std::string::npos);
    }
    EXPECT_EQ(store.get_int("kept"), 2);  // still pending, still visible
    EXPECT_EQ(store.get_int("new"), 5);
    ASSERT_TRUE(store.flush());
    // Closing and reopening shows that the second flush wrote the batch that the first one could
    // not.
    store.close();
    ASSERT_TRUE(store.open(path_));
    EXPECT_EQ(store.get_int("kept"), 2);
    EXPECT_EQ(store.get_int("new"), 5);
}

// The table has the name our store uses but a different set of columns, so the name alone must not
// be taken as proof that the file is ours.
void make_foreign_database(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE settings(x); INSERT INTO settings VALUES(1);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Another program's database with tables of its own and no settings table: ours must not add one.
void make_other_programs_database(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('a');",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

// Fills a database through the store itself, then overwrites its inner pages while the first page
// stays whole. The file therefore still looks like a database, and the damage shows only when the
// later pages are examined.
void make_damaged_database(const std::string& path) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        for (int i = 0; i < 400; ++i) store.set_string("key" + std::to_string(i), std::string(40, 'v'));
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The damage loop writes up to byte 12287, so the file must be longer than that for each index
    // to be valid.
    ASSERT_GT(bytes.size(), 3u * 4096);
    // With 4096-byte pages this covers the second page after its first 16 bytes and the whole
    // third page. The value changes with the position: at 4112 the low byte is 0x10, giving 0xA5 ^
    // 0x10 = 0xB5.
    for (std::size_t i = 4096 + 16; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Pages that read fine but rows stored in another order than the key's: written under a
// case-blind key, then the table's declaration changed behind the database's back.
void make_misordered_database(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The case-blind key stores the rows as a, B, c. The rewritten declaration promises byte
    // order, in which B (0x42) comes before a (0x61), so a search that trusts the order can miss
    // rows that are there.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE settings(key TEXT COLLATE NOCASE PRIMARY KEY NOT NULL, kind INTEGER "
                     "NOT NULL, value) WITHOUT ROWID;"
                     "INSERT INTO settings VALUES('a', 1, 1), ('B', 1, 2), ('c', 1, 3);"
                     "PRAGMA writable_schema = ON;"
                     "UPDATE sqlite_master SET sql = 'CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, "
                     "kind INTEGER NOT NULL, value) WITHOUT ROWID' WHERE name = 'settings';",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(SettingsStoreTest, AnUnusableFileIsReportedLeftAloneAndTheStoreWorksInMemory) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"text, not a database",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(8192, 'z'); }},
        {"database with damaged pages", &make_damaged_database},
        {"database with rows out of key order", &make_misordered_database},
        {"another program's database", &make_foreign_database},
        {"another program's database without a settings table", &make_other_programs_database},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a free path: on a leftover file, the CREATE TABLE statements could fail
        // or the new content could mix with the old.
        fs::remove(path_);
        c.make(path_);
        // Taken before the store sees the file, as the reference for the check that nothing was
        // changed.
        const std::string before = read_bytes(path_);
        {
            engine::LogCapture log;
            SettingsStore store;
            EXPECT_FALSE(store.open(path_));
            EXPECT_FALSE(store.is_open());
            ASSERT_FALSE(log.entries().empty());
            // Looks at the first entry, so the failed open must be reported before anything else
            // is logged.
            const engine::LogEntry& entry = log.entries().front();
            EXPECT_EQ(entry.level, engine::LogLevel::error);
            EXPECT_NE(entry.text.find("SettingsStore::open"), std::string::npos) << entry.text;
            EXPECT_NE(entry.text.find(path_), std::string::npos) << entry.text;
            EXPECT_NE(entry.text.find("kept in memory only"), std::string::npos) << entry.text;

            store.set_int("Mission1_isLocked", 0);
            store.set_string("s", "v");
            EXPECT_EQ(store.get_int("Mission1_isLocked", 1), 0);
            EXPECT_EQ(store.get_string("s"), "v");
            EXPECT_FALSE(store.flush());  // nothing reached a disk, so no success
            EXPECT_EQ(store.get_int("Mission1_isLocked", 1), 0);
            store.delete_all();
            EXPECT_FALSE(store.has_key("s"));
        }
        // Compared after the inner block, so anything the store writes while it is destroyed would
        // show too. Wrapping the comparison in EXPECT_TRUE keeps the raw bytes of both files out
        // of the failure message.
        EXPECT_TRUE(read_bytes(path_) == before) << "the file was changed";
    }
}

TEST_F(SettingsStoreTest, APathThatCannotHoldADatabaseFallsBackToMemory) {
    write_bytes((dir_ / "file").string(), "x");
    // The three paths fail in different ways: the first has a regular file where a folder is
    // needed, the second is itself a folder, and the third is empty.
    for (const std::string& bad : {(dir_ / "file" / "settings.db").string(), dir_.string(), std::string()}) {
        SCOPED_TRACE(bad);
        engine::LogCapture log;
        SettingsStore store;
        EXPECT_FALSE(store.open(bad));
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries().front().level, engine::LogLevel::error);
        store.set_int("k", 3);
        EXPECT_EQ(store.get_int("k"), 3);
    }
    // Writes made in memory go to the file a later open() attaches.
    SettingsStore store;
    EXPECT_FALSE(store.open(""));
    store.set_int("early", 8);
    ASSERT_TRUE(store.open(path_));
    ASSERT_TRUE(store.flush());
    store.close();
    // Reads the value from the file again, so it cannot come from the memory where it was first
    // set.
    ASSERT_TRUE(store.open(path_));
    EXPECT_EQ(store.get_int("early"), 8);
}

}  // namespace

namespace {

// Runs `body` in a child process as an unprivileged user (root ignores file modes), and returns
// its exit status: 0 when every check in it held.
int as_unprivileged_child(const std::function<int()>& body) {
    // The exit status is the way back from the child, since checks recorded in its copy of the
    // test framework would not reach the parent. The body therefore returns its own small codes
    // and must avoid 90, which means that the rights could not be dropped, and 99, which the
    // parent returns when the child did not exit normally.
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first: once the user ID is no longer root, the process may not
        // switch its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

TEST_F(SettingsStoreTest, AReadOnlyFolderIsReadAndWarnsThatProgressCannotBeSaved) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path_));
        store.set_int("Mission1Level3_stars", 2);
        store.set_string("name", "archer");
    }
    const std::string before = read_bytes(path_);
    // mkdtemp creates a folder that only its owner may enter, so the rights for others are needed
    // for the child to reach the database. No one gets write permission, which is the condition
    // under test.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string path = path_;
    const int status = as_unprivileged_child([&path] {
        engine::LogCapture log;
        SettingsStore store;
        // The open must succeed here, because the stored values can be read even though nothing
        // can be written.
        if (!store.open(path)) return 1;
        if (store.get_int("Mission1Level3_stars") != 2 || store.get_string("name") != "archer") return 2;
        store.set_int("Mission1Level3_stars", 3);  // the game plays on
        if (store.get_int("Mission1Level3_stars") != 3) return 3;
        if (store.flush()) return 4;
        bool warned = false;
        // The warning may stand anywhere in the log, so all entries are searched for one that has
        // both the right level and the text.
        for (const auto& e : log.entries())
            warned |= e.level == engine::LogLevel::warning &&
                      e.text.find("progress cannot be saved") != std::string::npos;
        return warned ? 0 : 5;
    });
    EXPECT_EQ(status, 0)
        << "1 no open, 2 stored values unread, 3 no memory write, 4 flush claimed, 5 no warning";
    // Write permission on the folder is needed again before the database can be removed from it
    // below.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_TRUE(read_bytes(path_) == before);
    // The write-ahead log would be a new file beside the database, and none may be left in a
    // folder meant to stay untouched.
    EXPECT_FALSE(fs::exists(path_ + "-wal"));

    // No database there at all: memory only, with the same warning.
    fs::remove(path_);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const int empty_status = as_unprivileged_child([&path] {
        engine::LogCapture log;
        SettingsStore store;
        // Unlike the case above, open() must return false here: there are no stored values to read
        // and no file can be created.
        if (store.open(path)) return 1;
        store.set_int("k", 1);
        if (store.get_int("k") != 1) return 2;
        for (const auto& e : log.entries())
            if (e.text.find("progress cannot be saved") != std::string::npos) return 0;
        return 3;
    });
    EXPECT_EQ(empty_status, 0);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(path_));
}

// Another process writing when the store opens: the switch to the write-ahead log is refused at
// once, without the busy wait. The open is tried again and gets the database, not memory.
TEST_F(SettingsStoreTest, AnOpenWaitsForAnotherWritersLock) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path_));
        store.set_int("wins", 1);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // Leaving write-ahead mode forces the store's open to switch back to it. BEGIN IMMEDIATE then
    // takes the write lock at once, and the row stays uncommitted until the thread commits it.
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE; "
                           "INSERT OR REPLACE INTO settings VALUES('other', 1, 7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // From here on the connection belongs to the thread, which commits after 400 ms and closes it.
    // The main thread does not touch it again.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    SettingsStore store;
    // The result is kept and checked after the join. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the whole process.
    const bool opened = store.open(path_);
    release.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(store.get_int("wins"), 1);
    // This row became visible with the other writer's commit, so finding it shows that the store
    // is reading the real file after the lock was released.
    EXPECT_EQ(store.get_int("other"), 7);
    store.set_int("wins", 2);
    EXPECT_TRUE(store.flush());
}
