// The resource compiler: what the build runs over one library's resource
// files before it compiles them in (cmake/VnxResources.cmake).
//
// It refuses the resources when an id is defined twice within them, naming
// both places: a string id, a dialog or frame name, a bitmap name or a menu
// name (the last two without regard to case, as the library looks them up),
// and a control id within one dialog. Which files a build has is the cmake
// function's business: a build's file replaces the common file of the same
// name, and only then are the ids checked.
//
// It also turns the source form of the ".dlg" files into the form the library
// reads (platform/dialog_template.cpp). The source form adds frames and named
// control ids:
//
//   FRAME <name>        lines that many dialogs share: CAPTION, FONT, STYLE
//   ...                 and CONTROL lines, with one OWN line where each
//   OWN                 dialog's own lines go
//   ...
//   END
//
//   DIALOG <name> <x> <y> <width> <height>
//   FRAME <name> [CHANNELS n] [PART ...]
//   ...                 the frame's lines, this dialog's other lines taking
//   END                 the place of OWN (so its CAPTION, FONT and STYLE win
//                       over the frame's)
//
// A frame line may begin with a condition: [PART] is taken when the dialog
// names PART on its FRAME line, [!PART] when it does not, [CHANNEL n] when
// the dialog has more than n channels (a frame with such lines needs the
// dialog's CHANNELS). A dialog that names a part the frame lacks is an error.
//
// A control id may be a name of the id headers (resources/frame_ids.h), or a
// name plus a number: CONTROL IDC_CHBAR_FIRST+3 ZOZ:CONTROLKANAL ...
#pragma once

#include "platform/resources.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::rc {

struct Source {
    std::string name;    // below the library's resource folder, e.g. "dialogs/watchdog.dlg"
    std::string path;    // the file, as messages name it
    std::string content; // its text
};

using IdTable = std::map<std::string, int, std::less<>>;

// Adds the "NAME = VALUE," lines of a header (one enumerator per line, an
// optional // comment after it) to `ids`; other lines are skipped. A name
// defined twice is an error: "path:line: what".
void ReadIdHeader(std::string_view text, const std::string& path, IdTable& ids,
                  std::vector<std::string>& errors);

struct Result {
    std::vector<ResourceFile> files; // what the library holds, in the order given
    std::vector<std::string> errors; // "path:line: what"; none when the resources are sound
};

Result Compile(const std::vector<Source>& sources, const IdTable& ids);

// The C++ source that defines RegisterOwnResources(instance) for `files`.
std::string EmbeddingSource(const std::vector<ResourceFile>& files);

} // namespace plat::rc
