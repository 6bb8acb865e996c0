/*
 * Turns the program's arguments into an Options value and builds the usage and help texts. Parse
 * walks the arguments once and places each --module at once, but only collects --card,
 * --digital-in, --silent and --comes-up, applying them after the walk so that they can name a
 * module placed later on the line. Each parser returns an empty string on success and otherwise
 * the message to show, so the first error stops the parse. Help adds the module types and cards
 * that the registry tables list.
 */
#include "modsim/cli.h"

#include "modsim/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace modsim::cli {
namespace {

// The longest time an option takes, in ms (an hour), and the fastest line.
constexpr int kLongestMs = 3600000;
// The upper bound accepted for --baud.
constexpr int kFastestBaud = 4000000;
// The largest value a module reads.
constexpr double kLargest = 1e9;

// The bound as a whole number, 1000000000, for the error messages.
std::string LargestText() {
    return std::to_string(static_cast<long long>(kLargest));
}

// Consecutive separators give an empty part ("1::5" gives "1", "", "5"), but a trailing separator
// adds none, and empty text gives no parts at all; callers check the count before indexing.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, separator))
        parts.push_back(part);
    return parts;
}

// A whole decimal number in [low, high].
bool Number(const std::string& text, int low, int high, int* out) {
    // strtol skips leading blanks and takes a sign, so " 5" and "+5" pass; an overflowing number
    // clamps to the long limit and then fails the range check.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// A number in [low, high], decimals allowed; no blanks, nothing after it.
bool Decimal(const std::string& text, double low, double high, double* out) {
    // The first-character check exists because strtod would skip leading blanks; the negated range
    // test also rejects "nan", which no comparison holds for.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value >= low && value <= high))
        return false;
    *out = value;
    return true;
}

// A C number without a sign (0x5A, 90), at most `high`.
bool Unsigned(const std::string& text, unsigned long high, unsigned long* out) {
    // Requiring a leading digit rejects the signs and blanks that strtoul would accept (it wraps
    // "-1"). Base 0 takes C prefixes, so "010" is 8 and "090" fails at the '9'.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE || value > high)
        return false;
    *out = value;
    return true;
}

// "COM:ADDRESS" at the start of an argument: COM 1 to 16, ADDRESS in hex.
bool Place(const std::vector<std::string>& parts, int* com, int* address) {
    // Callers must pass at least one part; the address text must be one or two characters before
    // HexValue sees it.
    const auto value = parts.size() >= 2 && !parts[1].empty() && parts[1].size() <= 2
                           ? HexValue(parts[1])
                           : std::nullopt;
    if (!Number(parts[0], 1, 16, com) || !value)
        return false;
    *address = static_cast<int>(*value);
    return true;
}

// The analog values an option sets: "ramp", "value=V". Empty when it set
// them, else what is wrong.
std::string ValueOption(const std::string& option, std::array<ValueSource, 16>* module,
                        std::array<ValueSource, 8>* card) {
    // The Ramp arguments are fixed; "ramp" gives every channel the same source.
    ValueSource source;
    double value = 0;
    // The second Decimal call, with an unbounded range, only tells the two errors apart:
    // "value=2e9" and "value=inf" are out of range, while "value=abc" is no number.
    if (option == "ramp")
        source = ValueSource::Ramp(0.0, 0.125, 0.0, 10.0);
    else if (option.rfind("value=", 0) != 0)
        return "unknown option " + option;
    else if (Decimal(option.substr(6), -kLargest, kLargest, &value))
        source = ValueSource::Constant(value);
    else if (Decimal(option.substr(6), -HUGE_VAL, HUGE_VAL, &value))
        return option + ": the value is out of range, -" + LargestText() + " to " + LargestText();
    else
        return option + ": the value is no number";
    // Every channel of the module (16) or of the card (8) gets the same source.
    if (module)
        module->fill(source);
    if (card)
        card->fill(source);
    return "";
}

// COM:ADDRESS:MODEL|controller[:checksum][:ramp|:value=V|:distinct][:wd53][:as=TYPE]
std::string ParseModule(const std::string& text, ModuleArg* out) {
    // Options after the model are read first, since as= must be known before FindSeries looks up
    // the model; a later ramp or value option replaces an earlier one.
    const std::vector<std::string> parts = Split(text, ':');
    SimModule& m = out->module;
    if (parts.size() < 3 || !Place(parts, &out->com, &m.address))
        return "--module " + text + ": COM is 1 to 16, ADDRESS two hex digits";
    bool distinct = false;
    // An unrecognised option reaches ValueOption, which names it in its error.
    for (size_t i = 3; i < parts.size(); ++i) {
        if (parts[i] == "checksum")
            m.checksum = true;
        else if (parts[i] == "distinct")
            distinct = true;
        else if (parts[i] == "wd53")
            m.watchdog.units53ms = true;
        else if (parts[i].rfind("as=", 0) == 0)
            m.series = parts[i].substr(3);
        else if (std::string wrong = ValueOption(parts[i], &m.analog, nullptr); !wrong.empty())
            return "--module " + text + ": " + wrong;
    }
    // Checksum and value options also apply to a controller; only as= is refused.
    if (parts[2] == "controller") {
        m.controller = true;
        m.model = 0;
        if (!m.series.empty())
            return "--module " + text + ": a controller is no module type to choose";
    } else if (!Number(parts[2], 0, 99999, &m.model) || !FindSeries(m.model, m.series)) {
        return "--module " + text + ": no module type " + (m.series.empty() ? "" : m.series + " ") +
               "has the model number " + parts[2] + " (modsim --help lists them)";
    }
    // The value must fit the reply's two integer digits.
    if (distinct) {
        // 0x63 is 99, the largest address with two decimal digits. distinct is applied after the
        // option loop, so it overrides any ramp or value, whatever their order.
        if (m.address > 0x63)
            return "--module " + text + ": distinct needs an address up to 63";
        for (int c = 0; c < 16; ++c)
            m.analog[c] = ValueSource::Constant(DistinctValue(m.address, c));
    }
    return "";
}

// Returns a pointer into out->modules, which stays valid only while that vector does not grow;
// Parse calls this for cards and presence only after every module is pushed.
ModuleArg* Placed(Options* out, int com, int address) {
    for (ModuleArg& m : out->modules)
        if (m.com == com && m.module.address == address)
            return &m;
    return nullptr;
}

// COM:ADDRESS:SLOT:CARD[:ramp|:value=V|:in=PATTERN], into the controller placed there.
std::string ParseCard(const std::string& text, Options* out) {
    // At least four parts are needed so that Place, the slot and the card number can all be read.
    const std::vector<std::string> parts = Split(text, ':');
    int com = 0, address = 0, slot = 0, number = 0;
    if (parts.size() < 4 || !Place(parts, &com, &address) || !Number(parts[2], 0, 7, &slot))
        return "--card " + text + ": COM is 1 to 16, ADDRESS two hex digits, SLOT 0 to 7";
    // The controller must have been placed by a --module, with the controller flag set.
    ModuleArg* controller = Placed(out, com, address);
    if (!controller || !controller->module.controller)
        return "--card " + text + ": no controller placed there";
    const CardTable* table = Number(parts[3], 0, 99999, &number) ? FindCard(number) : nullptr;
    if (!table)
        return "--card " + text + ": no card type has the number " + parts[3] +
               " (modsim --help lists them)";
    // The slot is reset to a fresh card first, so a second --card for the same slot replaces the
    // first.
    SimCard& card = controller->module.cards[static_cast<size_t>(slot)];
    card = SimCard{};
    card.kind = table->kind;
    char code[8];
    // The card's code is the card number's last two decimal digits: 5017 gives "17", 7 gives "07".
    std::snprintf(code, sizeof code, "%02d", number % 100);
    card.code = code;
    for (size_t i = 4; i < parts.size(); ++i) {
        // in=PATTERN: a digital input card's lines, as a C number (0x5A).
        if (parts[i].rfind("in=", 0) == 0) {
            unsigned long lines = 0;
            // A pattern wider than 32 bits fails, since the bound is 0xFFFFFFFF.
            if (!Unsigned(parts[i].substr(3), 0xFFFFFFFF, &lines))
                return "--card " + text + ": the input lines are no number";
            card.digitalIn = static_cast<uint32_t>(lines);
        } else if (std::string wrong = ValueOption(parts[i], nullptr, &card.analog);
                   !wrong.empty()) {
            return "--card " + text + ": " + wrong;
        }
    }
    return "";
}

// "8N1", "7E2": data bits 5..8, parity N, O or E, stop bits 1 or 2.
bool ParseFrame(const std::string& text, LineFrame* out) {
    // The frame is exactly three characters, such as "7E2", which gives 7 data bits, a parity bit
    // and 2 stop bits.
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
        std::string("NOE").find(text[1]) == std::string::npos || (text[2] != '1' && text[2] != '2'))
        return false;
    *out = {text[0] - '0', text[1] != 'N', text[2] - '0'};
    return true;
}

// "all" or a list of kinds by name.
bool ParseFaultKinds(const std::string& text, std::vector<Fault>* out) {
    // "all" replaces the list; named kinds are appended to it, so repeated --faults add up and
    // duplicates stay. One unknown name rejects the whole value.
    if (text == "all") {
        *out = AllFaults();
        return true;
    }
    for (const std::string& name : Split(text, ',')) {
        auto kind = FaultNamed(name);
        if (!kind)
            return false;
        out->push_back(*kind);
    }
    // An empty value yields no names and fails, unless an earlier --faults already filled the
    // list.
    return !out->empty();
}

// COM:ADDRESS:PATTERN[,PATTERN...][:every=MS], patterns as C numbers (0x0F),
// for a module placed on the command line.
std::string ParseDigitalIn(const std::string& text, Options* out) {
    // Accepts three or four parts: COM, ADDRESS, the patterns and an optional every=.
    const std::string wrong = "--digital-in " + text + ": ";
    const std::vector<std::string> parts = Split(text, ':');
    int com = 0, address = 0;
    if (parts.size() < 3 || parts.size() > 4 || !Place(parts, &com, &address))
        return wrong + "COM is 1 to 16, ADDRESS two hex digits";
    LineSchedule schedule;
    for (const std::string& pattern : Split(parts[2], ',')) {
        unsigned long value = 0;
        // "0x0F,3" gives the patterns 15 and 3; one bad pattern rejects the whole option.
        if (!Unsigned(pattern, 0xFFFFFFFF, &value))
            return wrong + "a pattern is no number";
        schedule.patterns.push_back(static_cast<uint32_t>(value));
    }
    if (parts.size() == 4) {
        if (parts[3].rfind("every=", 0) != 0)
            return wrong + "unknown option " + parts[3];
        if (!Decimal(parts[3].substr(6), 0, kLongestMs, &schedule.stepMs))
            return wrong + "every=" + parts[3].substr(6) + " is no time in ms";
    }
    // every=0 passes the range check but is caught here, as is a schedule without patterns.
    if (schedule.patterns.empty() || schedule.stepMs <= 0)
        return wrong + "no pattern, or no time";
    ModuleArg* placed = Placed(out, com, address);
    if (!placed)
        return wrong + "no module placed there";
    placed->module.inputSchedule = schedule;
    // Sets the module's input lines to the first pattern, so they read it before any tick.
    placed->module.digitalIn = schedule.patterns.front();
    return "";
}

// --silent COM:ADDRESS:FROM:TO, --comes-up COM:ADDRESS:AT[:LATEMS] (seconds
// since the start), for a module placed on the command line.
std::string ParsePresence(const std::string& option, const std::string& text, Options* out) {
    // Times are read in seconds and stored in ms: FROM 1.5 becomes 1500.
    const std::vector<std::string> parts = Split(text, ':');
    const bool silent = option == "--silent";
    const std::string wrong = option + " " + text + ": ";
    int com = 0, address = 0, lateMs = 0;
    double from = 0, to = 0;
    // --silent needs exactly four parts; --comes-up takes three or four.
    if (parts.size() < 3 || parts.size() > 4 || (silent && parts.size() != 4) ||
        !Place(parts, &com, &address))
        return wrong + (silent ? "not COM:ADDRESS:FROM:TO" : "not COM:ADDRESS:AT[:LATEMS]");
    if (!Decimal(parts[2], 0, kLongestMs / 1000.0, &from) ||
        (silent && (!Decimal(parts[3], 0, kLongestMs / 1000.0, &to) || to <= from)))
        return wrong + "the times are seconds from 0 to " + std::to_string(kLongestMs / 1000) +
               (silent ? ", TO after FROM" : "");
    // LATEMS is checked only for --comes-up; left out, it stays 0.
    if (!silent && parts.size() == 4 &&
        !Number(parts[3], 0, static_cast<int>(kLongestReplyMs), &lateMs))
        return wrong + "LATEMS is a whole number of ms from 0 to " +
               std::to_string(static_cast<int>(kLongestReplyMs));
    ModuleArg* placed = Placed(out, com, address);
    if (!placed)
        return wrong + "no module placed there";
    // Each --silent adds an interval, so a module can be silent several times; a later --comes-up
    // overwrites the earlier start and lateness.
    if (silent) {
        placed->presence.off.push_back({from * 1000, to * 1000});
    } else {
        placed->presence.fromMs = from * 1000;
        placed->presence.lateMs = lateMs;
    }
    return "";
}

// The fault kind names, comma-joined, for the help text and the --faults error.
std::string FaultKinds() {
    std::string kinds;
    for (Fault f : AllFaults())
        kinds += std::string(kinds.empty() ? "" : ", ") + FaultName(f);
    return kinds;
}

} // namespace

// Returns at the first error. --help anywhere before an error stops the parse with out->help set;
// out is left partly filled in either case.
std::string Parse(const std::vector<std::string>& args, Options* out) {
    // Cards, input lines and presence go to modules placed anywhere on the line.
    std::vector<std::string> cards, digitalIns;
    std::vector<std::pair<std::string, std::string>> presences;
    const std::vector<std::string> known = {
        "--dir",        "--baud", "--turnaround", "--frame",     "--faults",
        "--fault-rate", "--seed", "--late-ms",    "--reopen-ms", "--away-ms",
        "--module",     "--card", "--digital-in", "--silent",    "--comes-up"};
    // Every known option except --help takes the next argument as its value, even one that starts
    // with "--".
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out->help = true;
            return "";
        }
        if (std::find(known.begin(), known.end(), a) == known.end())
            return (a.rfind("-", 0) == 0 ? "unknown option " : "unknown argument ") + a;
        if (i + 1 >= args.size())
            return a + " needs a value";
        const std::string value = args[++i];
        const std::string bad = a + " " + value + ": ";
        std::string wrong;
        unsigned long seed = 0;
        // Each parse runs as the test of its else-if, so a valid value falls through the remaining
        // branches without matching any. --seed has two branches: the first reports a bad value,
        // the second stores the checked one as 32 bits.
        if (a == "--dir")
            out->dir = value;
        else if (a == "--baud" && !Number(value, 1, kFastestBaud, &out->baud))
            wrong = bad + "the rate is a whole number of bits per second, 1 to " +
                    std::to_string(kFastestBaud);
        else if (a == "--turnaround" && !Decimal(value, 0, kLongestMs, &out->turnaround))
            wrong = bad + "the time is a number of ms, 0 to " + std::to_string(kLongestMs);
        else if (a == "--frame" && !ParseFrame(value, &out->frame))
            wrong = bad + "not like 8N1";
        else if (a == "--faults" && !ParseFaultKinds(value, &out->faults.kinds))
            wrong = bad + "kinds are " + FaultKinds();
        else if (a == "--fault-rate" && !Decimal(value, 0, 1, &out->faults.rate))
            wrong = bad + "the rate is a number from 0 to 1";
        else if (a == "--seed" && !Unsigned(value, 0xFFFFFFFF, &seed))
            wrong = bad + "the seed is a whole number from 0 to 4294967295";
        else if (a == "--seed")
            out->faults.seed = static_cast<uint32_t>(seed);
        else if ((a == "--late-ms" && !Number(value, 0, kLongestMs, &out->faults.lateMs)) ||
                 (a == "--reopen-ms" && !Number(value, 0, kLongestMs, &out->faults.reopenMs)) ||
                 (a == "--away-ms" && !Number(value, 1001, kLongestMs, &out->faults.awayMs)))
            wrong = bad + "the time is a whole number of ms, " + (a == "--away-ms" ? "1001" : "0") +
                    " to " + std::to_string(kLongestMs);
        else if (a == "--module") {
            // The module is parsed into a local copy and is pushed only when it is valid and its
            // COM and address pair is still free.
            ModuleArg m;
            wrong = ParseModule(value, &m);
            if (wrong.empty() && Placed(out, m.com, m.module.address))
                wrong = "--module " + value + ": a module is placed there already";
            if (wrong.empty())
                out->modules.push_back(m);
        } else if (a == "--card")
            cards.push_back(value);
        else if (a == "--digital-in")
            digitalIns.push_back(value);
        else if (a == "--silent" || a == "--comes-up")
            presences.emplace_back(a, value);
        if (!wrong.empty())
            return wrong;
    }
    // Deferred options are applied in this order: cards, then input lines, then presence, each in
    // command-line order.
    for (const std::string& card : cards)
        if (std::string wrong = ParseCard(card, out); !wrong.empty())
            return wrong;
    for (const std::string& lines : digitalIns)
        if (std::string wrong = ParseDigitalIn(lines, out); !wrong.empty())
            return wrong;
    for (const auto& [option, text] : presences)
        if (std::string wrong = ParsePresence(option, text, out); !wrong.empty())
            return wrong;
    // These checks run after everything else, so a bad --card reports before a missing --dir.
    if (out->dir.empty())
        return "--dir is missing";
    if (out->modules.empty())
        return "no --module";
    // A rate above zero and a non-empty kind list must come together: "--faults all" alone fails
    // here, and so does "--fault-rate 0.1" alone.
    if ((out->faults.rate > 0) != !out->faults.kinds.empty())
        return "--faults and --fault-rate go together";
    return "";
}

std::string Usage() {
    return "usage: modsim --dir FOLDER [--baud N] [--frame 8N1] [--turnaround MS]\n"
           "              --module COM:ADDRESS:MODEL[:checksum][:ramp|:value=V|:distinct][:wd53]"
           "[:as=TYPE] ...\n"
           "              --module COM:ADDRESS:controller[:checksum]\n"
           "              [--card COM:ADDRESS:SLOT:CARD[:ramp|:value=V|:in=PATTERN]] ...\n"
           "              [--digital-in COM:ADDRESS:PATTERN[,PATTERN...][:every=MS]] ...\n"
           "              [--silent COM:ADDRESS:FROM:TO] ... [--comes-up COM:ADDRESS:AT[:LATEMS]] "
           "...\n"
           "              [--faults KIND[,KIND...]|all --fault-rate R [--seed N]\n"
           "               [--late-ms MS] [--reopen-ms MS] [--away-ms MS]]\n"
           "       modsim --help\n";
}

// Help is Usage followed by the option notes and the registry tables.
std::string Help() {
    std::string text = Usage();
    text += "\n"
            "Plays modules on pseudo-terminals linked as FOLDER/COMn; set VNX_COM_DIR=FOLDER\n"
            "for the driver. ADDRESS is hexadecimal. Every received line is printed with its\n"
            "time, and so is every change of a module's outputs or watchdog.\n"
            "  --baud (bits per second) and --frame (data bits, parity N, O or E, stop bits):\n"
            "  each reply byte leaves at the end of its wire time; without --baud, at once.\n"
            "  --turnaround: ms before a reply starts. distinct: channel C of module AA reads\n"
            "  AA + C/100 (AA up to 63 hex). wd53: the module's watchdog counts in 53 ms units.\n"
            "  as=TYPE: a number two module types have is played by the type named (x689).\n"
            "  --card puts a card into SLOT (0 to 7) of the controller placed at COM:ADDRESS.\n"
            "  --digital-in sets the input lines; several patterns take turns, each for MS ms\n"
            "  (default 1000); a module's counters count the rising edges at their lines.\n"
            "  --faults: each command goes wrong with probability R in one of the KINDs; a\n"
            "  late or unordered reply comes 0..MS later (default 2000), a closed port comes\n"
            "  back after MS (default 500). A late reply holds the port's later replies\n"
            "  behind it; an unordered one leaves at its own time, after other modules'\n"
            "  later replies or over them (both then spoilt), and its module takes no\n"
            "  command until it has left. A queued one leaves so too, but its module takes\n"
            "  the commands it gets meanwhile and answers them in order after it, each\n"
            "  beginning within 2000 ms of its command. away: the port goes away and\n"
            "  comes back after a random 1001..MS ms (--away-ms, default 3000).\n"
            "  --silent: the module hears nothing from FROM to TO s after modsim started.\n"
            "  --comes-up: it hears nothing until AT s, then answers every command LATEMS ms\n"
            "  late (default 0), in order, each within 2000 ms of its command.\n"
            "  Kinds: " +
            FaultKinds() +
            ".\n"
            "\n"
            "Module types (MODEL is a full model number of the list):\n";
    // One line per series: its name padded to 6 columns, its models padded to 26 columns, then its
    // description; snprintf cuts anything past 159 characters.
    for (const SeriesTable& table : AllSeries()) {
        std::string models;
        for (int model : table.Models())
            models += std::to_string(model) + " ";
        char line[160];
        std::snprintf(line, sizeof line, "  %-6s%-26s%s\n", table.name.c_str(), models.c_str(),
                      table.what.c_str());
        text += line;
        std::string chosen;
        for (int model : table.ChosenModels())
            chosen += " " + std::to_string(model);
        // The "with as=" line appears only for a series whose ChosenModels is not empty.
        if (!chosen.empty())
            text += "        with as=" + table.name + ":" + chosen + "\n";
    }
    text += "Cards (CARD is a card number of the list):\n";
    // One line per card table: its card numbers padded to 32 columns, then the table's name.
    for (const CardTable& table : AllCards()) {
        std::string cards;
        for (int number : table.cards)
            cards += std::to_string(number) + " ";
        char line[160];
        std::snprintf(line, sizeof line, "  %-32s%s\n", cards.c_str(), table.name.c_str());
        text += line;
    }
    return text;
}

} // namespace modsim::cli
