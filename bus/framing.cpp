#include "bus/framing.h"

#include "host/utility.h"

#include <cstdio>
#include <cstring>

BYTE CommandChecksum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<BYTE>(sum);
}

int FormatCommandLine(const char* text, BOOL checksum, char (&line)[COMMAND_LINE_SIZE]) {
    if (!text)
        return 0;
    size_t length = strnlen(text, MAX_COMMAND_TEXT + 1);
    if (length == 0 || length > MAX_COMMAND_TEXT)
        return 0;
    int n = checksum ? std::snprintf(line, sizeof line, "%.*s%02X\r", static_cast<int>(length),
                                     text, CommandChecksum({text, length}))
                     : std::snprintf(line, sizeof line, "%.*s\r", static_cast<int>(length), text);
    return n > 0 && n < COMMAND_LINE_SIZE ? n : 0;
}

ComResult CutReplyChecksum(char* line) {
    size_t length = std::strlen(line);
    if (length < 2) {
        line[0] = '\0';
        return COMRES_CHECKSUM;
    }
    // A field that is not two hex digits is no checksum, whatever it would
    // read as: a reply is taken only as its module sent it.
    const bool hex = IsHexDigit(line[length - 2]) && IsHexDigit(line[length - 1]);
    int stated = ParseHexByte(line + length - 2);
    line[length - 2] = '\0';
    return hex && stated == CommandChecksum({line, length - 2}) ? COMRES_OK : COMRES_CHECKSUM;
}
