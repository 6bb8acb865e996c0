// Message boxes, cursors, help calls, debugger output and the message queue,
// without a screen. Everything is recorded for tests; message boxes take their
// answers from a queue that tests fill.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONASTERISK = 0x0040,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Returns the next scripted answer, or the box's first button when none is queued.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Cursors are named by their system ids.
enum : UINT { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514 };
HCURSOR LoadCursor(HINSTANCE instance, UINT id); // system cursors with a null instance
HCURSOR SetCursor(HCURSOR cursor);               // returns the previous cursor

// WinHelp commands.
enum : UINT {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_INDEX = 0x0003
};
BOOL WinHelp(HWND owner, const char* helpFile, UINT command, DWORD data);

void OutputDebugString(const char* text);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001 };
// There is no input queue without a screen: never finds a message.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT first, UINT last, UINT remove);

namespace plat::ui {

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};

struct HelpCall {
    HWND owner;
    std::string file;
    UINT command;
    DWORD data;
};

void QueueMessageBoxAnswer(int answer);
const std::vector<MessageBoxCall>& MessageBoxes();
const std::vector<HelpCall>& HelpCalls();
const std::string& DebugOutput();
UINT CurrentCursor();                 // id of the cursor last set (0 when none)
const std::vector<UINT>& CursorLog(); // every cursor set, in order
// Forgets all records and scripted answers.
void ClearRecords();
// Also prints message boxes and help calls on stderr (for the vnxhost program).
void SetEcho(bool on);

} // namespace plat::ui
