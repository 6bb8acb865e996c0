// Writing command lines with the Brand's gap, the non-blocking reply reader of
// the scheduler and the blocking transaction.
#pragma once

#include "bus/framing.h"
#include "platform/wintypes.h"

inline constexpr DWORD TRANSACT_TIMEOUT_MS = 2000;
inline constexpr int READCOM_ACCUMULATOR_SIZE = 400;

// 1 when the whole line left; 0 otherwise, also for a text that is empty or
// over 24 characters.
// What waits in the port's input when the line leaves is discarded first: on a
// polled bus it can only be a late or unasked line, never this line's reply.
int WriteCom(int com, const char* text, BOOL checksum);
// COMRES_OK with the line in `buffer`, COMRES_PENDING, COMRES_CHECKSUM,
// COMRES_WRONG_REPLY or COMRES_FAILED.
ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum);
// Sends the command in `buffer` and waits for the reply, which replaces it;
// on time-out and failure the buffer is left empty. More than one line, or a
// line over the limit, is no reply: COMRES_FAILED once the line is quiet.
ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs);

// A command on the port was given up without its reply, which may still come
// for as long again as the longest wait for a reply (a command waited for
// that long owes nothing), and as long after any line the port brings: a late
// line waits for the line to be free. A module
// answers in the order it was asked: while it owes such a line, the first
// line to come for another of its commands is that one and is dropped (the
// command is asked again when nothing follows it). While another module owes
// one, a line is taken only once that one can come no more, and two lines are
// no reply. A
// line of the command itself answers it, whichever time it was sent.
void NoteUnansweredCommand(int com);
// Milliseconds of quiet on a port after which no further line of a burst is
// coming: a command and a long reply on the wire, and a module's turnaround.
DWORD ReplySettleMs(int com);
// ReadCom holds a complete line of the port until it is known to stand alone:
// the reply came in time, even where a busy time-out is shorter than that.
bool ReplyLineHeld(int com);
// The port may still bring a line of a command given up.
bool LinesOwed(int com);
// Every port starts afresh: an experiment begins with nothing owed.
void ForgetOwedLines();

// The gap a Brand keeps between two lines on one port, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
