// O_NONBLOCK matters only for the open itself: opening a FIFO for reading blocks until a writer
// appears, and some devices block too. Once fstat says "regular file" the flag is harmless
// (regular files never block), so it is left on. The size comes from fstat on the open
// descriptor, so a file swapped between the check and the read cannot slip past the cap.
#include "engine/core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace engine {
namespace {

std::string system_message(int error) {
    return std::error_code(error, std::generic_category()).message();
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<std::string> failed(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes,
                                             std::string* error) {
    if (path.empty()) return failed(error, "empty file path");
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return failed(error, "cannot open: " + system_message(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return failed(error, "cannot stat: " + system_message(errno));
    if (!S_ISREG(info.st_mode)) return failed(error, "not a regular file");
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        return failed(error, "is " + std::to_string(info.st_size) + " bytes, more than the limit of " +
                                 std::to_string(max_bytes));
    }
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t used = 0;
    for (;;) {
        // One byte of headroom past the cap tells a file that grew since fstat.
        if (used == data.size()) {
            if (data.size() > max_bytes) return failed(error, "grew past the size limit while read");
            data.resize(std::min(max_bytes + 1, std::max<std::size_t>(data.size() * 2, 4096)));
        }
        const ssize_t got = ::read(file.fd, data.data() + used, data.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed(error, "read failed: " + system_message(errno));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > max_bytes) return failed(error, "grew past the size limit while read");
    data.resize(used);
    return data;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void persist_saved_files() {
#ifdef __EMSCRIPTEN__
    EM_ASM(if (Module.persistSavedFiles) Module.persistSavedFiles(););
#endif
}

}  // namespace engine
