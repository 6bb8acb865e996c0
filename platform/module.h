// Loaded modules: the instance handle of a library and its file name.
#pragma once

#include "platform/wintypes.h"

#include <string>

// The file name of the module as it was loaded (the path given to the loader);
// at most capacity - 1 characters and a terminating zero. 0 when unknown.
DWORD GetModuleFileName(HINSTANCE instance, char* buffer, DWORD capacity);

namespace plat {
// The instance handle of the shared object or program that holds `address`.
HINSTANCE InstanceOfAddress(const void* address);
// Gives an instance that has no file of its own (the stand-in host) a file name.
void SetModuleFileName(HINSTANCE instance, const std::string& path);
} // namespace plat
