// The key-value settings store: integers, floats and strings by key, kept across runs in one
// SQLite database file. Writes collect in memory and reach the file, together, at flush();
// a store whose file cannot be opened logs an error and keeps working in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

/// A typed store: each key holds one value of one kind, the kind of its last set_*. A get_* of
/// a missing key, or of a key holding another kind, returns the given default. Keys are any
/// byte strings (the empty one too). One thread; not copyable or movable.
class SettingsStore {
public:
    /// An empty store in memory; open() attaches it to a file.
    SettingsStore();
    /// Flushes, then closes.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Opens (or creates) the database at `path`, creating missing folders. An open store is
    /// first flushed and closed; unflushed writes made before open() go to the new file at the
    /// next flush. Returns false, after logging an error, when the file cannot be used (not a
    /// database, damaged, no access): the store then works in memory only and leaves the file
    /// untouched.
    bool open(const std::string& path);
    /// Flushes and closes the database; the store is then empty and in memory.
    void close();
    /// True while a database is attached.
    bool is_open() const;

    /// The value of `key`, or `fallback` when it is missing or holds another kind.
    std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
    float get_float(std::string_view key, float fallback = 0.0f) const;
    std::string get_string(std::string_view key, std::string_view fallback = {}) const;

    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);

    /// True when `key` holds a value of any kind.
    bool has_key(std::string_view key) const;
    void delete_key(std::string_view key);
    void delete_all();

    /// Commits every write since the last flush in one transaction, synced to disk. Returns
    /// false (and logs why) when nothing could be committed: no database attached, or the
    /// commit failed; the writes are then still pending. Unflushed writes are lost when the
    /// process dies.
    bool flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The run's shared store on "<data_folder()>/settings.db", opened on first use. When the data
/// folder has changed since it was opened (--data-dir, tests), the call flushes the old file and
/// opens the one in the new folder; a file that cannot be used is tried once per folder (the
/// store then works in memory). The store lives for the run and is never destroyed, so writes
/// reach the file at flush() only, never at exit.
SettingsStore& shared_settings();
/// Flushes and closes the shared store; the next shared_settings() opens the file again (a test
/// that plays a fresh run, or a process about to fork).
void close_shared_settings();

}  // namespace engine
