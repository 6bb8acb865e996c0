#include "installer/install.h"

#include "installer/ini_dialog.h"
#include "installer/staged_copies.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "platform/whole_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace vkom {
namespace {

namespace fs = std::filesystem;

// The ini file as it was before the writes, to put back when one fails.
class IniSnapshot {
  public:
    explicit IniSnapshot(const std::string& path) : path_(path) {
        std::error_code ec;
        existed_ = fs::exists(path, ec);
        wasFile_ = fs::is_regular_file(path, ec);
        if (wasFile_) {
            std::ifstream in(path, std::ios::binary);
            bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            readable_ = in.is_open() && !in.bad();
        }
    }
    bool Readable() const { return readable_; }
    void Restore() const {
        std::error_code ec;
        if (wasFile_)
            plat::WriteWholeFile(path_, bytes_);
        else if (!existed_ && fs::is_regular_file(path_, ec))
            fs::remove(path_, ec);
    }

  private:
    std::string path_;
    std::string bytes_;
    bool existed_ = false;
    bool wasFile_ = false;
    bool readable_ = true;
};

// Why the chosen file cannot take the entries, or nothing: its folder must be
// there (the host's), it must not be one of the files copied there, which
// would replace it and its entries, and it must be, when it is there, a text
// file. The entries would be appended to any other file (the host's program,
// say), and a FIFO would hold the installer for ever.
std::string UnusableIni(const std::string& ini, const std::string& hostFolder) {
    std::error_code ec;
    if (fs::is_directory(ini, ec))
        return ini + " is a folder, not the ini file: name the file in it";
    const std::string_view name = std::string_view(ini).substr(hostFolder.size());
    for (const SourceFile& file : kSourceFiles)
        if (name == file.name)
            return ini + " is one of the files the installer copies, not the host's ini file; "
                         "nothing was written to it";
    if (!fs::is_directory(hostFolder, ec)) {
        const fs::path folder = fs::path(hostFolder).parent_path(); // without its '/'
        return "the host folder " + folder.string() +
               (fs::exists(folder, ec) ? " is not a folder" : " does not exist");
    }
    if (const std::string trouble = ProfileFileTrouble(ini.c_str()); !trouble.empty())
        return ini + " " + trouble + "; nothing was written to it";
    return "";
}

// The error message box: the host's ini file named unless it was the
// installation folder that lacked what is copied.
void ReportNotFound(const std::string& text) {
    MessageBox(nullptr, text.c_str(), kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
}

Result Fail(Result result, std::string error, const std::string& box = kErrorText) {
    result.outcome = Outcome::Failed;
    result.error = std::move(error);
    result.installed.clear();
    ReportNotFound(box);
    return result;
}

std::string MissingSourceText(const std::string& folder, const char* name) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "Driver cannot find the folder " + folder + " that the drivers are copied from.";
    return std::string("Driver cannot find ") + name + " in " + folder +
           ", the folder the drivers are copied from.";
}

} // namespace

Result InstallDrivers(const Options& options) {
    Result result;
    std::optional<std::string> chosen = options.iniFile;
    if (!chosen)
        chosen = ChooseIniFile(options.initialFolder);
    if (!chosen) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    std::error_code ec;
    result.iniFile = fs::absolute(*chosen, ec).string();
    // The folder is the path's folder part, whatever the file and folders are called.
    result.hostFolder = result.iniFile.substr(0, result.iniFile.find_last_of('/') + 1);
    if (std::string why = UnusableIni(result.iniFile, result.hostFolder); !why.empty())
        return Fail(result, why);

    StagedCopies copies;
    std::string error;
    for (const SourceFile& file : kSourceFiles) {
        const std::string source = (fs::path(options.sourceFolder) / file.name).string();
        if (!fs::exists(source, ec)) {
            if (file.required)
                return Fail(result, "missing source " + source,
                            MissingSourceText(options.sourceFolder, file.name));
            result.notes.push_back("no " + source + ": installed without it");
            continue;
        }
        const std::string destination = result.hostFolder + file.name;
        if (!copies.Stage(source, destination, &error))
            return Fail(result, error);
        result.installed.push_back(destination);
    }

    const IniSnapshot before(result.iniFile);
    if (!before.Readable())
        return Fail(result, "cannot read " + result.iniFile);
    for (const IniEntry& entry : kIniEntries)
        if (!WritePrivateProfileString(kIniSection, entry.key, entry.value,
                                       result.iniFile.c_str())) {
            before.Restore();
            return Fail(result, std::string("cannot write ") + entry.key + "=" + entry.value +
                                    " into [" + kIniSection + "] of " + result.iniFile);
        }
    if (!copies.Commit(&error)) {
        before.Restore();
        return Fail(result, error);
    }
    result.outcome = Outcome::Installed;
    return result;
}

} // namespace vkom
