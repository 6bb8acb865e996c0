#include "installer/ini_dialog.h"

#include "platform/file_dialog.h"

namespace vkom {

std::optional<std::string> ChooseIniFile(const std::string& initialFolder) {
    static constexpr char kFilter[] = "Varnex.ini\0Varnex.ini\0";
    char file[4096] = "Varnex.ini";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialFolder.c_str();
    ofn.lpstrTitle = kDialogTitle;
    // No default extension: "exe" would turn a name typed without one into
    // the host's program file, which the ini writes would then overwrite.
    if (!GetOpenFileName(&ofn))
        return std::nullopt;
    return std::string(file);
}

} // namespace vkom
