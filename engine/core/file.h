// Reading files that come from outside the program (content, scripts, saves, caches): without
// blocking, regular files only, never more than a cap. One helper so every reader refuses
// pipes, devices and huge files the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace engine {

/// The whole of the regular file at `path`, at most `max_bytes` long. Opens without blocking
/// (a named pipe or device never stalls the caller), refuses anything but a regular file, and
/// refuses a file past the cap before reading it (and one that grows past it while read).
/// On failure returns nothing and sets `*error` to the reason without the path, e.g.
/// "not a regular file", "is 9000000 bytes, more than the limit of 4194304",
/// "cannot open: No such file or directory".
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes,
                                             std::string* error = nullptr);

/// True for a regular file at `path` (not following a final symlink to something else).
bool is_regular_file(const std::string& path);

/// Called once a save has reached the disk. In the browser the data folder lives in memory and
/// is copied to the page's persistent store here (web/index.html); elsewhere this does nothing.
void persist_saved_files();

}  // namespace engine
