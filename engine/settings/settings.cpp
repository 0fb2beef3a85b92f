// Settings store on SQLite.
//
// Design notes:
// - Writes between flushes live in an overlay in memory (key -> new value, or "deleted", plus
//   a "everything deleted" mark for delete_all). Reads look in the overlay first and then in
//   the database. A flush writes the overlay in one BEGIN IMMEDIATE ... COMMIT and clears it.
//   Keeping no transaction open between flushes means a killed process leaves the file
//   exactly as of the last flush, and another process can read it at any time.
// - The same overlay is the whole store when no database could be opened, so the game keeps
//   its settings for the run and never has to care whether the file was usable.
// - journal_mode=WAL with synchronous=FULL: a commit appends to the log and syncs it once.
//   Opening runs integrity_check, so a damaged file is refused at open (and left alone for
//   inspection) rather than failing at some later read.
// - One table, WITHOUT ROWID since the key is the primary key:
//     settings(key TEXT PRIMARY KEY, kind INTEGER, value)
//   kind 1 int (INTEGER), 2 float (REAL, exact for every float; SQLite keeps NaN as NULL, so
//   a NULL float reads back as NaN), 3 string (TEXT, bound with its length so any bytes
//   survive). A row of unknown kind counts as present but reads as the default.
// - Keys and values are always bound to prepared statements, never spliced into SQL.

#include "engine/settings/settings.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "engine/core/file.h"
#include "engine/core/log.h"

namespace engine {
namespace {

enum Kind : int { kind_int = 1, kind_float = 2, kind_string = 3 };

// What a key holds: nothing, a row of a kind this build does not know, or a value.
struct Missing {};
struct UnknownKind {};
using Value = std::variant<Missing, UnknownKind, std::int32_t, float, std::string>;

constexpr int busy_timeout_ms = 2000;
// Some lock conflicts are answered at once, without the busy wait (a reader that must become
// the writer, as the switch to the write-ahead log does): such an open is tried again.
constexpr int open_attempts = 20;
constexpr int retry_pause_ms = 100;
constexpr int flush_attempts = 3;

bool is_busy(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }

    // Resets on every path out, so a statement never stays half-stepped.
    struct Use {
        sqlite3_stmt* stmt;
        ~Use() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    };
};

void bind_key(sqlite3_stmt* stmt, std::string_view key) {
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct SettingsStore::Impl {
    sqlite3* db = nullptr;
    std::string path;
    Statement select;
    Statement upsert;
    Statement erase;
    Statement erase_all;
    Statement begin;
    Statement commit;
    Statement rollback;

    std::map<std::string, Value, std::less<>> pending;  // Missing marks a deleted key
    bool cleared = false;
    bool warned_memory_only = false;
    bool read_only = false;  // the file is read, never written: progress cannot be saved
    bool warned_read_only = false;

    bool dirty() const { return cleared || !pending.empty(); }

    std::string db_error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool prepare(Statement& s, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s.stmt, nullptr) == SQLITE_OK;
    }

    // Runs a one-row query and returns its text answer; nullopt on failure.
    std::optional<std::string> query_text(const char* sql) {
        Statement s;
        if (!prepare(s, sql)) return std::nullopt;
        if (sqlite3_step(s.stmt) != SQLITE_ROW) return std::nullopt;
        const unsigned char* text = sqlite3_column_text(s.stmt, 0);
        return std::string(text ? reinterpret_cast<const char*>(text) : "");
    }

    void close_db() {
        for (Statement* s : {&select, &upsert, &erase, &erase_all, &begin, &commit, &rollback}) {
            sqlite3_finalize(s->stmt);
            s->stmt = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    bool prepare_all() {
        return prepare(select, "SELECT kind, value FROM settings WHERE key = ?1") &&
               prepare(upsert, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)") &&
               prepare(erase, "DELETE FROM settings WHERE key = ?1") &&
               prepare(erase_all, "DELETE FROM settings") && prepare(begin, "BEGIN IMMEDIATE") &&
               prepare(commit, "COMMIT") && prepare(rollback, "ROLLBACK");
    }

    // Sets up an opened handle; returns the reason on failure. Everything that can refuse the
    // file runs before the first change to it, so a file that is not ours stays as it was.
    std::optional<std::string> configure() {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busy_timeout_ms);
        // The full check, not the quick one: only it sees rows out of key order, where a write
        // succeeds and the next read of the same key finds another row or none.
        const std::optional<std::string> check = query_text("PRAGMA integrity_check(1)");
        if (!check) return db_error();
        if (*check != "ok") {
            std::string why = check->substr(0, 300);
            for (char& c : why) c = c == '\n' ? ' ' : c;
            return "integrity check failed: " + why;
        }
        const std::optional<std::string> existing =
            query_text("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
        const std::optional<std::string> tables =
            query_text("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
        if (!existing || !tables) return db_error();
        // Another program's database: ours has a settings table or nothing at all.
        if (*existing == "0" && *tables != "0")
            return "it is another program's database (tables but no settings table); it is left as it was";
        if (*existing != "0" && !prepare_all())
            return "it holds a settings table of another layout: " + db_error();
        if (read_only) return std::nullopt;

        const std::optional<std::string> mode = query_text("PRAGMA journal_mode=WAL");
        if (!mode) return db_error();
        if (*mode != "wal") {
            log_warning("SettingsStore::open: '" + path +
                        "' cannot use a write-ahead log; using journal mode " + *mode);
        }
        if (!exec("PRAGMA synchronous=FULL")) return db_error();
        if (*existing == "0") {
            if (!exec("CREATE TABLE IF NOT EXISTS settings("
                      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID")) {
                return db_error();
            }
            if (!prepare_all()) return db_error();
        }
        return std::nullopt;
    }

    // The stored row for `key`; Missing when absent or unreadable.
    Value read_db(std::string_view key) {
        if (!db || !select.stmt) return Missing{};  // a read-only file without our table
        Statement::Use use{select.stmt};
        bind_key(select.stmt, key);
        const int rc = sqlite3_step(select.stmt);
        if (rc == SQLITE_DONE) return Missing{};
        if (rc != SQLITE_ROW) {
            log_error("SettingsStore: cannot read '" + std::string(key) + "' from '" + path +
                      "': " + db_error());
            return Missing{};
        }
        const int kind = sqlite3_column_int(select.stmt, 0);
        const int type = sqlite3_column_type(select.stmt, 1);
        if (kind == kind_int && type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(select.stmt, 1);
            if (v >= std::numeric_limits<std::int32_t>::min() &&
                v <= std::numeric_limits<std::int32_t>::max()) {
                return static_cast<std::int32_t>(v);
            }
        } else if (kind == kind_float && (type == SQLITE_FLOAT || type == SQLITE_NULL)) {
            if (type == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
            return static_cast<float>(sqlite3_column_double(select.stmt, 1));
        } else if (kind == kind_string && type == SQLITE_TEXT) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(select.stmt, 1));
            const int bytes = sqlite3_column_bytes(select.stmt, 1);
            return std::string(text ? text : "", static_cast<std::size_t>(bytes));
        }
        return UnknownKind{};
    }

    Value lookup(std::string_view key) {
        if (auto it = pending.find(key); it != pending.end()) return it->second;
        if (cleared) return Missing{};
        return read_db(key);
    }

    bool step_done(sqlite3_stmt* stmt) {
        Statement::Use use{stmt};
        return sqlite3_step(stmt) == SQLITE_DONE;
    }

    bool write_one(const std::string& key, const Value& value) {
        if (std::holds_alternative<Missing>(value)) {
            Statement::Use use{erase.stmt};
            bind_key(erase.stmt, key);
            return sqlite3_step(erase.stmt) == SQLITE_DONE;
        }
        sqlite3_stmt* s = upsert.stmt;
        Statement::Use use{s};
        bind_key(s, key);
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            sqlite3_bind_int(s, 2, kind_int);
            sqlite3_bind_int64(s, 3, *i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(s, 2, kind_float);
            sqlite3_bind_double(s, 3, static_cast<double>(*f));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            sqlite3_bind_int(s, 2, kind_string);
            sqlite3_bind_text(s, 3, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
        } else {
            return true;  // only rows read from disk can be of an unknown kind; never pending
        }
        return sqlite3_step(s) == SQLITE_DONE;
    }
};

SettingsStore::SettingsStore() : impl_(std::make_unique<Impl>()) {}

SettingsStore::~SettingsStore() {
    close();
}

bool SettingsStore::open(const std::string& path) {
    if (impl_->db) {
        flush();
        impl_->close_db();
        impl_->pending.clear();
        impl_->cleared = false;
    }
    impl_->path = path;
    impl_->warned_memory_only = false;
    impl_->read_only = false;
    impl_->warned_read_only = false;
    auto fail = [&](const std::string& why) {
        log_error("SettingsStore::open: cannot use settings database '" + path + "': " + why +
                  "; settings are kept in memory only");
        impl_->close_db();
        return false;
    };
    if (path.empty()) return fail("empty path");

    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail("cannot create folder '" + folder.string() + "': " + ec.message());
    } else {
        folder = ".";
    }
    // A database in a read-only folder (or a read-only file) is read as it is: the log files
    // of a writable open cannot be made there.
    const bool exists = std::filesystem::exists(path, ec);
    if (::access(folder.c_str(), W_OK) != 0 || (exists && ::access(path.c_str(), W_OK) != 0)) {
        if (!exists) {
            log_warning("SettingsStore::open: '" + path +
                        "' is in a read-only folder; progress cannot be saved this run");
            impl_->read_only = true;
            impl_->warned_read_only = true;
            return false;
        }
        impl_->read_only = true;
    }

    std::string why;
    for (int attempt = 1; attempt <= open_attempts; ++attempt) {
        int rc;
        if (impl_->read_only) {
            // immutable: no -shm or -wal file is made or looked for; a clean close leaves none.
            std::string uri = "file:";
            for (char c : path) {
                if (c == '%' || c == '?' || c == '#') {
                    static constexpr char hex[] = "0123456789ABCDEF";
                    uri += '%';
                    uri += hex[(static_cast<unsigned char>(c) >> 4) & 15];
                    uri += hex[static_cast<unsigned char>(c) & 15];
                } else {
                    uri += c;
                }
            }
            uri += "?immutable=1";
            rc = sqlite3_open_v2(uri.c_str(), &impl_->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        } else {
            rc = sqlite3_open_v2(path.c_str(), &impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        }
        if (rc != SQLITE_OK) return fail(impl_->db ? impl_->db_error() : sqlite3_errstr(rc));
        std::optional<std::string> problem = impl_->configure();
        if (!problem) {
            if (impl_->read_only) {
                log_warning("SettingsStore::open: '" + path +
                            "' is read-only; stored settings are read, but progress cannot be saved");
                impl_->warned_read_only = true;
            }
            return true;
        }
        why = *problem;
        const bool busy = is_busy(sqlite3_extended_errcode(impl_->db));
        impl_->close_db();
        if (!busy) return fail(why);
        std::this_thread::sleep_for(std::chrono::milliseconds(retry_pause_ms));
    }
    return fail("another process kept it locked: " + why);
}

void SettingsStore::close() {
    if (!impl_) return;
    if (impl_->db) flush();
    impl_->close_db();
    impl_->pending.clear();
    impl_->cleared = false;
    impl_->path.clear();
    impl_->warned_memory_only = false;
    impl_->read_only = false;
    impl_->warned_read_only = false;
}

bool SettingsStore::is_open() const {
    return impl_->db != nullptr;
}

std::int32_t SettingsStore::get_int(std::string_view key, std::int32_t fallback) const {
    const Value v = impl_->lookup(key);
    const auto* i = std::get_if<std::int32_t>(&v);
    return i ? *i : fallback;
}

float SettingsStore::get_float(std::string_view key, float fallback) const {
    const Value v = impl_->lookup(key);
    const auto* f = std::get_if<float>(&v);
    return f ? *f : fallback;
}

std::string SettingsStore::get_string(std::string_view key, std::string_view fallback) const {
    Value v = impl_->lookup(key);
    auto* s = std::get_if<std::string>(&v);
    return s ? std::move(*s) : std::string(fallback);
}

void SettingsStore::set_int(std::string_view key, std::int32_t value) {
    impl_->pending.insert_or_assign(std::string(key), value);
}

void SettingsStore::set_float(std::string_view key, float value) {
    impl_->pending.insert_or_assign(std::string(key), value);
}

void SettingsStore::set_string(std::string_view key, std::string_view value) {
    impl_->pending.insert_or_assign(std::string(key), std::string(value));
}

bool SettingsStore::has_key(std::string_view key) const {
    return !std::holds_alternative<Missing>(impl_->lookup(key));
}

void SettingsStore::delete_key(std::string_view key) {
    // Once everything is deleted, a key that is not pending is already gone.
    if (impl_->cleared) {
        if (auto it = impl_->pending.find(key); it != impl_->pending.end()) impl_->pending.erase(it);
        return;
    }
    impl_->pending.insert_or_assign(std::string(key), Missing{});
}

void SettingsStore::delete_all() {
    impl_->pending.clear();
    impl_->cleared = true;
}

bool SettingsStore::flush() {
    Impl& s = *impl_;
    if (!s.db) {
        if (!s.warned_memory_only) {
            log_warning(
                "SettingsStore::flush: no settings database is open; settings are kept in memory only");
            s.warned_memory_only = true;
        }
        return false;
    }
    if (!s.dirty()) return true;
    if (s.read_only) {
        if (!s.warned_read_only) {
            log_warning("SettingsStore::flush: '" + s.path + "' is read-only; progress cannot be saved");
            s.warned_read_only = true;
        }
        return false;
    }
    bool begun = false;
    for (int attempt = 1; attempt <= flush_attempts && !begun; ++attempt) {
        begun = s.step_done(s.begin.stmt);
        if (!begun && !is_busy(sqlite3_extended_errcode(s.db))) break;
    }
    if (!begun) {
        log_error("SettingsStore::flush: cannot start a transaction on '" + s.path + "': " + s.db_error());
        return false;
    }
    bool ok = !s.cleared || s.step_done(s.erase_all.stmt);
    for (auto it = s.pending.begin(); ok && it != s.pending.end(); ++it)
        ok = s.write_one(it->first, it->second);
    if (ok) ok = s.step_done(s.commit.stmt);
    if (!ok) {
        const std::string why = s.db_error();
        if (!sqlite3_get_autocommit(s.db)) s.step_done(s.rollback.stmt);
        log_error("SettingsStore::flush: cannot write settings to '" + s.path + "': " + why +
                  "; the changes stay pending");
        return false;
    }
    s.pending.clear();
    s.cleared = false;
    persist_saved_files();
    return true;
}

}  // namespace engine
