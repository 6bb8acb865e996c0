// The modules placed as several worksheet modules: the analog input of
// selectable range with two digital outputs, a digital input and an event
// counter.
#include "modsim/series.h"

namespace modsim {
namespace {

// "%AANNTTCCFF": new address, input range (08 to 0D), baud code and data
// format; the reply comes from the old address.
Reply Configure(SimModule& m, std::string_view rest) {
    const auto address = HexAt(rest, 0, 2);
    const auto type = HexAt(rest, 2, 2);
    const auto format = HexAt(rest, 6, 2);
    if (rest.size() != 8 || !address || !type || *type < 0x08 || *type > 0x0D ||
        !HexAt(rest, 4, 2) || !format)
        return Refuse(m);
    Reply reply = Ack(m);
    m.configReply = std::string(rest.substr(2));
    m.checksum = (*format & 0x40) != 0;
    m.address = static_cast<int>(*address);
    return reply;
}

std::vector<CommandRule> AnalogIoRules() {
    return {
        {'%', "", Configure},
        // "@AACE" clears the event counter.
        {'@', "CE",
         [](SimModule& m, std::string_view) {
             m.eventCount = 0;
             return Ack(m);
         },
         true},
        // "@AADO0N": the two outputs.
        {'@', "DO0",
         [](SimModule& m, std::string_view rest) -> Reply {
             const auto value = rest.size() == 1 ? HexValue(rest) : std::nullopt;
             if (!value || *value > 3)
                 return Refuse(m);
             m.digitalOut = *value;
             m.lastWrite = "DO0" + std::string(rest);
             return Ack(m);
         }},
    };
}

} // namespace

std::vector<SeriesTable> MasterSlaveSeries() {
    return {{"x027",
             "analog: 1 input of selectable range, 2 outputs, 1 input, event counter",
             {{{1, 2, 3, 5}, 27}},
             AnalogIoRules(),
             {}}};
}

} // namespace modsim
