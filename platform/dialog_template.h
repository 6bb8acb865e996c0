// Dialog templates as the resources hold them, and their parser.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct ControlTemplate {
    int id = 0;
    std::string className;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
};

struct DialogTemplate {
    std::string name;
    std::string caption;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    bool hasFont = false;
    int fontHeight = 0;
    int fontWeight = 0;
    std::string fontFace;
    std::vector<ControlTemplate> controls;
};

// Appends every dialog of the text to `out`. On a syntax error returns false
// and says where in `error`; dialogs read before it stay in `out`.
bool ParseDialogTemplates(std::string_view text, std::vector<DialogTemplate>& out,
                          std::string* error = nullptr);

// Style flags by name ("WS_TABSTOP", "BS_AUTOCHECKBOX", ...), or -1 when unknown.
long long StyleFlag(std::string_view name);

} // namespace plat
