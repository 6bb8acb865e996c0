#include "modsim/cli.h"

#include "modsim/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace modsim::cli {
namespace {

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
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// "COM:ADDRESS" at the start of an argument: COM 1 to 16, ADDRESS in hex.
bool Place(const std::vector<std::string>& parts, int* com, int* address) {
    const auto value = parts.size() >= 2 && !parts[1].empty() && parts[1].size() <= 2
                           ? HexValue(parts[1])
                           : std::nullopt;
    if (!Number(parts[0], 1, 16, com) || !value)
        return false;
    *address = static_cast<int>(*value);
    return true;
}

// The analog values an option sets: "ramp", "value=V"; false for another option.
bool ValueOption(const std::string& option, std::array<ValueSource, 16>* module,
                 std::array<ValueSource, 8>* card) {
    ValueSource source;
    if (option == "ramp")
        source = ValueSource::Ramp(0.0, 0.125, 0.0, 10.0);
    else if (option.rfind("value=", 0) == 0)
        source = ValueSource::Constant(std::atof(option.c_str() + 6));
    else
        return false;
    if (module)
        module->fill(source);
    if (card)
        card->fill(source);
    return true;
}

// COM:ADDRESS:MODEL|controller[:checksum][:ramp|:value=V|:distinct][:wd53][:as=TYPE]
std::string ParseModule(const std::string& text, ModuleArg* out) {
    const std::vector<std::string> parts = Split(text, ':');
    SimModule& m = out->module;
    if (parts.size() < 3 || !Place(parts, &out->com, &m.address))
        return "--module " + text + ": COM is 1 to 16, ADDRESS two hex digits";
    bool distinct = false;
    for (size_t i = 3; i < parts.size(); ++i) {
        if (parts[i] == "checksum")
            m.checksum = true;
        else if (parts[i] == "distinct")
            distinct = true;
        else if (parts[i] == "wd53")
            m.watchdog.units53ms = true;
        else if (parts[i].rfind("as=", 0) == 0)
            m.series = parts[i].substr(3);
        else if (!ValueOption(parts[i], &m.analog, nullptr))
            return "--module " + text + ": unknown option " + parts[i];
    }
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
        if (m.address > 0x63)
            return "--module " + text + ": distinct needs an address up to 63";
        for (int c = 0; c < 16; ++c)
            m.analog[c] = ValueSource::Constant(DistinctValue(m.address, c));
    }
    return "";
}

ModuleArg* Placed(Options* out, int com, int address) {
    for (ModuleArg& m : out->modules)
        if (m.com == com && m.module.address == address)
            return &m;
    return nullptr;
}

// COM:ADDRESS:SLOT:CARD[:ramp|:value=V|:in=PATTERN], into the controller placed there.
std::string ParseCard(const std::string& text, Options* out) {
    const std::vector<std::string> parts = Split(text, ':');
    int com = 0, address = 0, slot = 0, number = 0;
    if (parts.size() < 4 || !Place(parts, &com, &address) || !Number(parts[2], 0, 7, &slot))
        return "--card " + text + ": COM is 1 to 16, ADDRESS two hex digits, SLOT 0 to 7";
    ModuleArg* controller = Placed(out, com, address);
    if (!controller || !controller->module.controller)
        return "--card " + text + ": no controller placed there";
    const CardTable* table = Number(parts[3], 0, 99999, &number) ? FindCard(number) : nullptr;
    if (!table)
        return "--card " + text + ": no card type has the number " + parts[3] +
               " (modsim --help lists them)";
    SimCard& card = controller->module.cards[static_cast<size_t>(slot)];
    card = SimCard{};
    card.kind = table->kind;
    char code[8];
    std::snprintf(code, sizeof code, "%02d", number % 100);
    card.code = code;
    for (size_t i = 4; i < parts.size(); ++i) {
        // in=PATTERN: a digital input card's lines, as a C number (0x5A).
        if (parts[i].rfind("in=", 0) == 0) {
            char* end = nullptr;
            const unsigned long lines = std::strtoul(parts[i].c_str() + 3, &end, 0);
            if (parts[i].size() == 3 || *end != '\0')
                return "--card " + text + ": the input lines are no number";
            card.digitalIn = static_cast<uint32_t>(lines);
        } else if (!ValueOption(parts[i], nullptr, &card.analog)) {
            return "--card " + text + ": unknown option " + parts[i];
        }
    }
    return "";
}

// "8N1", "7E2": data bits 5..8, parity N, O or E, stop bits 1 or 2.
bool ParseFrame(const std::string& text, LineFrame* out) {
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
        std::string("NOE").find(text[1]) == std::string::npos || (text[2] != '1' && text[2] != '2'))
        return false;
    *out = {text[0] - '0', text[1] != 'N', text[2] - '0'};
    return true;
}

// "all" or a list of kinds by name.
bool ParseFaultKinds(const std::string& text, std::vector<Fault>* out) {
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
    return !out->empty();
}

// COM:ADDRESS:PATTERN[,PATTERN...][:every=MS], patterns as C numbers (0x0F),
// for a module placed on the command line.
std::string ParseDigitalIn(const std::string& text, Options* out) {
    const std::string wrong = "--digital-in " + text + ": ";
    const std::vector<std::string> parts = Split(text, ':');
    int com = 0, address = 0;
    if (parts.size() < 3 || parts.size() > 4 || !Place(parts, &com, &address))
        return wrong + "COM is 1 to 16, ADDRESS two hex digits";
    LineSchedule schedule;
    for (const std::string& pattern : Split(parts[2], ',')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(pattern.c_str(), &end, 0);
        if (pattern.empty() || *end != '\0')
            return wrong + "a pattern is no number";
        schedule.patterns.push_back(static_cast<uint32_t>(value));
    }
    if (parts.size() == 4) {
        if (parts[3].rfind("every=", 0) != 0)
            return wrong + "unknown option " + parts[3];
        schedule.stepMs = std::atof(parts[3].c_str() + 6);
    }
    if (schedule.patterns.empty() || schedule.stepMs <= 0)
        return wrong + "no pattern, or no time";
    ModuleArg* placed = Placed(out, com, address);
    if (!placed)
        return wrong + "no module placed there";
    placed->module.inputSchedule = schedule;
    placed->module.digitalIn = schedule.patterns.front();
    return "";
}

std::string FaultKinds() {
    std::string kinds;
    for (Fault f : AllFaults())
        kinds += std::string(kinds.empty() ? "" : ", ") + FaultName(f);
    return kinds;
}

} // namespace

std::string Parse(const std::vector<std::string>& args, Options* out) {
    // Cards and input lines go to modules placed anywhere on the line.
    std::vector<std::string> cards, digitalIns;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out->help = true;
            return "";
        }
        if (i + 1 >= args.size())
            return a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument " + a;
        const std::string value = args[++i];
        std::string wrong;
        if (a == "--dir")
            out->dir = value;
        else if (a == "--baud")
            out->baud = std::atoi(value.c_str());
        else if (a == "--turnaround")
            out->turnaround = std::atof(value.c_str());
        else if (a == "--frame")
            wrong = ParseFrame(value, &out->frame) ? "" : "--frame " + value + ": not like 8N1";
        else if (a == "--faults")
            wrong = ParseFaultKinds(value, &out->faults.kinds)
                        ? ""
                        : "--faults " + value + ": kinds are " + FaultKinds();
        else if (a == "--fault-rate")
            out->faults.rate = std::atof(value.c_str());
        else if (a == "--seed")
            out->faults.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (a == "--late-ms")
            out->faults.lateMs = std::atoi(value.c_str());
        else if (a == "--reopen-ms")
            out->faults.reopenMs = std::atoi(value.c_str());
        else if (a == "--module") {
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
        else
            return "unknown argument " + a;
        if (!wrong.empty())
            return wrong;
    }
    for (const std::string& card : cards)
        if (std::string wrong = ParseCard(card, out); !wrong.empty())
            return wrong;
    for (const std::string& lines : digitalIns)
        if (std::string wrong = ParseDigitalIn(lines, out); !wrong.empty())
            return wrong;
    if (out->dir.empty())
        return "--dir is missing";
    if (out->modules.empty())
        return "no --module";
    if (out->faults.rate < 0 || out->faults.rate > 1)
        return "--fault-rate is 0 to 1";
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
           "              [--faults KIND[,KIND...]|all --fault-rate R [--seed N]\n"
           "               [--late-ms MS] [--reopen-ms MS]]\n"
           "       modsim --help\n";
}

std::string Help() {
    std::string text = Usage();
    text += "\n"
            "Plays modules on pseudo-terminals linked as FOLDER/COMn; set VNX_COM_DIR=FOLDER\n"
            "for the driver. ADDRESS is hexadecimal. Every received line is printed with its\n"
            "time, and so is every change of a module's outputs or watchdog.\n"
            "  --frame: data bits, parity (N, O, E) and stop bits of a character; each byte\n"
            "  leaves at the end of its wire time. distinct: channel C of module AA reads\n"
            "  AA + C/100 (AA up to 63 hex). wd53: the module's watchdog counts in 53 ms units.\n"
            "  as=TYPE: a number two module types have is played by the type named (x689).\n"
            "  --card puts a card into SLOT (0 to 7) of the controller placed at COM:ADDRESS.\n"
            "  --digital-in sets the input lines; several patterns take turns, each for MS ms\n"
            "  (default 1000); a module's counters count the rising edges at their lines.\n"
            "  --faults: each command goes wrong with probability R in one of the KINDs; a\n"
            "  late reply comes 0..MS later (default 2000), a closed port comes back after MS\n"
            "  (default 500).\n"
            "  Kinds: " +
            FaultKinds() +
            ".\n"
            "\n"
            "Module types (MODEL is a full model number of the list):\n";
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
        if (!chosen.empty())
            text += "        with as=" + table.name + ":" + chosen + "\n";
    }
    text += "Cards (CARD is a card number of the list):\n";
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
