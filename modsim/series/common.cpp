// The commands every simulated module answers, whatever its series: probe,
// name, and the reads of the scheduler's request kinds; writes are
// acknowledged and remembered. A series' own rules come first.
#include "modsim/series.h"

#include <cstdio>

namespace modsim {
namespace {

// A write the module takes as it comes and remembers: "!AA" or ">".
CommandRule Remembered(char lead, std::string prefix, bool ack) {
    // The prefix is copied into the lambda so it can rebuild the whole write. With ack set the
    // reply is "!AA", otherwise a bare ">".
    return {lead, prefix, [prefix, ack](SimModule& m, std::string_view rest) {
                m.lastWrite = prefix + std::string(rest);
                return ack ? Ack(m) : Reply(">");
            }};
}

} // namespace

Reply ConfigureModule(SimModule& m, std::string_view rest,
                      const std::function<bool(uint32_t type)>& accepts) {
    // The fields sit at fixed offsets: address 0-1, type 2-3, baud 4-5 (checked only for being
    // hex) and format 6-7. For example, "01400600" gives address 1, type 0x40 and format 0x00.
    const auto address = HexAt(rest, 0, 2);
    const auto type = HexAt(rest, 2, 2);
    const auto format = HexAt(rest, 6, 2);
    if (rest.size() != 8 || !address || !type || (accepts && !accepts(*type)) ||
        !HexAt(rest, 4, 2) || !format)
        return Refuse(m);
    // The acknowledgement is built before the address changes, so the reply carries the old
    // address.
    Reply reply = Ack(m);
    // Keeps "TTCCFF" as the answer that "$AA2" returns.
    m.configReply = std::string(rest.substr(2));
    // Bit 6 of the format turns checksums on. For example, a format of 0x40 sets it, while 0x00
    // clears it.
    m.checksum = (*format & 0x40) != 0;
    m.address = static_cast<int>(*address);
    return reply;
}

const std::vector<CommandRule>& CommonRules() {
    static const std::vector<CommandRule> rules = {
        {'$', "2",
         [](SimModule& m, std::string_view) { return Reply("!" + m.Addr() + m.configReply); },
         true},
        {'$', "M",
         [](SimModule& m, std::string_view) {
             return Reply("!" + m.Addr() + std::to_string(m.model));
         },
         true},
        {'$', "6",
         [](SimModule& m, std::string_view) {
             const uint32_t d = m.digitalIn;
             // Each layout puts the input lines at a different place in the reply. At3, and any
             // value not listed, falls through to the return after the switch.
             switch (m.di6) {
             case Di6Layout::At1:
                 return Reply("!" + Hex(d) + "0000");
             case Di6Layout::Word16:
                 return Reply("!" + Hex(d >> 8) + Hex(d) + "00");
             case Di6Layout::Dword32:
                 return Reply("!00" + Hex(d) + Hex(d >> 8) + Hex(d >> 16) + Hex(d >> 24));
             case Di6Layout::At3:
                 break;
             }
             return Reply("!00" + Hex(d) + "00");
         },
         true},
        {'$', "I",
         [](SimModule& m, std::string_view) { return Reply("!" + m.Addr() + Hex(m.digitalIn, 1)); },
         true},
        Remembered('$', "7", true),
        {'@', "DI",
         [](SimModule& m, std::string_view) {
             return Reply("!" + m.Addr() + m.alarmMode + Hex(m.digitalOut) + Hex(m.digitalIn));
         },
         true},
        {'@', "RE",
         [](SimModule& m, std::string_view) {
             char count[16];
             // The count is zero-padded to at least five digits, so 42 becomes "00042".
             std::snprintf(count, sizeof count, "%05d", m.eventCount);
             return Reply("!" + m.Addr() + count);
         },
         true},
        Remembered('@', "DO", true),
        Remembered('@', "", false),
        {'#', "",
         [](SimModule& m, std::string_view rest) {
             if (rest.empty()) {
                 // "#AA" alone reads every channel in turn into one reply.
                 std::string all = ">";
                 for (int c = 0; c < m.channels; ++c)
                     all += Value7(m.ReadChannel(c));
                 return Reply(all);
             }
             if (rest.size() == 1 && HexDigit(rest[0]) >= 0)
                 return Reply(">" + Value7(m.ReadChannel(HexDigit(rest[0]))));
             // Anything other than a single hex digit counts as a write: it is remembered and
             // answered with ">".
             m.lastWrite = std::string(rest);
             return Reply(">");
         }},
        {'%', "", [](SimModule& m, std::string_view) { return Ack(m); }},
    };
    return rules;
}

} // namespace modsim
