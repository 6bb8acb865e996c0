// Writing command lines with the Brand's gap, the non-blocking reply reader of
// the scheduler and the blocking transaction.
#pragma once

#include "bus/framing.h"
#include "platform/wintypes.h"

inline constexpr DWORD TRANSACT_TIMEOUT_MS = 2000;
inline constexpr int READCOM_ACCUMULATOR_SIZE = 400;

// 1 when the whole line left; 0 otherwise, also for a text over 24 characters.
int WriteCom(int com, const char* text, BOOL checksum);
// COMRES_OK with the line in `buffer`, COMRES_PENDING, COMRES_CHECKSUM or COMRES_FAILED.
ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum);
// Sends the command in `buffer` and waits for the reply, which replaces it;
// on time-out and failure the buffer is left empty.
ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs);

// Drops a partly collected reply; every command sent does this.
void ResetReplyAccumulator();
// The gap a Brand keeps between two lines on any ports, in ms (0: none).
DWORD CommandGapMs();

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
