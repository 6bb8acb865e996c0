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
// without touching a reply being read. A write that fails finds the device
// gone (PortLost).
int WriteCom(int com, const char* text, BOOL checksum);
// WriteCom for a command whose request asks it again: `whole` as WriteCom
// answers; `request` the request the port's reader booked it under, where
// any of it left (0: none did, and nothing is owed for it); `wireMs` how
// long the line takes on the wire: no module can answer it before.
struct CommandSent {
    bool whole = false;
    int request = 0;
    DWORD wireMs = 0;
};
CommandSent SendCom(int com, const char* text, BOOL checksum);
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
// here, and the command waits for its reply. `again`: the request (as
// SendCom answered it) whose earlier send this command asks again, 0 for a
// new one; `mark`: its reply's first character (0: any).
ReplyReader::Blocked PortReadyFor(int com, const char* command, int again, DWORD now,
                                  char mark = 0);

// A command that may not leave yet: since when it asks, and since when
// bytes have kept coming (a line, a burst) while it asks.
struct HeldUp {
    DWORD since = 0;
    DWORD bytesSince = 0;
    ReplyReader::Blocked why = ReplyReader::Blocked::No;
};
// Keeps PortReadyFor's answer at `now` in `held`.
void NoteHeldUp(HeldUp& held, ReplyReader::Blocked why, DWORD now);
// A command held up gives up, nothing sent, once bytes that are no line in
// progress have kept the port from falling quiet for as long as its attempt
// would wait for its line (`timeOut`) and a reply's time, or once it has
// asked longer than the longest settling takes. A line in progress is waited
// for to its end, as an attempt waits for it.
bool HeldUpTooLong(int com, const HeldUp& held, DWORD timeOut, DWORD now);

// The attempt awaited on the port ends without its line, which may still come.
void GiveUpReply(int com, DWORD now);
// The module whose owed sends held up the last command refused on the port
// (0: none, only bytes were coming).
int PortHeldUpBy(int com);
// A line of the module at `address` came on the port since `tick`; what the
// port brought is read first.
bool ModuleHeardSince(int com, int address, DWORD tick);
// The module's query whose reply the port's reader keeps, with its checksum
// flag: asked, it tells whether the module answers again at the cost of one
// attempt. False when none is kept.
bool KeptQueryOf(int com, int address, char (&command)[8], BOOL& checksum);

// The port's device was found gone (a read failed, or a write: a command's,
// a fence's, the keep-alive's): the line being read is lost with it and the
// attempt awaited ends; what was sent may still be answered once it is back.
// True once for each time it was found gone.
bool PortLost(int com);
// How often a port whose device went away is tried again.
inline constexpr DWORD kPortRetryMs = 100;
// How long a command waits for its port's device to come back: as long as
// its attempt would wait for its line (`timeOut`), and a reply's time.
DWORD AwayWaitMs(int com, DWORD timeOut);
// Tries the port until it opens again, at most `mostMs`: true when it did.
bool AwaitPortBack(int com, DWORD mostMs);

// A line is in progress on the port, or waits to be taken: it is read to its
// end before an attempt is given up (bus/reply_reader.h, Receiving).
// ReplyArriving reads the port first; LineArriving goes by what the last
// read brought.
bool ReplyArriving(int com);
bool LineArriving(int com, DWORD now);
// How long the attempt awaited on the port waits for its line: the busy
// time-out, or longer for a module whose lines come later than that.
DWORD AttemptTimeOutMs(int com);
// How long an attempt that asks to wait `asked` ms waits: a wait as long as
// any reply may take (a blocking command's) lasts until its line is off the
// wire too, else its line could come after it, for the next command.
DWORD ReplyWaitMs(int com, DWORD asked);
// An attempt that has waited `waited` ms of its `timeOut` is over, unless a
// line is in progress: that is read to its end. The scheduler and the
// blocking transaction both end their attempts so.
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

// The gap a Brand keeps between two lines on one port, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
