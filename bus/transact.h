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
// While the port may still bring a line of another command, it waits for
// that first (at most as long as any reply takes).
ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs);
// As TransactCom, with no programming pause and a reply awaited `replyWaitMs`
// per send; a reply lost, garbled or not beginning with `expected` is asked
// for once more. The last send's result.
ComResult TransactComOnceMore(int com, char* buffer, int limit, BOOL checksum, DWORD replyWaitMs,
                              char expected);

// Reads what the port brought, then says whether `command` may leave: no line
// of another command may still come (bus/reply_reader.h). `again`: the
// command is asked again within its request.
bool PortReadyFor(int com, const char* command, bool again = false);
// No line of a command may still come on the port, nor is one arriving: a
// blocking command would leave at once.
bool PortFree(int com);
// The attempt awaited on the port ends without its line, which may still come.
void GiveUpReply(int com);
// The port's device went away: what it owed never comes.
void PortDeviceGone(int com);
// The device failed or went away while the port was read.
bool PortDeviceLost(int com);
// How often a port whose device went away is tried again, and how long a
// blocking command waits for it to come back.
inline constexpr DWORD kPortRetryMs = 100;
inline constexpr DWORD kLongestAwayWaitMs = 1000;
// Tries the port until it opens again, at most `mostMs`: true when it did.
bool AwaitPortBack(int com, DWORD mostMs);
// A line has begun on the port and is still coming: it is read to its end
// (within a reply's time) before an attempt is given up.
bool ReplyArriving(int com);
// How long the attempt awaited on the port waits for its line: `base` (the
// busy time-out), or longer for a module whose lines come later than that.
DWORD AttemptTimeOutMs(int com, DWORD base);
// Why `command` may not leave the port now (PortReadyFor's answer).
ReplyReader::Blocked PortBlocked(int com, const char* command, bool again = false);
// Milliseconds of quiet on a port after which no further line of a burst is
// coming: a command and a long reply on the wire, and a module's turnaround.
DWORD ReplySettleMs(int com);
// How long the port's reader waits for any line, on the wire too.
DWORD LongestWaitMs(int com);
// Every port starts afresh: an experiment begins with nothing owed.
void ForgetOwedLines();

// The gap a Brand keeps between two lines on one port, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
