// The 8-channel analog input modules (voltage, thermocouple and universal
// inputs): their configuration commands, besides the channel reads that every
// module answers.
#include "modsim/modsim.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace modsim {
namespace {

using Reply = std::optional<std::string>;

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Two hexadecimal digits at `at`, or -1.
int HexByte(std::string_view text, size_t at) {
    if (text.size() < at + 2)
        return -1;
    char digits[3] = {text[at], text[at + 1], 0};
    char* end = nullptr;
    long value = std::strtol(digits, &end, 16);
    return *end == '\0' ? static_cast<int>(value) : -1;
}

Reply Ack(SimModule& m) {
    return "!" + m.Addr();
}

// "%AANNTTCCFF": new address, type, baud code and data format; the reply
// comes from the old address.
Reply Configure(SimModule& m, std::string_view rest) {
    const int address = HexByte(rest, 0);
    if (rest.size() != 8 || address < 0 || HexByte(rest, 2) < 0 || HexByte(rest, 4) < 0 ||
        HexByte(rest, 6) < 0)
        return "?" + m.Addr();
    Reply reply = Ack(m);
    m.configReply = std::string(rest.substr(2));
    m.checksum = (HexByte(rest, 6) & 0x40) != 0;
    m.address = address;
    return reply;
}

// The channel enable mask: "$AA6" reads it, "$AA5MM" writes it.
std::vector<CommandRule> EnableRules() {
    return {
        {'$', "6",
         [](SimModule& m, std::string_view) {
             return Reply("!" + m.Addr() + Hex2(m.channelEnable));
         },
         true},
        {'$', "5",
         [](SimModule& m, std::string_view rest) {
             const int mask = HexByte(rest, 0);
             if (rest.size() != 2 || mask < 0)
                 return Reply("?" + m.Addr());
             m.channelEnable = static_cast<uint8_t>(mask);
             return Ack(m);
         }},
    };
}

// Per-channel types: "$AA8Cn" reads "!AACnRtt", "$AA7CnRtt" writes.
std::vector<CommandRule> ChannelTypeRules() {
    return {
        {'$', "8C",
         [](SimModule& m, std::string_view rest) {
             const int channel = rest.size() == 1 ? HexByte(std::string("0") + rest[0], 0) : -1;
             if (channel < 0 || channel >= m.channels)
                 return Reply("?" + m.Addr());
             return Reply("!" + m.Addr() + "C" + rest[0] + "R" +
                          Hex2(static_cast<unsigned>(m.channelType[channel])));
         }},
        {'$', "7C",
         [](SimModule& m, std::string_view rest) {
             const int channel = rest.size() == 4 ? HexByte(std::string("0") + rest[0], 0) : -1;
             const int type = HexByte(rest, 2);
             if (channel < 0 || channel >= m.channels || rest[1] != 'R' || type < 0)
                 return Reply("?" + m.Addr());
             m.channelType[channel] = type;
             return Ack(m);
         }},
    };
}

void AddRules(std::initializer_list<int> series, std::vector<CommandRule> extra) {
    for (int model : series) {
        std::vector<CommandRule> rules = {{'%', "", Configure}};
        rules.insert(rules.end(), extra.begin(), extra.end());
        AddModelCommands(model, std::move(rules));
    }
}

} // namespace

void AddAnalogInputCommands() {
    static std::once_flag once;
    std::call_once(once, [] {
        AddRules({2019, 1019, 5019, 3019}, EnableRules());
        AddRules({2054, 1054, 5054, 3054}, {});
        AddRules({2007, 1007, 5007, 3007}, ChannelTypeRules());
    });
}

} // namespace modsim
