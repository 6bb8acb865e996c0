// Per-instance resources: string table, menus, bitmaps and dialog templates.
// Each library keeps its resources as readable text files under resources/;
// the build checks and compiles them in (platform/rc/, which refuses an id
// defined twice) and registers them for the library's instance when it is
// loaded.
//   *.str      string table: one "ID<TAB>text" per line, escapes \t \n \r \\ \xHH
//   *.menu     one menu per file, named by the file's stem (see resources.cpp)
//   *.bitmaps  bitmap names, one per line, matched without regard to case, each
//              optionally followed by its width and height (32 x 32 without)
//   *.dlg      dialog templates, read by the dialog layer
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

// Copies string `id` of the instance's string table, at most capacity - 1
// characters; returns the number copied, 0 when the id is unknown.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int capacity);
HMENU LoadMenu(HINSTANCE instance, const char* name);
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);

namespace plat {

struct ResourceFile {
    std::string name;    // file name below the library's resource folder, e.g. "strings.str" or
                         // "dialogs/kr2072.dlg"
    std::string content; // the file's text
};

// Called at load by the code that the resource compiler generates for each
// library (platform/rc/). A file of the same name replaces the one registered
// before; the ids within the files are unique.
void AddResourceFiles(HINSTANCE instance, std::vector<ResourceFile> files);
// Called when the library unloads.
void RemoveResourceFiles(HINSTANCE instance);
// Every registered file of the instance whose name ends in `suffix` (e.g. ".dlg").
std::vector<const ResourceFile*> FindResourceFiles(HINSTANCE instance, std::string_view suffix);
// The name a bitmap handle was loaded under ("" for an unknown handle), for tests.
std::string BitmapName(HBITMAP bitmap);

} // namespace plat
