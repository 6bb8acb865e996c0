#include "vnxhost/output_file.h"

#include "vnxhost/run_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vnxhost {
namespace {

namespace fs = std::filesystem;

// Every byte to `fd`; false with errno set.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Written and closed; false with errno set, the descriptor closed.
bool WriteAndClose(int fd, std::string_view content) {
    const bool written = WriteAll(fd, content);
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

bool Fail(const std::string& path, const std::string& why, std::string* error) {
    if (error)
        *error = path + ": " + why;
    return false;
}

// A device or FIFO as it is. Opened without waiting: a FIFO that no program
// reads is refused, not waited on.
bool WriteInPlace(const std::string& path, std::string_view content, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(path, errno == ENXIO ? "a FIFO that no program reads" : std::strerror(errno),
                    error);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!WriteAndClose(fd, content))
        return Fail(path, std::strerror(errno), error);
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteOutputFile(const std::string& path, std::string_view content, std::string* error) {
    if (!CheckWritableTarget(path, error))
        return false;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return WriteInPlace(path, content, error);
    std::error_code ec;
    fs::path target = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec)
        target = path;
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".vnxhost-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Fail(path, std::strerror(errno), error);
    // The new file takes the old one's permissions, or a new file's.
    ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode());
    if (!WriteAndClose(fd, content) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        return Fail(path, std::strerror(reason), error);
    }
    return true;
}

} // namespace vnxhost
