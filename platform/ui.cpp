/*
 * Records what the program asks of the user interface instead of showing it. Message boxes, help
 * calls, debug text and cursor changes go into one static Records, which tests read back and
 * clear. A message box answers with the next queued answer, else with its first button. With echo
 * on, boxes and help calls are also printed to standard error.
 */
#include "platform/ui.h"
#include "platform/text_encoding.h"

#include <cstdio>
#include <deque>
#include <string>

namespace {

struct Records {
    std::deque<int> answers;
    std::vector<plat::ui::MessageBoxCall> boxes;
    std::vector<plat::ui::HelpCall> help;
    std::string debug;
    std::vector<UINT> cursors;
    UINT cursor = 0;
    bool echo = false;
};

Records& records() {
    static Records r;
    return r;
}

// The low four bits of `type` choose the button set; for example, MB_YESNO answers IDYES.
int firstButton(UINT type) {
    switch (type & 0x000F) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

// The button an answer stands for, as the box shows it.
std::string answerName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return std::to_string(answer);
    }
}

} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Records& r = records();
    int answer = firstButton(type);
    // A queued answer is taken in order for the next box, whatever buttons that box shows.
    if (!r.answers.empty()) {
        answer = r.answers.front();
        r.answers.pop_front();
    }
    // Null texts are recorded as empty strings.
    r.boxes.push_back({owner, text ? text : "", caption ? caption : "", type, answer});
    if (r.echo)
        std::fprintf(stderr, "[message box] %s: %s -> %s\n",
                     plat::Utf8FromAnsi(caption ? caption : "").c_str(),
                     plat::Utf8FromAnsi(text ? text : "").c_str(), answerName(answer).c_str());
    return answer;
}

HCURSOR LoadCursor(HINSTANCE, UINT id) {
    // A system cursor's handle carries its id, so it can be told apart later.
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
}

// Keeps the cursor as the id carried by LoadCursor's handle. Before any call the previous cursor
// is 0, so the first call answers a null handle.
HCURSOR SetCursor(HCURSOR cursor) {
    Records& r = records();
    auto previous = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(r.cursor));
    r.cursor = static_cast<UINT>(reinterpret_cast<uintptr_t>(cursor));
    r.cursors.push_back(r.cursor);
    return previous;
}

BOOL WinHelp(HWND owner, const char* helpFile, UINT command, DWORD data) {
    Records& r = records();
    r.help.push_back({owner, helpFile ? helpFile : "", command, data});
    if (r.echo)
        std::fprintf(stderr, "[help] %s command %u data %u\n", helpFile ? helpFile : "", command,
                     data);
    return TRUE;
}

void OutputDebugString(const char* text) {
    if (text)
        records().debug += text;
}

// No message is ever pending; the answer is always FALSE and a given MSG is zeroed.
BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT) {
    if (msg)
        *msg = MSG{};
    return FALSE;
}

namespace plat::ui {

void QueueMessageBoxAnswer(int answer) {
    records().answers.push_back(answer);
}
const std::vector<MessageBoxCall>& MessageBoxes() {
    return records().boxes;
}
const std::vector<HelpCall>& HelpCalls() {
    return records().help;
}
const std::string& DebugOutput() {
    return records().debug;
}
UINT CurrentCursor() {
    return records().cursor;
}
const std::vector<UINT>& CursorLog() {
    return records().cursors;
}

// Echo survives the clearing; everything else, including queued answers, is reset.
void ClearRecords() {
    bool echo = records().echo;
    records() = Records{};
    records().echo = echo;
}

void SetEcho(bool on) {
    records().echo = on;
}

} // namespace plat::ui
