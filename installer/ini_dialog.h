// The file-open dialog in which the user points to the host's ini file.
#pragma once

#include <optional>
#include <string>

namespace vkom {

inline constexpr const char* kDialogTitle =
    "Please select the \"Varnex.ini\"  in Varnex directory ...      ";

// The chosen file's full path; nothing when the user cancels.
std::optional<std::string> ChooseIniFile(const std::string& initialFolder);

} // namespace vkom
