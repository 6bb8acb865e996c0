/*
 * Builds the one-line explanations of why a COM port's device failed to open or to take line
 * settings, and writes them to standard error. Each line starts with the COM name, its device path
 * and, when the path is a symbolic link, the link's target. It then gives the system's reason for
 * errno, with a hint added for a busy device or a denied permission. The Serial* functions return
 * the text and the Report* functions print it as one line.
 */
#include "platform/serial_open_failure.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <system_error>

namespace plat {
namespace {

// What lets a user open the device: its own group when that is not root's,
// else the group serial ports usually belong to.
std::string GroupAdvice(const std::string& path) {
    // These defaults stand when the device cannot be stat'ed, belongs to group 0, or its group
    // cannot be looked up.
    std::string group = "dialout", whose = "serial devices usually belong to";
    struct stat st {};
    struct group entry {};
    struct group* found = nullptr;
    // Holds the group entry's strings; when it is too small, getgrgid_r fails and the defaults are
    // kept.
    char names[1024];
    if (stat(path.c_str(), &st) == 0 && st.st_gid != 0 &&
        getgrgid_r(st.st_gid, &entry, names, sizeof names, &found) == 0 && found) {
        group = found->gr_name;
        whose = "the device belongs to";
    }
    // Example: a device owned by group uucp gives "; the device belongs to the group uucp: add the
    // user to it (usermod -aG uucp USER) and log in again".
    return "; " + whose + " the group " + group + ": add the user to it (usermod -aG " + group +
           " USER) and log in again";
}

// "serial: COM1 is PATH (a link to TARGET)".
std::string deviceNamed(const std::string& name, const std::string& path) {
    std::string line = "serial: " + name + " is " + path;
    std::error_code ec;
    // read_symlink sets ec when the path is no link or does not exist; the target is then left
    // out.
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (!ec)
        line += " (a link to " + target.string() + ")";
    return line;
}

} // namespace

std::string SerialOpenFailure(const std::string& name, const std::string& path, int error,
                              const std::string& heldHereAs) {
    std::string line = deviceNamed(name, path) + ", which cannot be opened: ";
    // The plug-ins of one host share its process: one of them may hold the port.
    if ((error == EWOULDBLOCK || error == EBUSY) && !heldHereAs.empty())
        return line + "this program holds it already, as " + heldHereAs +
               " (another plug-in of this host, say); a COM port serves one plug-in";
    // Reached only when no port of this program holds the device, so the holder is taken to be
    // another process.
    if (error == EWOULDBLOCK || error == EBUSY)
        return line + "another program holds it";
    line += std::error_code(error, std::generic_category()).message();
    // Only permission errors get the group hint; other errors end with the system's text alone.
    if (error == EACCES || error == EPERM)
        line += GroupAdvice(path);
    return line;
}

void ReportSerialOpenFailure(const std::string& name, const std::string& path, int error,
                             const std::string& heldHereAs) {
    std::fprintf(stderr, "%s\n", SerialOpenFailure(name, path, error, heldHereAs).c_str());
}

std::string SerialSetUpFailure(const std::string& name, const std::string& path, int error) {
    const std::string line = deviceNamed(name, path);
    // ENOTTY from tcgetattr means the file opened but is no terminal, such as a regular file.
    if (error == ENOTTY)
        return line + ", which is not a serial device";
    return line + ", which cannot be set up as a serial line: " +
           std::error_code(error, std::generic_category()).message();
}

void ReportSerialSetUpFailure(const std::string& name, const std::string& path, int error) {
    std::fprintf(stderr, "%s\n", SerialSetUpFailure(name, path, error).c_str());
}

} // namespace plat
