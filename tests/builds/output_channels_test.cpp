// Every output family with channel numbers, in its own build: a module whose
// inputs the worksheet puts on other channels than the lowest, saved and
// loaded again, drives on the wire the module channels the worksheet names.
#include "host/library.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/worksheet.h"

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Where a module is: its class, its address on COM1 and what the simulator
// plays there, a module or, for a slot card, a controller with the card in
// its slot.
struct Place {
    const char* className;
    int address;
    int model; // of the module, or of the card
    int slot = -1;
};
// An analog output takes the value; a line is set by a value above 1.5. The
// line families keep Channel_Mask in the worksheet, the analog ones do not.
enum class Writes { Values, Lines };
struct Input {
    int number; // the channel number the host keeps, counted from 1
    float value;
};
struct Case {
    const char* build; // "5K", "3K", "24K"
    const char* what;
    BrandCode brand;
    Place place;
    Writes writes;
    std::vector<Input> inputs;
};

constexpr auto kValues = Writes::Values;
constexpr auto kLines = Writes::Lines;
constexpr Place kKr2061{"I2061O_MODULE", 7, 5061};
constexpr Place kKr2036{"I2036O_MODULE", 9, 5036};
constexpr Place kKr2094o{"I5094_O_MODULE", 3, 5094};
constexpr Place kKr2052o{"I5052O_MODULE", 4, 5052};
constexpr Place kKr2936{"I2936O_MODULE", 1, 3036, 2};
constexpr Place kKr2981o{"I5981_O_MODULE", 1, 3081, 1};
constexpr Place kKr2681{"I24081_O_MODULE", 3, 24081};
constexpr Place kKr2634o{"I24034_O_MODULE", 3, 24034};
constexpr Place kKr2628o{"I24028O_MODULE", 4, 24028};
// kr2052o and kr2628o write their lines only when one changes. A worksheet
// may name the channels in any order: input k drives the k-th it names.
const std::vector<Case> kCases = {
    {"5K", "kr2061", BRAND_QARL, kKr2061, kValues, {{2, 2.5f}, {4, 7.5f}}},
    {"5K", "kr2061 descending", BRAND_QARL, kKr2061, kValues, {{4, 2.5f}, {2, 7.5f}}},
    {"5K", "kr2061 DEFAULT", BRAND_DEFAULT, {"KR2061_MODULE", 8, 2061}, kValues, {{2, 2.5f}}},
    {"5K", "kr2036", BRAND_QARL, kKr2036, kValues, {{2, 2.5f}}},
    {"5K", "kr2036 descending", BRAND_QARL, kKr2036, kValues, {{2, 2.5f}, {1, 7.5f}}},
    {"5K", "kr2094o", BRAND_QARL, kKr2094o, kLines, {{2, 5}, {4, 5}}},
    {"5K", "kr2094o descending", BRAND_QARL, kKr2094o, kLines, {{4, 5}, {2, 0}}},
    {"5K", "kr2052o", BRAND_QARL, kKr2052o, kLines, {{2, 5}, {4, 5}}},
    {"5K", "kr2052o descending", BRAND_QARL, kKr2052o, kLines, {{4, 5}, {2, 0}}},
    {"3K", "kr2936", BRAND_QARL, kKr2936, kValues, {{2, 2.5f}}},
    {"3K", "kr2936 descending", BRAND_QARL, kKr2936, kValues, {{2, 2.5f}, {1, 7.5f}}},
    {"3K", "kr2981o", BRAND_QARL, kKr2981o, kLines, {{2, 5}, {4, 5}}},
    {"3K", "kr2981o descending", BRAND_QARL, kKr2981o, kLines, {{4, 5}, {2, 0}}},
    {"24K", "kr2681", BRAND_QARL, kKr2681, kLines, {{2, 5}, {4, 5}}},
    {"24K", "kr2681 descending", BRAND_QARL, kKr2681, kLines, {{4, 5}, {2, 0}}},
    {"24K", "kr2634o", BRAND_QARL, kKr2634o, kLines, {{2, 5}, {16, 5}}},
    {"24K", "kr2634o descending", BRAND_QARL, kKr2634o, kLines, {{16, 5}, {2, 0}}},
    {"24K", "kr2628o", BRAND_QARL, kKr2628o, kLines, {{2, 5}, {4, 5}}},
    {"24K", "kr2628o descending", BRAND_QARL, kKr2628o, kLines, {{4, 5}, {2, 0}}},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

std::vector<Case> CasesOfThisBuild() {
    std::vector<Case> cases;
    for (const Case& c : kCases)
        if (std::string(c.build) == ThisBuild().name)
            cases.push_back(c);
    return cases;
}

// The module's entry in a worksheet, with the fields a save writes for it.
std::string Sheet(const Case& c) {
    std::string numbers;
    unsigned mask = 0;
    for (const Input& input : c.inputs) {
        numbers += " " + std::to_string(input.number);
        mask |= 1u << (input.number - 1);
    }
    std::string text = "module " + std::string(c.place.className) + "\n  name \"Out\"\n  inputs " +
                       std::to_string(c.inputs.size()) + "\n  input channels" + numbers +
                       "\n  Module_Address = " + std::to_string(c.place.address) +
                       "\n  Port_Number = 1\n  Baud_Rate = 3\n  Data_Bits = 8\n"
                       "  Stop_Bits = 1\n  Parity = 0\n  RS232_Buffer = 1\n"
                       "  Use_Global_Settings = 0\n  Sample_Distance = 1\n  Error_Stop = 0\n";
    if (c.place.slot >= 0)
        text += "  Module_Slot = " + std::to_string(c.place.slot) + "\n";
    if (c.writes == Writes::Lines)
        text += "  Channel_Mask = " + std::to_string(mask) + "\n";
    return text + "end\n";
}

// What the worksheet asks of the module's channels: each input's value, or
// its line set (1) by a value above 1.5, on the channel its number names.
std::map<int, double> Named(const Case& c) {
    std::map<int, double> named;
    for (const Input& input : c.inputs)
        if (c.writes == Writes::Values)
            named[input.number - 1] = input.value;
        else if (input.value > 1.5f)
            named[input.number - 1] = 1.0;
    return named;
}

// What the module's channels took: each analog value written (the last one
// of a channel), each line set, each card output not at 0.
std::map<int, double> Driven(const modsim::SimModule& s, int slot) {
    std::map<int, double> driven;
    const auto round = [](double v) { return std::round(v * 1000) / 1000; };
    uint32_t lines = s.digitalOut;
    if (slot >= 0) {
        const modsim::SimCard& card = s.cards[static_cast<size_t>(slot)];
        for (size_t c = 0; c < card.analogOut.size(); ++c)
            if (card.analogOut[c] != 0)
                driven[static_cast<int>(c)] = round(card.analogOut[c]);
        lines = card.digitalOut;
    }
    for (const modsim::AnalogReceived& r : s.analogReceived)
        if (!r.safe)
            driven[r.channel] = round(r.value);
    for (int line = 0; line < 32; ++line)
        if (lines >> line & 1u)
            driven[line] = 1;
    return driven;
}

class OutputChannels : public bustest::HostBusTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1(GetParam().brand);
        vnxhost::AddLinkedPlugin(std::string("QarLink_") + ThisBuild().name + ".so", [] {
            for (RegisterFn registration : ThisBuild().registrations)
                if (registration)
                    registration();
        });
    }

    static vnxhost::ModuleInstance* Load(const std::string& text) {
        vnxhost::worksheet::Worksheet sheet;
        std::vector<vnxhost::ModuleInstance*> loaded;
        std::string error;
        EXPECT_TRUE(vnxhost::worksheet::Parse(text, sheet, &error)) << error;
        EXPECT_TRUE(vnxhost::worksheet::Instantiate(sheet, loaded, &error)) << error;
        return loaded.size() == 1 ? loaded.front() : nullptr;
    }
    static std::string Save(const vnxhost::ModuleInstance& m) {
        vnxhost::worksheet::Worksheet sheet;
        sheet.modules.push_back(vnxhost::worksheet::EntryOf(m));
        return vnxhost::worksheet::Format(sheet);
    }

    modsim::SimModule* Simulated(const Place& place) {
        modsim::SimModule s;
        s.address = place.address;
        if (place.slot < 0) {
            s.model = place.model;
            return sim().AddModule(1, s);
        }
        s.controller = true;
        modsim::SimCard& card = s.cards[static_cast<size_t>(place.slot)];
        card.kind =
            place.model == 3036 ? modsim::CardKind::AnalogOut : modsim::CardKind::DigitalOut8;
        card.code = std::to_string(place.model % 100);
        return sim().AddModule(1, s);
    }
};

TEST_P(OutputChannels, TheWorksheetsChannelsAreDrivenAfterASaveAndALoad) {
    const Case& c = GetParam();
    vnxhost::ModuleInstance* m = Load(Sheet(c));
    ASSERT_TRUE(m);
    const std::string saved = Save(*m);
    vnxhost::DeleteModule(m);
    m = Load(saved);
    ASSERT_TRUE(m);
    std::vector<int> numbers;
    for (const Input& input : c.inputs)
        numbers.push_back(input.number);
    EXPECT_EQ(vnxhost::worksheet::EntryOf(*m).inputChannels, numbers) << saved;

    modsim::SimModule* s = Simulated(c.place);
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1)
        << (vnxhost::Warnings().empty() ? "" : vnxhost::Warnings().back().text);
    for (size_t k = 0; k < c.inputs.size(); ++k)
        vnxhost::QueueInputBlock(&m->record, static_cast<int>(k), {c.inputs[k].value});
    TurnsAt(m, 0.0);
    TurnsAt(m, 1.0);
    EXPECT_EQ(Driven(*s, c.place.slot), Named(c));
    EXPECT_TRUE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

INSTANTIATE_TEST_SUITE_P(Families, OutputChannels, ::testing::ValuesIn(CasesOfThisBuild()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
