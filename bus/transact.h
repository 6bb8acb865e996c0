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

// A command on the port was given up without its reply, which may still come.
// Until two lines have been taken again without a further give-up, a line is
// only taken once the port has stayed quiet after it for the time a reply of
// its own would need.
void NoteUnansweredCommand(int com);
// Milliseconds a reply line must stand alone on a port with an unanswered command.
DWORD ReplySettleMs(int com);
// ReadCom holds a complete line while it must yet stand alone: the reply came
// in time, even where a busy time-out is shorter than that wait.
bool ReplyLineHeld();

// Drops a partly collected reply; every command sent does this.
void ResetReplyAccumulator();
// The gap a Brand keeps between two lines on any ports, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
