// Profile (ini) files with the rules the drivers rely on: sections and keys
// are matched without regard to case and the first match wins; only a line
// whose first non-blank character is ';' is a comment (keys may contain '#');
// a value is replaced in place, a new key goes to the end of its section, a
// new section to the end of the file, and every other line is kept as it was.
// LF and CRLF files are read alike; a missing file is created on write.
// Only a regular file is read, and only one of text written: a folder, a
// FIFO, a device or a link to nothing reads as a missing file, and neither
// they nor a file of binary content (UTF-16 text among them) are written. A
// FIFO or a device is never opened, so that no call waits on one.
#pragma once

#include "platform/wintypes.h"

#include <string>

// Copies the value (or `defaultValue` when the key is missing), at most
// capacity - 1 characters; returns the number copied.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD capacity, const char* fileName);
// The value's leading decimal number (0 when it has none), or `defaultValue`
// when the key is missing.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName);
// Every key line of the section as "key=value" (the value as read above), each
// ended by a NUL, the list by a second NUL; returns the length without that
// last NUL. A list that does not fit is cut and answers capacity - 2.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD capacity,
                               const char* fileName);
// A null value removes the key; a null key removes the section.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// Why `fileName` cannot serve as a profile file ("is a FIFO (a named pipe),
// not a file"), to follow the path in a message; empty when it can: a
// regular file of text, or nothing yet.
std::string ProfileFileTrouble(const char* fileName);

// Why `path` is no regular file ("is a folder", "is a FIFO (a named pipe),
// not a file", or the system's reason when it cannot be looked at); empty
// for one. Nothing is opened.
std::string NotAFileReason(const char* path);
