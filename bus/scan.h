// The request scheduler: one request outstanding on each port, replies read
// without blocking, resend, port reopen and the module's error reaction.
#pragma once

#include "bus/busy_time_out.h"
#include "bus/framing.h"
#include "host/records.h"
#include "platform/wintypes.h"

struct MeasureParams;

// One registered bus request.
struct ScanRequest {
    int kind;    // ScanKind
    int com;     // 1..16
    int address; // module address, sent as two hex digits
    int channel; // -1 for requests without one
    int slot;    // slot requests only
    BOOL checksum;
    void* data; // the value read or written; belongs to the module
};
static_assert(sizeof(ScanRequest) == 28);

enum ScanState : int {
    SS_IDLE = 0,        // a request may begin
    SS_BUSY = 1,        // command written, reply awaited
    SS_READY = 2,       // reply decoded; the module consumes it and calls ScanRelease
    SS_ERROR = 3,       // the request failed; the module calls ScanError
    SS_FATAL = 4,       // the port could not be reopened; the experiment was stopped
    SS_WRONG_REPLY = 5, // inside ScanStep only
};

inline constexpr int SCAN_QUEUE_SIZE = 1024;
inline constexpr int SCAN_REPLY_LIMIT = 120;

// Reopen the port at the second time-out of a request (and after a failed write).
extern BOOL ReOpenComOnError;

int ScanInit();
void ScanExit();
// The experiment under way: a number that differs from one ScanInit that made
// the queue to the next; 0 while there is none.
int ScanRun();
int ScanAddRequest(int kind, int com, int address, int channel, void* data, BOOL checksum);
// With the slot field; -1 in builds without slot requests.
int ScanAddSlotRequest(int kind, int com, int address, int slot, int channel, void* data,
                       BOOL checksum);
// Each COM port carries one request at a time; the ports work side by side.
// A request becomes current on its own port's lane: 1, or 0 while another
// request is current there, -1 for a bad handle. SCAN_RESTING: its module
// rests, nothing begun, and the caller passes its port's turn. A module
// rests once two of its requests in a row ended unanswered with no line of
// it since the first began: for a second, then two, then four at most, each
// rest ended by a request asked once (its kept query first, where the port
// keeps one). Any line of it ends the rest.
inline constexpr int SCAN_RESTING = 2;
int ScanBegin(int handle, ModuleRecord* module);
// A command that is no registered request (a module's action) ended on its
// port: confirmed by a reply beginning with the character expected, or
// failed with the port's error text set (the sender then applies its error
// reaction, ScanError).
using ScanCommandDone = void (*)(ModuleRecord* module, int com, bool confirmed);
// The command becomes current on its port's lane as a request would, and is
// sent, awaited, asked again and failed by the same rules: 1, or 0 while
// another request is current there. Each attempt awaits its reply at least
// `replyWaitMs` (a blocking command's time), the busy time-out where that
// is longer. It ends with `done`, called from the ScanStep that ends it;
// the lane is free again after that step.
int ScanBeginCommand(int com, ModuleRecord* module, int address, const char* command, BOOL checksum,
                     char expected, ScanCommandDone done, DWORD replyWaitMs);
// A module on the port brings data at least this often; when the port's
// requests go on for ten such periods of the slowest with none bringing data,
// the monitor notes it.
void ScanExpectDataEvery(int com, double seconds);
// One step of the port's current request.
ScanState ScanStep(int com);
void ScanRelease(int com);
// Applies the module's error reaction to the port's error text and releases
// the request. Answers 1 when the experiment goes on. Either way the module
// then passes its port's turn before it begins another request, so a dead
// module cannot starve the others (nor their keep-alives).
int ScanError(int com, const MeasureParams* params, BOOL* paused, double* resumeTime);
// The error text of a blocking command of `module` that failed outside the
// scheduler (a host action), as a request's failure words it: string 1400,
// 1401 or 1402 by the transaction's result (a reply of another kind counts as
// COMRES_WRONG_REPLY), with the module's name, COM and address; it becomes the
// port's error text.
void ScanSetCommandError(const ModuleRecord* module, int com, int address, ComResult result);

// Read access for the families and tests.
ScanState ScanCurrentState(int com);
// The port's device went away and is not back yet: it is tried again by the
// scheduler, and nothing else goes out on it meanwhile.
bool ScanPortAway(int com);
const char* ScanErrorText(int com);
// Attempts of the port's current request that ended at their time-out.
int ScanTimeOuts(int com);
int ScanRequestCount();
const ScanRequest* ScanRequestAt(int handle);

// Registration wrappers, one per kind.
int ScanAddReadAi(int com, int address, int channel, float* data, BOOL checksum);
int ScanAddWriteAo(int com, int address, int channel, float* data, BOOL checksum);
int ScanAddWriteExcitation(int com, int address, int channel, float* data, BOOL checksum);
int ScanAddWriteAoCh(int com, int address, int channel, float* data, BOOL checksum);
int ScanAddReadCounter(int com, int address, int channel, float* data, BOOL checksum);
int ScanAddWriteSlotDo(int com, int address, int slot, BYTE* data, BOOL checksum);
int ScanAddWriteSlotDo16(int com, int address, int slot, WORD* data, BOOL checksum);
int ScanAddReadDiAt3(int com, int address, BYTE* data, BOOL checksum);
int ScanAddWriteDo(int com, int address, BYTE* data, BOOL checksum);
int ScanAddReadDiAt1(int com, int address, BYTE* data, BOOL checksum);
int ScanAddReadDi16(int com, int address, WORD* data, BOOL checksum);
int ScanAddReadDio(int com, int address, BYTE* data, BOOL checksum); // BYTE[2]
int ScanAddReadEvent(int com, int address, WORD* data, BOOL checksum);
int ScanAddReadDioAt4(int com, int address, BYTE* data, BOOL checksum);
int ScanAddWriteDoT16(int com, int address, WORD* data, BOOL checksum);
int ScanAddReadDi32(int com, int address, DWORD* data, BOOL checksum);
int ScanAddWriteDoT24(int com, int address, BYTE* data, BOOL checksum); // BYTE[3]
int ScanAddReadAoDi(int com, int address, BYTE* data, BOOL checksum);
int ScanAddWriteDo1x(int com, int address, BYTE* data, BOOL checksum);
int ScanAddWriteDo0x(int com, int address, BYTE* data, BOOL checksum);
int ScanAddWriteDo0xKr2027(int com, int address, BYTE* data, BOOL checksum);
int ScanAddReadEventKr2085(int com, int address, WORD* data, BOOL checksum);
int ScanAddReadEventKr2027(int com, int address, WORD* data, BOOL checksum);
int ScanAddReadDi16Kr2049i(int com, int address, WORD* data, BOOL checksum);
int ScanAddWriteDoAt16Kr2076o(int com, int address, WORD* data, BOOL checksum);
int ScanAddWriteDoAt16(int com, int address, WORD* data, BOOL checksum);
int ScanAddWriteDo4(int com, int address, BYTE* data, BOOL checksum);
int ScanAddReadDioAt3(int com, int address, BYTE* data, BOOL checksum);
