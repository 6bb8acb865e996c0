// Fuzz target: command lines and reply checksums. The input is a command text
// (up to its first zero byte) and, after it, a reply line. A line is the text,
// its checksum when asked and a CR, never longer than the line buffer; a
// framed text's own checksum is always accepted; cutting a reply's checksum
// stays within the reply.
#include "bus/framing.h"

#include "fuzz/fuzz_check.h"
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    for (BOOL checksum : {FALSE, TRUE}) {
        char line[COMMAND_LINE_SIZE];
        const int length = FormatCommandLine(text.c_str(), checksum, line);
        if (length == 0) {
            FUZZ_CHECK(text.empty() || text.size() > MAX_COMMAND_TEXT);
            continue;
        }
        FUZZ_CHECK(length < COMMAND_LINE_SIZE);
        FUZZ_CHECK(static_cast<size_t>(length) == text.size() + (checksum ? 3 : 1));
        FUZZ_CHECK(std::memcmp(line, text.data(), text.size()) == 0 && line[length - 1] == '\r');
        if (checksum) {
            line[length - 1] = '\0';
            FUZZ_CHECK(CutReplyChecksum(line) == COMRES_OK && line == text);
        }
    }
    if (size_t zero = input.find('\0'); zero != std::string::npos) {
        std::string reply = input.substr(zero + 1);
        reply = reply.substr(0, reply.find('\0'));
        const ComResult result = CutReplyChecksum(reply.data());
        FUZZ_CHECK(result == COMRES_OK || result == COMRES_CHECKSUM);
        FUZZ_CHECK(std::strlen(reply.c_str()) + 2 <= reply.size() || reply.c_str()[0] == '\0');
    }
    return 0;
}
