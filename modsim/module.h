// What a simulated module is and keeps, and the helpers its command rules
// answer with. The series files (modsim/series/) see the simulator only
// through this header and series.h.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modsim {

// Where a simulated module takes its analog values from.
struct ValueSource {
    enum class Kind { Constant, Ramp };
    Kind kind = Kind::Constant;
    double value = 0.0;           // the constant, or the ramp's next value
    double step = 0.0;            // ramp: added per read
    double low = 0.0, high = 0.0; // ramp: wraps from above high back to low
    static ValueSource Constant(double v) { return {Kind::Constant, v, 0, 0, 0}; }
    static ValueSource Ramp(double from, double step, double low, double high) {
        return {Kind::Ramp, from, step, low, high};
    }
    double Next();
};

// A value that tells module and channel apart: the address as the whole
// number, the channel in hundredths (module 0x12, channel 3: 18.03).
double DistinctValue(int address, int channel);

// How "$AA6" answers: where the input bits stand in the reply.
enum class Di6Layout {
    At3,     // "!" "00" <inputs> "00"
    At1,     // "!" <inputs> "0000"
    Word16,  // "!" <inputs 15..8> <inputs 7..0> "00"
    Dword32, // "!" "00" <inputs 7..0> <15..8> <23..16> <31..24>
};

// Input lines that change by themselves: pattern i holds for `stepMs` of
// module time from i x stepMs on, the list repeating. Empty: the lines stay
// as digitalIn says.
struct LineSchedule {
    std::vector<uint32_t> patterns;
    double stepMs = 1000.0;
    // How often `line` went from 0 to 1 after module time `fromMs`, up to
    // and at `toMs`: the pulses a counter at that line sees.
    uint64_t RisingEdges(int line, double fromMs, double toMs) const;
};

// A module's own watchdog as its set-up commands leave it. While it is on,
// the host's keep-alive "~**" must come within timeMs of the last one (or of
// the set-up); else the outputs take the safe value once, and the module
// reports itself tripped until "~AA1" or a new set-up.
struct ModuleWatchdog {
    bool units53ms = false; // "$AAF" reports a time unit of 53 ms, else 100 ms
    bool on = false;
    double timeMs = 0.0;
    uint32_t safeValue = 0;
    double lastSignMs = 0.0; // module time of the last keep-alive or set-up
    bool counting = false;   // no trip since lastSignMs
    bool tripped = false;
    int trips = 0;

    // A set-up command switched it on or off at module time `nowMs`.
    void Switch(bool on, double timeMs, double nowMs);
    // True once when the time ran out by `nowMs` since the last sign: the
    // caller then sets the outputs safe.
    bool FallsDue(double nowMs);
};

// What a series keeps of a module beyond the common fields: one value of the
// series' own type, made fresh on first use (and when the module became
// another series). It is copied with the module.
class SeriesState {
  public:
    template <class T> T& Get() {
        if (T* held = std::any_cast<T>(&value_))
            return *held;
        return value_.emplace<T>();
    }

  private:
    std::any value_;
};

// A card in a slot of a controller: what it is, and its lines and values.
enum class CardKind {
    None,
    AnalogIn,
    AnalogOut,
    DigitalIn8,
    DigitalIn32,
    DigitalOut8,
    DigitalOut32
};
struct SimCard {
    CardKind kind = CardKind::None;
    std::string code = "00"; // the two characters the controller's type reply holds for the slot
    std::array<ValueSource, 8> analog{};      // analog input channels
    std::array<double, 8> analogOut{};        // analog output channels as last written
    std::array<std::string, 8> outputSetup{}; // analog outputs: range and slew rate as last set
    uint32_t digitalIn = 0;
    uint32_t digitalOut = 0;
    int typeCode = 8;             // analog inputs: "$AASnB" reads it, "$AASnATTFF" sets it
    uint8_t channelEnable = 0xFF; // analog inputs: "$AASn6" reads it, "$AASn5MM" sets it
    SeriesState state;            // what the card's table keeps besides
};

// A value an analog output took: written by the host, or its safe value
// taken when the watchdog tripped.
struct AnalogReceived {
    int channel;
    double value;
    bool safe;
};

struct SimModule {
    int address = 1;
    int model = 5017;
    // The table that plays the module where two play its number ("x689");
    // empty: the table that plays the number by default.
    std::string series;
    bool checksum = false;
    bool questionOnBadChecksum = false; // answer "?AA" instead of keeping silent
    int channels = 8;
    std::array<ValueSource, 16> analog{};
    uint32_t digitalIn = 0;  // input lines as the module reads them
    uint32_t digitalOut = 0; // output lines as last written (or set safe)
    LineSchedule inputSchedule;
    ModuleWatchdog watchdog;
    double clockMs = 0.0; // module time at the last tick
    char alarmMode = '0';
    Di6Layout di6 = Di6Layout::At3;
    int eventCount = 0;
    std::string configReply = "400600";         // after "!AA" in the reply to "$AA2"
    std::string lastWrite;                      // the last command text that set an output
    std::vector<AnalogReceived> analogReceived; // every value an analog output took, in order
    uint8_t channelEnable = 0xFF;               // analog inputs: "$AA6" / "$AA5MM"
    std::array<int, 16> channelType{};          // universal inputs: module type code per channel
    // A slot controller answers for the cards in its slots 0 to 7 ("S" and
    // the slot after its address) and tells their types ("$AAT", "$AAT1").
    bool controller = false;
    std::array<SimCard, 8> cards{};
    SeriesState state; // what the module's series keeps besides
    // Reads an analog channel, moving a ramp on.
    double ReadChannel(int channel) { return analog[channel & 15].Next(); }
    std::string Addr() const; // the address as two upper-case hex digits
    // Brings the module's clock and scheduled input lines to the module time
    // `nowMs`; what its series changes over time follows in the series' tick.
    void Tick(double nowMs);
    // The host's keep-alive "~**" reached the module.
    void KeepAlive(double nowMs);
};

// A reply text without checksum and CR, or none (the module keeps silent).
using Reply = std::optional<std::string>;

// A command handler: gets the command text after the address (and after the
// rule's prefix; checksum and CR removed) and answers the reply text.
using Handler = std::function<Reply(SimModule&, std::string_view rest)>;
// A card's handler: gets the controller, the card in the slot named, and the
// command text after the slot digit and the rule's prefix.
using CardHandler = std::function<Reply(SimModule&, SimCard&, std::string_view rest)>;

template <class H> struct RuleOf {
    char lead;          // '$', '#', '%', '@', '~'
    std::string prefix; // text after the address that the rule matches
    H handler;
    bool exact = false; // the rest must equal the prefix
};
using CommandRule = RuleOf<Handler>;
using CardRule = RuleOf<CardHandler>;

// The rule of `rules` for a command, when it matches with a longer prefix
// than `best`; the first of equal ones holds.
template <class Rule>
const Rule* LongestMatch(const std::vector<Rule>& rules, char lead, std::string_view body,
                         const Rule* best = nullptr) {
    for (const Rule& r : rules) {
        if (r.lead != lead)
            continue;
        const bool match = r.exact ? body == r.prefix : body.substr(0, r.prefix.size()) == r.prefix;
        if (match && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    }
    return best;
}

// "!AA", and "?AA" for a command the module refuses.
inline Reply Ack(const SimModule& m) {
    return "!" + m.Addr();
}
inline Reply Refuse(const SimModule& m) {
    return "?" + m.Addr();
}

// `value` as `digits` upper-case hexadecimal digits (the lowest ones).
std::string Hex(uint32_t value, int digits = 2);
// The value of a hexadecimal digit, or -1.
int HexDigit(char c);
// The value of a run of upper-case hexadecimal digits, as the command forms
// write them; nothing for an empty run, more than eight or any other character.
std::optional<uint32_t> HexValue(std::string_view digits);
// The value of the `digits` hexadecimal digits at `at` of `text`, as HexValue.
std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits);
// An analog value as a reply carries it: sign, two digits, three decimals.
std::string Value7(double value);

} // namespace modsim
