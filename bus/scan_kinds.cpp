#include "bus/scan_kinds.h"

#include "host/library.h"
#include "host/numtext.h"
#include "host/utility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

template <typename T> T* dataOf(const ScanRequest& r) {
    return static_cast<T*>(r.data);
}

float floatData(const ScanRequest& r) {
    return r.data ? *dataOf<float>(r) : 0.0f;
}
BYTE byteData(const ScanRequest& r, int index = 0) {
    return r.data ? dataOf<BYTE>(r)[index] : 0;
}
WORD wordData(const ScanRequest& r) {
    return r.data ? *dataOf<WORD>(r) : 0;
}

// Keeps the two low bits of the data byte, and stores them back.
BYTE reducedByte(const ScanRequest& r) {
    BYTE value = byteData(r) & 3;
    if (r.data)
        *dataOf<BYTE>(r) = value;
    return value;
}

// `count` upper-case hex digits from `position` on.
bool hexDigitsAt(const char* reply, size_t position, size_t count) {
    return std::strlen(reply) >= position + count &&
           std::all_of(reply + position, reply + position + count, IsHexDigit);
}

// Out-of-range values make texts too long for a command: nothing is sent.
ComResult written(int length) {
    return length > 0 && length <= MAX_COMMAND_TEXT ? COMRES_OK : COMRES_FAILED;
}

// A value that is no number cannot be sent.
bool sendable(const ScanRequest& r) {
    return std::isfinite(floatData(r));
}

// The value as a command carries it, to three decimals: one that reads as
// zero there goes as a zero without sign (a -0.0 or -0.0004 would be
// "-00.000", which a module may refuse).
double sentValue(const ScanRequest& r) {
    const double value = floatData(r);
    return std::fabs(value) < 0.0005 ? 0.0 : value;
}

// ---- commands of the kinds with rules of their own ----

ComResult readAi(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    // A module read as a whole (channel -1) takes no channel digit.
    if (r.channel < 0)
        return written(std::snprintf(command, sizeof command, "#%02X", r.address));
    return written(std::snprintf(command, sizeof command, "#%02X%X", r.address, r.channel));
}

ComResult writeAo(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    if (!sendable(r))
        return COMRES_FAILED;
    const double value = sentValue(r);
    if (r.channel == -1)
        return written(std::snprintf(command, sizeof command, "#%02X%06.3f", r.address, value));
    const BrandProfile& brand = ThisBrand();
    return written(std::snprintf(command, sizeof command, brand.analogOutCommand, r.address,
                                 brand.analogOutFirstChannel + r.channel, value));
}

ComResult readCounter(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    return written(
        std::snprintf(command, sizeof command, ThisBrand().counterCommand, r.address, r.channel));
}

ComResult writeAoChannel(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    const char* form = ThisBrand().channelOutCommand;
    if (!sendable(r) || !form || r.channel < 0)
        return COMRES_FAILED;
    return written(
        std::snprintf(command, sizeof command, form, r.address, '0' + r.channel, sentValue(r)));
}

// An analog output card's channel, by its digit; the value's sign once, also
// for a negative one ("+05.000", "-05.000").
ComResult writeSlotAo(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    if (!sendable(r) || r.channel < 0 || r.channel > 9)
        return COMRES_FAILED;
    return written(std::snprintf(command, sizeof command, "#%02XS%01XC%c%+07.3f", r.address, r.slot,
                                 '0' + r.channel, sentValue(r)));
}

ComResult fromText(const ScanKindRow& row, const ScanRequest& r, const KeptHalf& kept,
                   char (&command)[SCAN_COMMAND_SIZE]) {
    const size_t n = sizeof command;
    const int a = r.address;
    switch (row.values) {
    case CommandValues::None:
        return written(std::snprintf(command, n, row.text, a));
    case CommandValues::Byte:
        return written(std::snprintf(command, n, row.text, a, byteData(r)));
    case CommandValues::LowBits:
        return written(std::snprintf(command, n, row.text, a, reducedByte(r)));
    case CommandValues::Word:
        return written(std::snprintf(command, n, row.text, a, wordData(r)));
    case CommandValues::Bytes3:
        return written(
            std::snprintf(command, n, row.text, a, byteData(r, 0), byteData(r, 1), byteData(r, 2)));
    case CommandValues::Float:
        if (!sendable(r))
            return COMRES_FAILED;
        return written(std::snprintf(command, n, row.text, a, sentValue(r)));
    case CommandValues::SlotByte:
        return written(std::snprintf(command, n, row.text, a, r.slot, byteData(r)));
    case CommandValues::Slot:
        return written(std::snprintf(command, n, row.text, a, r.slot));
    case CommandValues::SlotChannel:
        if (r.channel < 0)
            return COMRES_FAILED;
        return written(std::snprintf(command, n, row.text, a, r.slot, r.channel));
    case CommandValues::SlotKeptWord:
    case CommandValues::SlotWordKept:
        if (kept[0] == '\0')
            return COMRES_FAILED;
        if (row.values == CommandValues::SlotKeptWord)
            return written(
                std::snprintf(command, n, row.text, a, r.slot, kept.data(), wordData(r)));
        return written(std::snprintf(command, n, row.text, a, r.slot, wordData(r), kept.data()));
    }
    return COMRES_FAILED;
}

char channelOutReply() {
    return ThisBrand().channelOutReply;
}

// ---- decoding: each kind reads fixed positions. A reply whose characters
// there are not of the kind's form (too short, a hex field with another
// character than an upper-case hex digit, a value that is no number) is a
// wrong reply: never read as a value, where a stray character would count 0.

BYTE hexByteAt(const char* reply, int position) {
    return static_cast<BYTE>(ParseHexByte(reply + position));
}

template <typename T> bool store(const ScanRequest& r, T value) {
    if (r.data)
        *dataOf<T>(r) = value;
    return true;
}

// A value from position 1 on: the channel's, or the first of all channels'
// values one after the other, each with its sign.
bool valueAt1(const ScanRequest& r, char* reply) {
    const char* end = ValueTextEnd(reply + 1);
    while (end && (*end == '+' || *end == '-'))
        end = ValueTextEnd(end);
    if (!end || *end != '\0')
        return false;
    // A number beyond a float's range is no value of a module's.
    const float value = static_cast<float>(ParseValue(reply + 1));
    return std::isfinite(value) && store(r, value);
}

template <int Position> bool byteAt(const ScanRequest& r, char* reply) {
    return hexDigitsAt(reply, Position, 2) && store(r, hexByteAt(reply, Position));
}

// The high byte from positions 1 and 2, the low byte from 3 and 4.
bool wordAt1(const ScanRequest& r, char* reply) {
    return hexDigitsAt(reply, 1, 4) &&
           store(r, static_cast<WORD>(hexByteAt(reply, 1) << 8 | hexByteAt(reply, 3)));
}

// Byte 0 from positions 6 and 7, byte 1 from 4 and 5.
bool dioBytes(const ScanRequest& r, char* reply) {
    if (!hexDigitsAt(reply, 4, 4))
        return false;
    if (r.data) {
        dataOf<BYTE>(r)[0] = hexByteAt(reply, 6);
        dataOf<BYTE>(r)[1] = hexByteAt(reply, 4);
    }
    return true;
}

// A count in decimal digits from position 3 to the end, as a WORD holds it:
// a larger one is no count of this kind, never one taken modulo 65536.
bool eventCount(const ScanRequest& r, char* reply) {
    const char* count = reply + std::min<size_t>(3, std::strlen(reply));
    if (*count == '\0')
        return false;
    unsigned value = 0;
    for (const char* c = count; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > 0xFFFF)
            return false;
    }
    return store(r, static_cast<WORD>(value));
}

// A hexadecimal count (of which the first eight digits are read), or under
// the default Brand a decimal value.
bool counterValue(const ScanRequest& r, char* reply) {
    if (!ThisBrand().counterReplyHex)
        return valueAt1(r, reply);
    const size_t digits = std::min<size_t>(std::strlen(reply), 9);
    return digits > 1 && hexDigitsAt(reply, 1, digits - 1) &&
           store(r, static_cast<float>(ParseHex(reply + 1)));
}

// Bits 0-7, 8-15, 16-23, 24-31 from the bytes at 3, 5, 7 and 9.
bool dwordAt3(const ScanRequest& r, char* reply) {
    return hexDigitsAt(reply, 3, 8) && store(r, static_cast<DWORD>(hexByteAt(reply, 3)) |
                                                    static_cast<DWORD>(hexByteAt(reply, 5)) << 8 |
                                                    static_cast<DWORD>(hexByteAt(reply, 7)) << 16 |
                                                    static_cast<DWORD>(hexByteAt(reply, 9)) << 24);
}

// A 32-channel input card's inputs 0 to 15: the high byte from positions 5
// and 6, the low byte from 7 and 8.
bool wordAt5(const ScanRequest& r, char* reply) {
    return hexDigitsAt(reply, 5, 4) &&
           store(r, static_cast<WORD>(hexByteAt(reply, 5) << 8 | hexByteAt(reply, 7)));
}

bool digitAt3(const ScanRequest& r, char* reply) {
    return hexDigitsAt(reply, 3, 1) && store(r, static_cast<BYTE>(HexDigitValue(reply[3])));
}

using V = CommandValues;

// One row per kind, in kind order; 20 is not used. A build has the kinds up
// to its lastScanKind: a kind of one build only (the 3K slot kinds 29 to 34)
// is a row here and that build's lastScanKind.
constexpr ScanKindRow kKinds[] = {
    {.kind = REQ_READ_AI, .format = readAi, .decode = valueAt1},
    {.kind = REQ_WRITE_AO, .format = writeAo},
    {.kind = REQ_READ_DI_AT3, .text = "$%02X6", .reply = '!', .decode = byteAt<3>},
    {.kind = REQ_WRITE_DO, .text = "#%02X00%02X", .values = V::Byte},
    {.kind = REQ_READ_DI_AT1, .text = "$%02X6", .reply = '!', .decode = byteAt<1>},
    {.kind = REQ_READ_DI16, .text = "$%02X6", .reply = '!', .decode = wordAt1},
    {.kind = REQ_READ_DIO, .text = "@%02XDI", .reply = '!', .decode = dioBytes},
    {.kind = REQ_READ_EVENT, .text = "@%02XRE", .reply = '!', .decode = eventCount},
    {.kind = REQ_READ_COUNTER, .format = readCounter, .decode = counterValue},
    {.kind = REQ_READ_DIO_AT4, .text = "@%02XDI", .reply = '!', .decode = byteAt<4>},
    {.kind = REQ_WRITE_DO_T16, .text = "#%02XT%04X", .values = V::Word},
    {.kind = REQ_READ_DI32, .text = "$%02X6", .reply = '!', .decode = dwordAt3},
    {.kind = REQ_WRITE_DO_T24, .text = "#%02XT%02X%02X%02X", .values = V::Bytes3},
    {.kind = REQ_READ_AO_DI, .text = "$%02XI", .reply = '!', .decode = digitAt3},
    {.kind = REQ_WRITE_EXCITATION, .text = "$%02X7%+07.3f", .values = V::Float, .reply = '!'},
    {.kind = REQ_WRITE_DO1X, .text = "@%02XDO1%1X", .values = V::LowBits, .reply = '!'},
    {.kind = REQ_WRITE_DO0X, .text = "@%02XDO0%1X", .values = V::LowBits, .reply = '!'},
    {.kind = REQ_READ_EVENT_KR2085, .text = "@%02XRE", .reply = '!', .decode = eventCount},
    {.kind = REQ_WRITE_AO_CH, .format = writeAoChannel, .replyOf = channelOutReply},
    {.kind = REQ_READ_EVENT_KR2027, .text = "@%02XRE", .reply = '!', .decode = eventCount},
    {.kind = REQ_READ_DI16_KR2049I, .text = "$%02X6", .reply = '!', .decode = wordAt1},
    {.kind = REQ_WRITE_DO_AT16_KR2076O, .text = "@%02X%04X", .values = V::Word},
    {.kind = REQ_WRITE_DO_AT16, .text = "@%02X%04X", .values = V::Word},
    {.kind = REQ_WRITE_DO4, .text = "@%02X%1X", .values = V::Byte},
    {.kind = REQ_READ_DIO_AT3, .text = "@%02XDI", .reply = '!', .decode = byteAt<3>},
    {.kind = REQ_WRITE_SLOT_DO, .text = "#%02XS%01X00%02X", .values = V::SlotByte},
    {.kind = REQ_WRITE_SLOT_DO16,
     .text = "@%02XS%01X%s%04X",
     .values = V::SlotKeptWord,
     .keptFrom = 1},
    {.kind = REQ_WRITE_SLOT_DO16_HI,
     .text = "@%02XS%01X%04X%s",
     .values = V::SlotWordKept,
     .keptFrom = 5},
    {.kind = REQ_READ_SLOT_DI16, .text = "@%02XS%01X", .values = V::Slot, .decode = wordAt5},
    {.kind = REQ_READ_SLOT_DI16_HI, .text = "@%02XS%01X", .values = V::Slot, .decode = wordAt1},
    {.kind = REQ_READ_SLOT_DI8, .text = "@%02XS%01X", .values = V::Slot, .decode = byteAt<1>},
    {.kind = REQ_READ_SLOT_AI,
     .text = "#%02XS%01XC%X",
     .values = V::SlotChannel,
     .decode = valueAt1},
    {.kind = REQ_WRITE_SLOT_AO, .format = writeSlotAo},
};

// Each row has one command form, a kept half only where its command carries
// one, and the rows ascend.
constexpr bool WellFormed() {
    int last = 0;
    for (const ScanKindRow& row : kKinds) {
        const bool carriesKept = row.values == V::SlotKeptWord || row.values == V::SlotWordKept;
        if (row.kind <= last || (row.text == nullptr) == (row.format == nullptr) ||
            carriesKept != (row.keptFrom > 0))
            return false;
        last = row.kind;
    }
    return true;
}
static_assert(WellFormed());

} // namespace

const ScanKindRow* FindScanKind(int kind) {
    if (kind < 1 || kind > ThisBuild().lastScanKind)
        return nullptr;
    auto found = std::ranges::find(kKinds, kind, &ScanKindRow::kind);
    return found != std::end(kKinds) ? found : nullptr;
}

bool ReadsBackFirst(const ScanRequest& r) {
    const ScanKindRow* row = FindScanKind(r.kind);
    return row && row->keptFrom > 0;
}

void FormatReadBack(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    std::snprintf(command, sizeof command, "@%02XS%01X", r.address, r.slot);
}

bool KeepReadBack(const ScanRequest& r, const char* reply, KeptHalf& kept) {
    const ScanKindRow* row = FindScanKind(r.kind);
    if (!row || row->keptFrom == 0 || reply[0] != '>' || !hexDigitsAt(reply, 1, 8))
        return false;
    std::memcpy(kept.data(), reply + row->keptFrom, 4);
    kept[4] = '\0';
    return true;
}

ComResult FormatScanCommand(const ScanRequest& r, const KeptHalf& kept,
                            char (&command)[SCAN_COMMAND_SIZE]) {
    command[0] = '\0';
    const ScanKindRow* row = FindScanKind(r.kind);
    if (!row)
        return COMRES_FAILED;
    ComResult result = row->format ? row->format(r, command) : fromText(*row, r, kept, command);
    if (result != COMRES_OK)
        command[0] = '\0';
    return result;
}

char ExpectedReply(const ScanRequest& r) {
    const ScanKindRow* row = FindScanKind(r.kind);
    if (!row)
        return '>';
    return row->replyOf ? row->replyOf() : row->reply;
}

bool DecodeScanReply(const ScanRequest& r, char* reply) {
    const ScanKindRow* row = FindScanKind(r.kind);
    return row && row->decode ? row->decode(r, reply) : true;
}
