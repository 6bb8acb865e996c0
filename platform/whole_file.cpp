/*
 * Writes a file by filling a temporary file made with mkstemp in the target's own directory and
 * renaming it over the target, so the target is either replaced whole or left alone. WriteAll
 * loops over partial writes, and WriteAndClose keeps the write's errno across close.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        // A signal before any byte is written is retried; a zero-byte write counts as failure,
        // since looping on it could never finish.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

mode_t NewFileMode() {
    // umask can only be read by setting it, so it is set and at once restored; a mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteAndClose(int fd, std::string_view content) {
    const bool written = WriteAll(fd, content);
    // close may change errno, so a write error is restored over it; when only close fails, its own
    // errno stands.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    std::error_code ec;
    // Resolving links makes rename replace the file a link names, not the link; on failure the
    // path is used as given.
    fs::path target = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec)
        target = path;
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".vnxhost-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode());
    if (!WriteAndClose(fd, content) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        // unlink may change errno, so the failure's reason is kept around it.
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
        return false;
    }
    return true;
}

} // namespace plat
