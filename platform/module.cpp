/*
 * Finds file names for instance handles. A name set with SetModuleFileName wins; a null instance
 * means the running program, read from /proc/self/exe; any other handle must be the base address
 * of a loaded object, as InstanceOfAddress returns it.
 */
#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <unistd.h>

namespace {

std::map<HINSTANCE, std::string>& givenNames() {
    static std::map<HINSTANCE, std::string> names;
    return names;
}

std::string fileNameOf(HINSTANCE instance) {
    auto given = givenNames().find(instance);
    if (given != givenNames().end())
        return given->second;
    if (!instance) {
        char path[4096];
        // readlink writes no terminator, so the returned length bounds the string.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }
    Dl_info info{};
    // An address inside a library that is not its base gives no name.
    if (dladdr(reinterpret_cast<const void*>(instance), &info) && info.dli_fname &&
        info.dli_fbase == reinterpret_cast<void*>(instance))
        return info.dli_fname;
    return {};
}

} // namespace

DWORD GetModuleFileName(HINSTANCE instance, char* buffer, DWORD capacity) {
    if (!buffer || capacity == 0)
        return 0;
    std::string name = fileNameOf(instance);
    // Longer names are cut to capacity - 1 characters, and the copied count is returned.
    size_t n = std::min<size_t>(name.size(), capacity - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

namespace plat {

HINSTANCE InstanceOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info))
        return nullptr;
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

void SetModuleFileName(HINSTANCE instance, const std::string& path) {
    givenNames()[instance] = path;
}

} // namespace plat
