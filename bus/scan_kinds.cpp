#include "bus/scan_kinds.h"

#include "bus/transact.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/numtext.h"
#include "host/utility.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

BOOL Kr2085ScanActive = FALSE;
int Kr2085ReadMode = 0;

namespace {

std::map<int, ScanKindHandlers>& addedKinds() {
    static std::map<int, ScanKindHandlers> kinds;
    return kinds;
}

BYTE hexByteAt(const char* reply, int position) {
    return static_cast<BYTE>(ParseHexByte(reply + position));
}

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

// The output half that a 16-bit slot write keeps: reply characters 1 to 4 of
// the card's read-back.
ComResult readBack(const ScanRequest& r, char (&kept)[5]) {
    char buffer[SCAN_COMMAND_SIZE];
    std::snprintf(buffer, sizeof buffer, "@%02XS%01X", r.address, r.slot);
    ComResult result = TransactCom(r.com, buffer, sizeof buffer, r.checksum, 80);
    if (result != COMRES_OK)
        return result;
    if (std::strlen(buffer) < 5)
        return COMRES_FAILED;
    std::memcpy(kept, buffer + 1, 4);
    kept[4] = '\0';
    return COMRES_OK;
}

bool isFloatKind(int kind) {
    return kind == REQ_WRITE_AO || kind == REQ_WRITE_EXCITATION || kind == REQ_WRITE_AO_CH;
}

} // namespace

void AddScanKind(int kind, const ScanKindHandlers& handlers) {
    addedKinds()[kind] = handlers;
}

int LastScanKind() {
    int last = ThisBuild().lastScanKind;
    if (!addedKinds().empty())
        last = std::max(last, addedKinds().rbegin()->first);
    return last;
}

ComResult FormatScanCommand(const ScanRequest& r, char (&command)[SCAN_COMMAND_SIZE]) {
    command[0] = '\0';
    if (r.kind < 1 || r.kind > LastScanKind())
        return COMRES_FAILED;
    if (auto added = addedKinds().find(r.kind); added != addedKinds().end())
        return added->second.format(r, command);
    // A value that is no number cannot be sent.
    if (isFloatKind(r.kind) && !std::isfinite(floatData(r)))
        return COMRES_FAILED;
    const int a = r.address;
    const int c = r.channel;
    const size_t n = sizeof command;
    int length = -1;
    switch (r.kind) {
    case REQ_READ_AI:
        if (c < 0 || (Kr2085ScanActive && (Kr2085ReadMode == 1 || Kr2085ReadMode == 2)))
            length = std::snprintf(command, n, "#%02X", a);
        else
            length = std::snprintf(command, n, "#%02X%X", a, c);
        break;
    case REQ_WRITE_AO: {
        double v = floatData(r);
        if (c == -1)
            length = std::snprintf(command, n, "#%02X%06.3f", a, v);
        else if (Brand == BRAND_XX03)
            length = std::snprintf(command, n, "#%02X%c%+07.3f", a, '0' + c, v);
        else if (Brand == BRAND_QARL)
            length = std::snprintf(command, n, "#%02X%c%06.3f", a, '0' + c, v);
        else
            length = std::snprintf(command, n, "#%02X%c%+07.3f", a, 'A' + c, v);
        break;
    }
    case REQ_READ_DI_AT3:
    case REQ_READ_DI_AT1:
    case REQ_READ_DI16:
    case REQ_READ_DI32:
    case REQ_READ_DI16_KR2049I:
        length = std::snprintf(command, n, "$%02X6", a);
        break;
    case REQ_WRITE_DO:
        length = std::snprintf(command, n, "#%02X00%02X", a, byteData(r));
        break;
    case REQ_READ_DIO:
    case REQ_READ_DIO_AT4:
    case REQ_READ_DIO_AT3:
        length = std::snprintf(command, n, "@%02XDI", a);
        break;
    case REQ_READ_EVENT:
    case REQ_READ_EVENT_KR2085:
    case REQ_READ_EVENT_KR2027:
        length = std::snprintf(command, n, "@%02XRE", a);
        break;
    case REQ_READ_COUNTER:
        length = Brand == BRAND_DEFAULT ? std::snprintf(command, n, "#%02X%1XD", a, c)
                                        : std::snprintf(command, n, "#%02X%1X", a, c);
        break;
    case REQ_WRITE_DO_T16:
        length = std::snprintf(command, n, "#%02XT%04X", a, wordData(r));
        break;
    case REQ_WRITE_DO_T24:
        length = std::snprintf(command, n, "#%02XT%02X%02X%02X", a, byteData(r, 0), byteData(r, 1),
                               byteData(r, 2));
        break;
    case REQ_READ_AO_DI:
        length = std::snprintf(command, n, "$%02XI", a);
        break;
    case REQ_WRITE_EXCITATION:
        length = std::snprintf(command, n, "$%02X7%+07.3f", a, static_cast<double>(floatData(r)));
        break;
    case REQ_WRITE_DO1X:
        length = std::snprintf(command, n, "@%02XDO1%1X", a, reducedByte(r));
        break;
    case REQ_WRITE_DO0X:
        length = std::snprintf(command, n, "@%02XDO0%1X", a, reducedByte(r));
        break;
    case REQ_WRITE_AO_CH:
        if (c < 0)
            break;
        if (Brand == BRAND_XX01)
            length = std::snprintf(command, n, "#%02XC%c%+07.3f", a, '0' + c,
                                   static_cast<double>(floatData(r)));
        else if (Brand == BRAND_QARL)
            length = std::snprintf(command, n, "#%02X%c%+07.3f", a, '0' + c,
                                   static_cast<double>(floatData(r)));
        break;
    case REQ_WRITE_DO_AT16_KR2076O:
    case REQ_WRITE_DO_AT16:
        length = std::snprintf(command, n, "@%02X%04X", a, wordData(r));
        break;
    case REQ_WRITE_DO4:
        length = std::snprintf(command, n, "@%02X%1X", a, byteData(r));
        break;
    case REQ_WRITE_SLOT_DO:
        length = std::snprintf(command, n, "#%02XS%01X00%02X", a, r.slot, byteData(r));
        break;
    case REQ_WRITE_SLOT_DO16: {
        char kept[5];
        if (ComResult result = readBack(r, kept); result != COMRES_OK)
            return result;
        length = std::snprintf(command, n, "@%02XS%01X%s%04X", a, r.slot, kept, wordData(r));
        break;
    }
    default:
        break;
    }
    // Out-of-range values make texts too long for a command: nothing is sent.
    if (length <= 0 || length > MAX_COMMAND_TEXT) {
        command[0] = '\0';
        return COMRES_FAILED;
    }
    return COMRES_OK;
}

char ExpectedReply(const ScanRequest& r) {
    if (auto added = addedKinds().find(r.kind); added != addedKinds().end())
        return added->second.expected(r);
    switch (r.kind) {
    case REQ_READ_DI_AT3:
    case REQ_READ_DI_AT1:
    case REQ_READ_DI16:
    case REQ_READ_DIO:
    case REQ_READ_EVENT:
    case REQ_READ_DIO_AT4:
    case REQ_READ_DI32:
    case REQ_READ_AO_DI:
    case REQ_WRITE_EXCITATION:
    case REQ_WRITE_DO1X:
    case REQ_WRITE_DO0X:
    case REQ_READ_EVENT_KR2085:
    case REQ_READ_EVENT_KR2027:
    case REQ_READ_DI16_KR2049I:
    case REQ_READ_DIO_AT3:
        return '!';
    case REQ_WRITE_AO_CH:
        return Brand == BRAND_XX01 ? '!' : '>';
    default:
        return '>';
    }
}

bool DecodeScanReply(const ScanRequest& r, char* reply) {
    if (auto added = addedKinds().find(r.kind); added != addedKinds().end())
        return added->second.decode(r, reply);
    // Each kind reads fixed positions: a shorter reply is a wrong one.
    const size_t length = std::strlen(reply);
    auto needs = [&](size_t minimum) { return length >= minimum; };
    switch (r.kind) {
    case REQ_READ_AI:
        if (!needs(2))
            return false;
        if (r.data)
            *dataOf<float>(r) = static_cast<float>(ParseValue(reply + 1));
        return true;
    case REQ_READ_DI_AT3:
    case REQ_READ_DIO_AT3:
        if (!needs(5))
            return false;
        if (r.data)
            *dataOf<BYTE>(r) = hexByteAt(reply, 3);
        return true;
    case REQ_READ_DI_AT1:
        if (!needs(3))
            return false;
        if (r.data)
            *dataOf<BYTE>(r) = hexByteAt(reply, 1);
        return true;
    case REQ_READ_DI16:
    case REQ_READ_DI16_KR2049I:
        if (!needs(5))
            return false;
        if (r.data)
            *dataOf<WORD>(r) = static_cast<WORD>(hexByteAt(reply, 1) << 8 | hexByteAt(reply, 3));
        return true;
    case REQ_READ_DIO:
        if (!needs(8))
            return false;
        if (r.data) {
            dataOf<BYTE>(r)[0] = hexByteAt(reply, 6);
            dataOf<BYTE>(r)[1] = hexByteAt(reply, 4);
        }
        return true;
    case REQ_READ_EVENT:
    case REQ_READ_EVENT_KR2085:
    case REQ_READ_EVENT_KR2027:
        if (!needs(4))
            return false;
        if (r.data)
            *dataOf<WORD>(r) = static_cast<WORD>(std::atoi(reply + 3));
        return true;
    case REQ_READ_COUNTER:
        if (!needs(2))
            return false;
        if (r.data)
            *dataOf<float>(r) = Brand == BRAND_DEFAULT ? static_cast<float>(ParseValue(reply + 1))
                                                       : static_cast<float>(ParseHex(reply + 1));
        return true;
    case REQ_READ_DIO_AT4:
        if (!needs(6))
            return false;
        if (r.data)
            *dataOf<BYTE>(r) = hexByteAt(reply, 4);
        return true;
    case REQ_READ_DI32:
        if (!needs(11))
            return false;
        if (r.data)
            *dataOf<DWORD>(r) = static_cast<DWORD>(hexByteAt(reply, 3)) |
                                static_cast<DWORD>(hexByteAt(reply, 5)) << 8 |
                                static_cast<DWORD>(hexByteAt(reply, 7)) << 16 |
                                static_cast<DWORD>(hexByteAt(reply, 9)) << 24;
        return true;
    case REQ_READ_AO_DI:
        if (!needs(4))
            return false;
        if (r.data)
            *dataOf<BYTE>(r) = static_cast<BYTE>(HexDigitValue(reply[3]));
        return true;
    default:
        return true; // writes: the reply only confirms
    }
}
