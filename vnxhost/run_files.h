// The files of `vnxhost run` and `resave`, checked before anything is run:
// an experiment of an hour must not end in "cannot write", and a worksheet
// that is no worksheet must not pass for one without modules.
#pragma once

#include "vnxhost/host_files.h"
#include "vnxhost/worksheet.h"

#include <string>

namespace vnxhost {

// Reads a worksheet that lists at least one module: a folder, a device, an
// unreadable, unparsable or empty file is refused with the file and the
// reason in *error.
bool ReadWorksheetFile(const std::string& path, worksheet::Worksheet& out, std::string* error);

// Whether a file can be written at `path` without writing it yet: its folder
// is there and writable, and the path is no folder. False with the reason.
bool CheckWritableTarget(const std::string& path, std::string* error);

// Why an output may not be written: it is the same file (the same device
// and inode, or the same path once resolved where neither is there yet) as
// an input, or as an output before it. Empty when each output is a file of
// its own; a device or FIFO is never taken for one.
std::string OutputOverInput(const std::vector<RoleFile>& outputs,
                            const std::vector<RoleFile>& inputs);

// A path of the command line as the user meant it: relative to the current
// folder, whatever folder the host writes its own files in.
std::string FromCurrentFolder(const std::string& path);

} // namespace vnxhost
