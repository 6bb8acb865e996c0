/*
 * Checks the files of a run before anything is written. A worksheet must be readable and list
 * modules, an output target must be writable, and no output may be the same file as an input or an
 * earlier output. Existing files are compared by device and inode, and files not there yet by
 * their resolved paths.
 */
#include "vnxhost/run_files.h"

#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vnxhost {
namespace {

namespace fs = std::filesystem;

std::string Because(const std::string& path, const std::string& why) {
    return path + ": " + why;
}

// Whether two paths name one file.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    const bool aThere = ::stat(a.c_str(), &sa) == 0;
    const bool bThere = ::stat(b.c_str(), &sb) == 0;
    // When only one exists, they differ. When both exist, device and inode decide, so a link and
    // its target count as one file.
    if (aThere || bThere)
        return aThere && bThere && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(a), ea);
    // When neither exists, weakly_canonical resolves the parts that do exist, so "out/../a.csv"
    // and "a.csv" match; any error means they are not the same.
    return !ea && resolved == fs::weakly_canonical(fs::absolute(b), eb) && !eb;
}

// A device or FIFO takes every output alike: nothing there to replace.
bool NoFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace

bool ReadWorksheetFile(const std::string& path, worksheet::Worksheet& out, std::string* error) {
    // The type check runs before access, so its reason wins over a permission error.
    std::string why = NotAFileReason(path.c_str());
    if (why.empty() && ::access(path.c_str(), R_OK) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        if (error)
            *error = Because(path, why);
        return false;
    }
    if (!worksheet::ReadFile(path, out, error))
        return false;
    if (out.modules.empty()) {
        if (error)
            *error = Because(path, "holds no module: a worksheet lists at least one "
                                   "(module CLASS ... end)");
        return false;
    }
    return true;
}

bool CheckWritableTarget(const std::string& path, std::string* error) {
    std::string why;
    std::error_code ec;
    const fs::path file(path);
    // A bare name such as "out.csv" has no parent, so its folder is the current one.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (fs::is_directory(file, ec))
        why = "is a folder";
    else if (!fs::exists(folder, ec))
        why = "its folder " + folder.string() + " does not exist";
    else if (!fs::is_directory(folder, ec))
        why = folder.string() + " is no folder";
    else if (fs::exists(file, ec) ? ::access(path.c_str(), W_OK) != 0
                                  : ::access(folder.c_str(), W_OK | X_OK) != 0)
        why = std::strerror(errno);
    if (!why.empty() && error)
        *error = Because(path, why);
    return why.empty();
}

std::string OutputOverInput(const std::vector<RoleFile>& outputs,
                            const std::vector<RoleFile>& inputs) {
    const std::string nothing = "; nothing was written";
    // Outputs are checked in order, each against all inputs and then against the outputs before
    // it, so the message names the earlier one.
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
        if (NoFile(output->path))
            continue;
        const std::string named = output->role + " " + output->path + " is ";
        for (const RoleFile& input : inputs)
            if (SameFile(output->path, input.path))
                return named + input.role + " " + input.path +
                       ": an output never replaces a file the command reads" + nothing;
        for (auto before = outputs.begin(); before != output; ++before)
            if (SameFile(output->path, before->path))
                return named + "the file of " + before->role + " " + before->path +
                       " too: each output takes a file of its own" + nothing;
    }
    return "";
}

std::string FromCurrentFolder(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

} // namespace vnxhost
