// Command lines and reply checksums of the module protocol.
#pragma once

#include "platform/wintypes.h"

#include <string_view>

// Result of a transaction or of one step of the non-blocking reader.
enum ComResult : int {
    COMRES_OK = 0,       // complete reply line (checksum matched and cut off)
    COMRES_PENDING = 1,  // ReadCom only: no complete line yet
    COMRES_TIMEOUT = 2,  // TransactCom only: no CR in time
    COMRES_CHECKSUM = 3, // the reply's checksum does not match
    COMRES_FAILED = 4,   // the line was not written, or the reply is too long
    // ReadCom only: no single reply line, so none is taken (noise, a second
    // line with it, or a line over the limit), and the port is quiet again.
    COMRES_WRONG_REPLY = 5,
};

inline constexpr int MAX_COMMAND_TEXT = 24; // characters of a command before checksum and CR
inline constexpr int COMMAND_LINE_SIZE = 28;

// Sum of the character codes, modulo 256.
BYTE CommandChecksum(std::string_view text);

// Builds "text[checksum]CR" into `line`; its length, or 0 when the text is
// missing, empty (a command that did not fit) or longer than MAX_COMMAND_TEXT.
int FormatCommandLine(const char* text, BOOL checksum, char (&line)[COMMAND_LINE_SIZE]);

// Checks the last two characters of a reply line against the sum of the rest
// and cuts them off. A line too short to hold a checksum is a checksum error
// and is left empty.
ComResult CutReplyChecksum(char* line);
