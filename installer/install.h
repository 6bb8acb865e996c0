// VkomIniSetup: copies the three driver plug-ins and the drivers' help file
// beside the host and enters the plug-ins in the host's ini file, so that the
// host loads them at its next start.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vkom {

struct SourceFile {
    const char* name; // in the installation folder and beside the host
    bool required;
};
// In copy order. The help file is the one the plug-ins open (their file names
// make them Brand QARL); it is installed when the installation folder has it.
inline constexpr std::array<SourceFile, 4> kSourceFiles{{
    {"QarLink_5K.so", true},
    {"QarLink_3K.so", true},
    {"QarLink_24K.so", true},
    {"Ombra1.hlp", false},
}};

struct IniEntry {
    const char* key;
    const char* value;
};
inline constexpr const char* kIniSection = "Extend";
// In write order.
inline constexpr std::array<IniEntry, 3> kIniEntries{{
    {"DLL8", "QarLink_3K.so"},
    {"DLL7", "QarLink_5K.so"},
    {"DLL6", "QarLink_24K.so"},
}};

inline constexpr const char* kErrorText =
    "Driver cannt find the Varnex.ini .Please modify the file in correct directory by manual";
inline constexpr const char* kErrorCaption = "Fatal Error!!";

struct Options {
    std::string sourceFolder;           // the installation folder
    std::optional<std::string> iniFile; // the host's ini file; else the file-open dialog asks
    std::string initialFolder;          // where that dialog opens
};

enum class Outcome { Installed, Cancelled, Failed };

struct Result {
    Outcome outcome = Outcome::Failed;
    std::string iniFile;
    std::string hostFolder;             // the ini file's folder, ending in '/'
    std::vector<std::string> installed; // the files copied, beside the host
    std::string error;                  // what failed
    std::vector<std::string> notes;     // what was left out on purpose
};

// Asks for the ini file unless one is given, copies the files and writes the
// entries. All or nothing: the copies take their place only after every copy
// and entry succeeded; on a failure none stays and the ini file is as it was.
// The error message box comes then, not on Cancel.
Result InstallDrivers(const Options& options);

} // namespace vkom
