// The library's single-byte texts (Windows-1252) as the stand-in host shows
// them on a UTF-8 terminal.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncoding, Windows1252BecomesUtf8) {
    struct Case {
        std::string ansi, utf8;
    } cases[] = {
        {"Module does not reply!\n\xB7 Connected ?",
         "Module does not reply!\n\xC2\xB7 Connected ?"},
        {"\xAF\xAF", "\xC2\xAF\xC2\xAF"},                       // the underline of the module test
        {"-200\xB0 C, 5 \xB5s", "-200\xC2\xB0 C, 5 \xC2\xB5s"}, // Latin-1 range
        {"\xFC\xDF\xFF", "\xC3\xBC\xC3\x9F\xC3\xBF"},
        {"\x80 \x85 \x99 \x9F", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2 \xC5\xB8"}, // 0x80..0x9F
        {"\x81\x8D\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // undefined: U+FFFD
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::Utf8FromAnsi(c.ansi), c.utf8) << c.ansi;
}

} // namespace
