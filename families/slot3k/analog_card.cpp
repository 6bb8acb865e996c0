/*
 * Sets the analog card's default range and sends its configuration commands. Each command takes
 * the address and slot from the start context's standard view and formats an ASCII command into a
 * 40-byte buffer. It is then sent through tmpl::ProcessCommand, whose reply is read back from the
 * same buffer. Both setters query the card first and write only when the reply differs.
 */
#include "families/slot3k/analog_card.h"

#include "families/template/services.h"

namespace slot3k {

namespace {

constexpr int kProgrammingWaitMs = 7000;

struct CardAddress {
    int address, slot;
};
CardAddress AddressOf(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    return {s.Module_Address(), *s.Module_Slot};
}

int Command(const tmpl::StartContext& start, char (&buffer)[40], int waitMs) {
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, waitMs);
}

} // namespace

void SetDefaultRange(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<RangeSettings>(settings).Family.Range = kRanges[0].code;
}

// For example, address 1, slot 2 and code 10 with checksum on send "$01S2B", then "$01S2A0A40" if
// reply byte 3 is not 10.
int SetInputType(const tmpl::StartContext& start, int code) {
    const auto [address, slot] = AddressOf(start);
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02XS%01XB", address, slot);
    if (!Command(start, buffer, 0))
        return 0;
    if (tmpl::ReplyByteAt(buffer, 3) == code)
        return 1;
    tmpl::FormatCommand(buffer, "$%02XS%01XA%02X%02X", address, slot, code,
                        start.checksum ? 0x40 : 0);
    return Command(start, buffer, kProgrammingWaitMs);
}

// The query "$AASn6" returns early when reply byte 3 is 0xFF. With always set, the query is
// skipped and "$AASn5FF" is always sent.
int EnableAllChannels(const tmpl::StartContext& start, bool always) {
    const auto [address, slot] = AddressOf(start);
    char buffer[40];
    if (!always) {
        tmpl::FormatCommand(buffer, "$%02XS%01X6", address, slot);
        if (!Command(start, buffer, kProgrammingWaitMs))
            return 0;
        if (tmpl::ReplyByteAt(buffer, 3) == 0xFF)
            return 1;
    }
    tmpl::FormatCommand(buffer, "$%02XS%01X5FF", address, slot);
    return Command(start, buffer, kProgrammingWaitMs);
}

} // namespace slot3k
