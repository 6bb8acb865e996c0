// A reply is a value only in its kind's form: anything else is a wrong reply,
// never a value that a stray character, a wrap or an overflow made.
#include "bus/framing.h"
#include "bus/scan.h"
#include "bus/scan_kinds.h"
#include "host/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// CutReplyChecksum removes the last two characters and checks them as hex digits against the sum
// of the rest. A line too short for a character and two digits is left empty and reported as a
// checksum error.
TEST(ReplyForms, AChecksumFieldIsTwoHexDigitsOrAChecksumError) {
    struct Case {
        const char* line;
        ComResult result;
        const char* left;
    } cases[] = {
        {"!009F00", COMRES_OK, "!009F"}, // the characters sum to 0x100
        {"!009Fzz", COMRES_CHECKSUM, "!009F"}, {"!009F0g", COMRES_CHECKSUM, "!009F"},
        {"!x", COMRES_CHECKSUM, ""},           {"!", COMRES_CHECKSUM, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line is copied into a writable buffer because the function cuts it in place.
        char line[16];
        std::strcpy(line, c.line);
        EXPECT_EQ(CutReplyChecksum(line), c.result);
        EXPECT_STREQ(line, c.left);
    }
}

// The event counts take 65535 and refuse 65536. The two longer kinds refuse counts past 32 bits,
// and the float kinds refuse values beyond a float's range, such as 1E39.
TEST(ReplyForms, CountsAndValuesOutsideTheirTypeAreWrongReplies) {
    Brand = BRAND_DEFAULT;
    struct Case {
        int kind;
        const char* reply;
        bool taken;
    } cases[] = {
        {REQ_READ_EVENT, "!0165535", true},
        {REQ_READ_EVENT, "!0165536", false},
        {REQ_READ_EVENT, "!0170000", false},
        {REQ_READ_EVENT_KR2085, "!014294967296", false},
        {REQ_READ_EVENT_KR2027, "!0199999999999999999999", false},
        {REQ_READ_AI, ">+3.4E38", true},
        {REQ_READ_AI, ">+1E39", false},
        {REQ_READ_AI, ">1e999", false},
        {REQ_READ_AI, ">1234567890123456789012345678901234567890.000", false},
        {REQ_READ_COUNTER, ">-1E39", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The pattern in data shows whether a refused reply wrote anything through the request's
        // pointer.
        DWORD data = 0xA5A5A5A5;
        const ScanRequest request{c.kind, 1, 1, 0, 0, FALSE, &data};
        char reply[64];
        std::strcpy(reply, c.reply);
        EXPECT_EQ(DecodeScanReply(request, reply), c.taken);
        if (!c.taken) {
            EXPECT_EQ(data, 0xA5A5A5A5u) << "nothing stored";
        }
    }
}

} // namespace
