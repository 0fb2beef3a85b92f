// The debug log: information, warning and error lines, written to stderr, optionally to a
// file, and to any capture sinks that tests install to assert the game's exact texts.
// Built on spdlog; no spdlog type appears here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { info, warning, error };

/// Returns "info", "warning" or "error".
const char* to_string(LogLevel level);

void log_info(std::string_view text);
void log_warning(std::string_view text);
void log_error(std::string_view text);
/// Console and file get the text without its interface markup (<b>, <i>, <color=...>,
/// <size=...> and their closing tags); captures get it exactly as given.
void log(LogLevel level, std::string_view text);

/// `text` without the interface markup tags; other text in angle brackets stays.
std::string strip_markup(std::string_view text);

/// Also writes every entry to `path`, one line per entry with its level. Returns false (and
/// logs why) when the file cannot be opened. An empty path stops file logging.
bool set_log_file(const std::string& path);

/// Silences the stderr sink (tests keep their output readable); capture and file sinks stay.
void set_log_console(bool enabled);

struct LogEntry {
    LogLevel level;
    std::string text;
};

/// Records every entry logged while it lives. Nested captures each see every entry.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    /// True when some entry has exactly this text (and this level, when given).
    bool contains(std::string_view text) const;
    bool contains(LogLevel level, std::string_view text) const;
    /// Number of entries with exactly this text.
    int count(std::string_view text) const;
    void clear() { entries_.clear(); }

private:
    friend void log(LogLevel, std::string_view);
    std::vector<LogEntry> entries_;
};

}  // namespace engine
