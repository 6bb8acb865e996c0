// Writing command lines with the Brand's gap, the non-blocking reply reader of
// the scheduler and the blocking transaction. Which line answers which
// command is decided by the port's ReplyReader (bus/reply_reader.h).
#pragma once

#include "bus/framing.h"
#include "bus/reply_reader.h"
#include "platform/wintypes.h"

inline constexpr DWORD TRANSACT_TIMEOUT_MS = 2000;

// 1 when the whole line left; 0 otherwise, also for a text that is empty or
// over 24 characters. What waits in the port's input when a command leaves is
// no reply to it. The host keep-alive, which no module answers, leaves
// without touching a reply being read.
int WriteCom(int com, const char* text, BOOL checksum);
// COMRES_OK with the line in `buffer`, COMRES_PENDING, COMRES_CHECKSUM,
// COMRES_WRONG_REPLY (no single reply line; the port is quiet again) or
// COMRES_FAILED.
ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum);
// Sends the command in `buffer` and waits for the reply, which replaces it;
// on time-out and failure the buffer is left empty. More than one line, or a
// line over the limit, is no reply: COMRES_FAILED once the line is quiet.
// While the port may still bring a line of another command, it settles the
// port first (a fence, or a wait as long as any reply may take); a port that
// cannot be settled in that time ends it as a time-out, nothing sent.
ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs);

// ReadCom with the tick of the scheduler's step.
ComResult ReadComAt(int com, char* buffer, int limit, BOOL checksum, DWORD now);
// Reads what the port brought, then says why `command` may not leave:
// Blocked::No when it may (bus/reply_reader.h). A fence found due is sent
// here, and the command waits for its reply. `again`: the command is asked
// again within its request; `mark`: its reply's first character (0: any).
ReplyReader::Blocked PortReadyFor(int com, const char* command, bool again, DWORD now,
                                  char mark = 0);
// The attempt awaited on the port ends without its line, which may still come.
void GiveUpReply(int com, DWORD now);
// The module whose owed sends held up the last command refused on the port
// (0: none, bytes were coming).
int PortHeldUpBy(int com);
// A line of the module at `address` came on the port since `tick`.
bool ModuleHeardSince(int com, int address, DWORD tick);
// The module's query whose reply the port's reader keeps, with its checksum
// flag: asked, it tells whether the module answers again at the cost of one
// attempt. False when none is kept.
bool KeptQueryOf(int com, int address, char (&command)[8], BOOL& checksum);
// The port's device went away: the line being read is lost with it; what
// was sent may still be answered once it is back.
void PortDeviceGone(int com);
// The device failed or went away, as the port's last read (or a fence's
// write) found.
bool PortDeviceLost(int com);
// How often a port whose device went away is tried again, and how long a
// blocking command waits for it to come back.
inline constexpr DWORD kPortRetryMs = 100;
inline constexpr DWORD kLongestAwayWaitMs = 1000;
// Tries the port until it opens again, at most `mostMs`: true when it did.
bool AwaitPortBack(int com, DWORD mostMs);
// A line has begun on the port and is still coming: it is read to its end
// (within a reply's time) before an attempt is given up. ReplyArriving reads
// the port first; LineArriving goes by what the last read brought.
bool ReplyArriving(int com);
bool LineArriving(int com, DWORD now);
// How long the attempt awaited on the port waits for its line: `base` (the
// busy time-out), or longer for a module whose lines come later than that.
DWORD AttemptTimeOutMs(int com, DWORD base);
// An attempt that has waited `waited` ms of its `timeOut` is over, unless a
// line has begun: that is read to its end, within a reply's time more. The
// scheduler and the blocking transaction both end their attempts so.
bool AttemptOver(int com, DWORD waited, DWORD timeOut, DWORD now);
// How long settling the port may take at most before a command leaves.
DWORD LongestSettleMs(int com);
// Milliseconds of quiet on a port after which no further line of a burst is
// coming: a command and a long reply on the wire, and a module's turnaround.
DWORD ReplySettleMs(int com);
// One character of the port's frame on the wire, in microseconds.
DWORD CharTimeUs(int com);
// How long the port's reader waits for any line, on the wire too.
DWORD LongestWaitMs(int com);
// A new experiment on every port: what was learnt of the modules is
// forgotten; what earlier sends may still bring is still owed.
void BeginExperimentOnPorts();
// Every port starts afresh, with nothing owed (a test's clock starting over).
void ForgetOwedLines();
// The busy time-out the port's attempts and fences wait at least.
void SetPortBusyTimeOut(int com, DWORD ms);

// The gap a Brand keeps between two lines on one port, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
