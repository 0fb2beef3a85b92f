/*
 * Sends each log entry to up to three places: a stderr logger, an optional file logger and the
 * live captures. All three hang off one shared state that is built on first use. An entry passes
 * through the markup stripper on its way to the two loggers, then is appended to each capture
 * registered at that moment. Captures add and remove themselves through their constructor and
 * destructor.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace engine {
namespace {

// One game thread, so plain statics are enough; spdlog's _st sinks avoid locking.
struct LogState {
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    bool console_enabled = true;
    // Non-owning: each pointer is valid only because the capture's destructor takes it out again.
    std::vector<LogCapture*> captures;
};

LogState& state() {
    static LogState s = [] {
        LogState st;
        st.console = std::make_shared<spdlog::logger>(
            "console", std::make_shared<spdlog::sinks::stderr_color_sink_st>());
        st.console->set_pattern("[%l] %v");
        st.console->set_level(spdlog::level::info);
        return st;
    }();
    return s;
}

spdlog::level::level_enum to_spd(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return spdlog::level::info;
        case LogLevel::warning:
            return spdlog::level::warn;
        case LogLevel::error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Takes the text between the angle brackets, drops one leading slash and cuts at the first '=', so
// "/B" gives "b" and "color=red" gives "color". The match is exact, so a stray space, as in "b ",
// makes it ordinary text.
bool is_markup_tag(std::string_view body) {
    if (!body.empty() && body.front() == '/') body.remove_prefix(1);
    const std::string_view name = body.substr(0, body.find('='));
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "b" || lower == "i" || lower == "color" || lower == "colour" || lower == "size";
}

}  // namespace

std::string strip_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // With no closing bracket, or a body that is no tag, only the '<' is copied and the scan
        // resumes right after it. So "a < b <b>x</b>" still loses its real tags and becomes "a < b
        // x".
        const std::size_t close = text[i] == '<' ? text.find('>', i + 1) : std::string_view::npos;
        if (close != std::string_view::npos && is_markup_tag(text.substr(i + 1, close - i - 1))) {
            i = close + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

const char* to_string(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "info";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
    }
    return "info";
}

void log(LogLevel level, std::string_view text) {
    LogState& s = state();
    // Readers of the console and the file see plain words; captures keep the exact text.
    if (s.console_enabled || s.file) {
        const std::string plain =
            text.find('<') == std::string_view::npos ? std::string(text) : strip_markup(text);
        // The text goes in as an argument, not as the format string, so braces in a message print
        // literally.
        if (s.console_enabled) s.console->log(to_spd(level), "{}", plain);
        if (s.file) {
            s.file->log(to_spd(level), "[{}] {}", to_string(level), plain);
            s.file->flush();
        }
    }
    for (LogCapture* c : s.captures) c->entries_.push_back({level, std::string(text)});
}

void log_info(std::string_view text) {
    log(LogLevel::info, text);
}
void log_warning(std::string_view text) {
    log(LogLevel::warning, text);
}
void log_error(std::string_view text) {
    log(LogLevel::error, text);
}

bool set_log_file(const std::string& path) {
    LogState& s = state();
    // The old file is let go first, so after a failed open file logging is off and the error below
    // reaches only the console and captures.
    s.file.reset();
    if (path.empty()) return true;
    try {
        // The true truncates an existing file.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
        s.file = std::make_shared<spdlog::logger>("file", sink);
        s.file->set_pattern("%v");
        s.file->set_level(spdlog::level::info);
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        log_error(std::string("set_log_file: cannot open ") + path + ": " + e.what());
        return false;
    }
}

void set_log_console(bool enabled) {
    state().console_enabled = enabled;
}

LogCapture::LogCapture() {
    state().captures.push_back(this);
}

LogCapture::~LogCapture() {
    auto& c = state().captures;
    // Removal is by address, so captures may end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

bool LogCapture::contains(std::string_view text) const {
    // Entries keep their markup, so "Hi" does not match an entry logged as "<b>Hi</b>".
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.text == text; });
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

int LogCapture::count(std::string_view text) const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.text == text; }));
}

}  // namespace engine
