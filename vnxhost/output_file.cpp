/*
 * Writes a command's output. A target that exists and is not a regular file is opened and written
 * where it is; anything else goes through plat::WriteWholeFile. CheckWritableTarget runs first, so
 * a missing folder or a folder as the target fails with a reason before any write.
 */
#include "vnxhost/output_file.h"

#include "platform/whole_file.h"
#include "vnxhost/run_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vnxhost {
namespace {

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
    if (!plat::WriteAndClose(fd, content))
        return Fail(path, std::strerror(errno), error);
    return true;
}

} // namespace

bool WriteOutputFile(const std::string& path, std::string_view content, std::string* error) {
    if (!CheckWritableTarget(path, error))
        return false;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return WriteInPlace(path, content, error);
    if (!plat::WriteWholeFile(path, content))
        return Fail(path, std::strerror(errno), error);
    return true;
}

} // namespace vnxhost
