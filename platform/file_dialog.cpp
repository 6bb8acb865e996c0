/*
 * Builds the save and open dialogs from one template text, registers both once under a private
 * instance, and runs them modally through the dialog layer. A run stores the caller's OPENFILENAME
 * in a global so the dialog procedure can reach it. On init the procedure fills the folder,
 * file-name and type fields from it. On OK it resolves the typed name against the initial folder,
 * lets the save dialog check an existing file, and copies the result back. Only one run can be
 * active: a call made while another is running fails at once.
 */
#include "platform/file_dialog.h"

#include "platform/dialog.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two dialogs differ only in their names and texts.
std::string fileDialogTemplate(const char* name, const char* caption, const char* typeLabel,
                               const char* button) {
    char text[1024];
    // The four strings fill the placeholders in order: template name, caption, type label and
    // default button text.
    std::snprintf(text, sizeof text, R"(
DIALOG %s 0 0 280 84
CAPTION "%s"
FONT 8 400 "Sans"
CONTROL -1 STATIC "Folder:" 6 6 40 10
CONTROL 1088 STATIC "" 50 6 224 10
CONTROL -1 STATIC "File name:" 6 24 40 10
CONTROL 1152 EDIT "" 50 22 224 12 WS_TABSTOP|ES_AUTOHSCROLL
CONTROL -1 STATIC "%s" 6 42 44 10
CONTROL 1089 STATIC "" 50 42 224 10
CONTROL 1 BUTTON "%s" 170 62 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 224 62 50 14 WS_TABSTOP
END
)",
                  name, caption, typeLabel, button);
    return text;
}

// The platform's own templates live under an instance of their own.
HINSTANCE commonDialogInstance() {
    // The address of this byte is a handle value that no loaded module can also have; the lambda
    // runs only on the first call, so both templates are registered exactly once.
    static const char tag = 0;
    static HINSTANCE instance = [] {
        auto inst = reinterpret_cast<HINSTANCE>(const_cast<char*>(&tag));
        plat::AddDialogTemplates(
            inst,
            fileDialogTemplate(plat::kSaveFileDialogName, "Save As", "Save as type:", "&Save") +
                fileDialogTemplate(plat::kOpenFileDialogName, "Open", "Files of type:", "&Open"));
        return inst;
    }();
    return instance;
}

// The dialogs are modal and never nested in one another.
OPENFILENAME* g_request = nullptr;
// Chooses whether mayUse checks existing files; only the save dialog sets it.
bool g_saving = false;

bool isAbsolute(const std::string& name) {
    // A leading slash or backslash, or a drive prefix such as "C:", counts as absolute; "run.txt"
    // does not.
    return !name.empty() &&
           (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

std::string fullPath(const OPENFILENAME& ofn, const std::string& name) {
    if (isAbsolute(name))
        return name;
    // Without an initial folder the current directory is used, and "." if getcwd fails.
    std::string folder = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "";
    if (folder.empty()) {
        char cwd[1024];
        folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    // Adds a separator only when one is missing, so "/tmp" and "/tmp/" both give "/tmp/run.txt".
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + name;
}

// The first pattern of the filter: the text after the first NUL.
std::string firstPattern(const char* filter) {
    if (!filter || !*filter)
        return "";
    // For "Text\0*.txt\0\0" this points at "*.txt"; when the pattern text is empty the description
    // itself is returned.
    const char* second = filter + std::strlen(filter) + 1;
    return *second ? second : filter;
}

bool mayUse(HWND dialog, const OPENFILENAME& ofn, const std::string& path) {
    if (!g_saving)
        return true;
    struct stat st {};
    // A file that does not exist yet can always be used.
    if (stat(path.c_str(), &st) != 0)
        return true;
    // The read-only refusal comes before the overwrite prompt, so a read-only file never asks when
    // both flags are set.
    if ((ofn.Flags & OFN_NOREADONLYRETURN) && access(path.c_str(), W_OK) != 0) {
        std::string text =
            path + "\nThis file is set to read-only.\nTry again with a different file name.";
        MessageBox(dialog, text.c_str(), "Save As", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (ofn.Flags & OFN_OVERWRITEPROMPT) {
        std::string text = path + " already exists.\nDo you want to replace it?";
        return MessageBox(dialog, text.c_str(), "Save As", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    }
    return true;
}

// Fills the caller's fields; false when the path does not fit.
bool deliver(OPENFILENAME& ofn, const std::string& path) {
    if (!ofn.lpstrFile || path.size() + 1 > ofn.nMaxFile)
        return false;
    std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.find_last_of("/\\");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Searching from the name start ignores dots in folder names. For "/tmp/run.txt" nameStart is
    // 5 and the dot is at 8, so nFileExtension is 9; with no dot it is the path length.
    size_t dot = path.find('.', nameStart);
    ofn.nFileOffset = static_cast<WORD>(nameStart);
    ofn.nFileExtension = static_cast<WORD>(dot == std::string::npos ? path.size() : dot + 1);
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle)
        std::snprintf(ofn.lpstrFileTitle, ofn.nMaxFileTitle, "%s", path.c_str() + nameStart);
    return true;
}

BOOL FileDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    // runFileDialog sets g_request before the dialog runs and clears it after.
    OPENFILENAME& ofn = *g_request;
    switch (msg) {
    case WM_INITDIALOG:
        if (ofn.lpstrTitle)
            SetWindowText(dialog, ofn.lpstrTitle);
        SetDlgItemText(dialog, plat::kFolderLabel, ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "");
        SetDlgItemText(dialog, plat::kFileNameField, ofn.lpstrFile ? ofn.lpstrFile : "");
        SetDlgItemText(dialog, 1089, firstPattern(ofn.lpstrFilter).c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char name[1024] = "";
            GetDlgItemText(dialog, plat::kFileNameField, name, sizeof name);
            // An empty name keeps the dialog open.
            if (!*name)
                return TRUE;
            std::string path = fullPath(ofn, name);
            if (!mayUse(dialog, ofn, path))
                return TRUE;
            // A path too long for lpstrFile ends the dialog with 0, the same result as Cancel.
            EndDialog(dialog, deliver(ofn, path) ? 1 : 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL runFileDialog(OPENFILENAME* ofn, bool saving) {
    if (!ofn || g_request)
        return FALSE;
    g_request = ofn;
    g_saving = saving;
    const char* name = saving ? plat::kSaveFileDialogName : plat::kOpenFileDialogName;
    INT_PTR result = DialogBox(commonDialogInstance(), name, ofn->hwndOwner, FileDialogProc);
    g_request = nullptr;
    // Only an OK whose path was delivered returns 1.
    return result == 1;
}

} // namespace

BOOL GetSaveFileName(OPENFILENAME* ofn) {
    return runFileDialog(ofn, true);
}

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    return runFileDialog(ofn, false);
}
