// The common save-file and open-file dialogs, headless. They are dialogs of
// this layer, so the scripted user answers them like any other: type a name
// into the file-name field and press OK, or Cancel.
//
//   ui::Script({ui::step::Click(1033),                       // File...
//               ui::step::Type(plat::kFileNameField, "run.txt"),
//               ui::step::OK()});
//
// A name without a folder is taken in the initial folder. With
// OFN_OVERWRITEPROMPT an existing file asks first (a message box, answered
// from its queue); with OFN_NOREADONLYRETURN a read-only file is refused. Both
// leave the dialog open for another name. The open dialog takes any name, as
// with no flags; those two flags are the save dialog's.
#pragma once

#include "platform/wintypes.h"

enum : DWORD {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_NOREADONLYRETURN = 0x00008000,
};

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter; // pairs of NUL-ended texts, ended by an empty one
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    char* lpstrFile; // in: the proposed name; out: the chosen path
    DWORD nMaxFile;
    char* lpstrFileTitle; // out: the chosen name without its folder
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};

// TRUE with the path in lpstrFile; FALSE when the user cancels or the path
// does not fit lpstrFile.
BOOL GetSaveFileName(OPENFILENAME* ofn);
BOOL GetOpenFileName(OPENFILENAME* ofn);

namespace plat {
// Control ids of the save-file dialog, for the scripted user.
inline constexpr int kFileNameField = 1152;
inline constexpr int kFolderLabel = 1088;
// Their template names, as ui::DialogName reports them.
inline constexpr const char* kSaveFileDialogName = "PLAT_SAVEFILE";
inline constexpr const char* kOpenFileDialogName = "PLAT_OPENFILE";
} // namespace plat
