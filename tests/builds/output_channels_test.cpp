// Every output family with channel numbers, in its own build: a module whose
// inputs the worksheet puts on other channels than the lowest, saved and
// loaded again, drives on the wire the module channels the worksheet names.
#include "host/library.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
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

// The cases of the build this binary tests.
template <typename Row> std::vector<Row> OfThisBuild(const std::vector<Row>& rows) {
    std::vector<Row> cases;
    for (const Row& c : rows)
        if (std::string(c.build) == ThisBuild().name)
            cases.push_back(c);
    return cases;
}

// The module's entry in a worksheet, with the fields a save writes for it.
// A line family's mask holds the channels its inputs' numbers name.
std::string Sheet(const Place& place, Writes writes, const std::vector<Input>& inputs) {
    std::string numbers;
    unsigned mask = 0;
    for (const Input& input : inputs) {
        numbers += " " + std::to_string(input.number);
        if (input.number <= 16)
            mask |= 1u << (input.number - 1);
    }
    std::string text = "module " + std::string(place.className) + "\n  name \"Out\"\n  inputs " +
                       std::to_string(inputs.size()) + "\n  input channels" + numbers +
                       "\n  Module_Address = " + std::to_string(place.address) +
                       "\n  Port_Number = 1\n  Baud_Rate = 3\n  Data_Bits = 8\n"
                       "  Stop_Bits = 1\n  Parity = 0\n  RS232_Buffer = 1\n"
                       "  Use_Global_Settings = 0\n  Sample_Distance = 1\n  Error_Stop = 0\n";
    if (place.slot >= 0)
        text += "  Module_Slot = " + std::to_string(place.slot) + "\n";
    if (writes == Writes::Lines)
        text += "  Channel_Mask = " + std::to_string(mask) + "\n";
    return text + "end\n";
}
std::string Sheet(const Case& c) {
    return Sheet(c.place, c.writes, c.inputs);
}

// What the worksheet asks of the module's channels: each input's value, or
// its line set (1) by a value above 1.5, on the channel its number names.
std::map<int, double> Named(Writes writes, const std::vector<Input>& inputs) {
    std::map<int, double> named;
    for (const Input& input : inputs)
        if (writes == Writes::Values)
            named[input.number - 1] = input.value;
        else if (input.value > 1.5f)
            named[input.number - 1] = 1.0;
    return named;
}
std::map<int, double> Named(const Case& c) {
    return Named(c.writes, c.inputs);
}

// What the module's channels took: each analog value written (the last one
// of a channel), each line set, each card output not at 0. A card's lines
// from `firstLine` on are the module's channels.
std::map<int, double> Driven(const modsim::SimModule& s, int slot, int firstLine = 0) {
    std::map<int, double> driven;
    const auto round = [](double v) { return std::round(v * 1000) / 1000; };
    uint32_t lines = s.digitalOut;
    if (slot >= 0) {
        const modsim::SimCard& card = s.cards[static_cast<size_t>(slot)];
        for (size_t c = 0; c < card.analogOut.size(); ++c)
            if (card.analogOut[c] != 0)
                driven[static_cast<int>(c)] = round(card.analogOut[c]);
        lines = card.digitalOut >> firstLine;
    }
    for (const modsim::AnalogReceived& r : s.analogReceived)
        if (!r.safe)
            driven[r.channel] = round(r.value);
    for (int line = 0; line < 32; ++line)
        if (lines >> line & 1u)
            driven[line] = 1;
    return driven;
}

// The build's plug-in under a case's Brand, its modules on COM1.
template <class C>
class BuildPlugin : public bustest::HostBusTest, public ::testing::WithParamInterface<C> {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1(this->GetParam().brand);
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
        card.kind = place.model == 3036   ? modsim::CardKind::AnalogOut
                    : place.model == 3049 ? modsim::CardKind::DigitalOut32
                                          : modsim::CardKind::DigitalOut8;
        card.code = std::to_string(place.model % 100);
        return sim().AddModule(1, s);
    }
};

class OutputChannels : public BuildPlugin<Case> {};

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

// A case's test name: its text, letters and digits only.
template <class C> std::string TestName(const ::testing::TestParamInfo<C>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, OutputChannels, ::testing::ValuesIn(OfThisBuild(kCases)),
                         TestName<Case>);

// Every output family, in its build, with the channels its module has under
// the Brand, and those a stored worksheet may name where it is more: the host
// was once offered 8 inputs for kr2028 under QARL, 4 for kr2036 and kr2936.
struct ChannelsCase {
    const char* build;
    const char* what;
    BrandCode brand;
    Place place;
    Writes writes;
    int channels;
    // The inputs' numbers of a worksheet that names a channel beyond what a
    // stored one may (empty: one input on the channel after it); the first
    // beyond is the one named.
    std::vector<int> beyond = {};
    int firstLine = 0; // the card line of the module's first channel
    int stored = 0;    // 0: the module's channels
};

constexpr Place kKr2028Qarl{"5028_MODULE", 2, 5028};

const std::vector<ChannelsCase> kChannelsCases = {
    {"5K", "kr2028 QARL", BRAND_QARL, kKr2028Qarl, kLines, 3, {}, 0, 8},
    {"5K", "kr2028 QARL inputs 2 9 6", BRAND_QARL, kKr2028Qarl, kLines, 3, {2, 9, 6}, 0, 8},
    {"5K", "kr2028", BRAND_DEFAULT, {"KR2028_MODULE", 2, 2028}, kLines, 8},
    {"5K", "kr2016", BRAND_QARL, {"I5016O_MODULE", 3, 5016}, kLines, 7},
    {"5K", "kr2094o", BRAND_QARL, kKr2094o, kLines, 8},
    {"5K", "kr2045o", BRAND_QARL, {"I5045_O_MODULE", 3, 5045}, kLines, 8},
    {"5K", "kr2058o", BRAND_QARL, {"I5058_O_MODULE", 3, 5058}, kLines, 8},
    {"5K", "kr2052o", BRAND_QARL, kKr2052o, kLines, 4},
    {"5K", "kr2069o", BRAND_QARL, {"I5069O_MODULE", 5, 5069}, kLines, 5},
    {"5K", "kr2076o", BRAND_QARL, {"I5076-O-00", 3, 5076}, kLines, 13},
    {"5K", "kr2071", BRAND_DEFAULT, {"KR2071_MODULE", 3, 2071}, kLines, 15},
    {"5K", "kr2031o", BRAND_QARL, {"I5031_O_MODULE", 3, 5031}, kLines, 16},
    {"5K", "kr2061", BRAND_QARL, kKr2061, kValues, 4},
    {"5K", "kr2036", BRAND_QARL, kKr2036, kValues, 2, {}, 0, 4},
    {"3K", "kr2936", BRAND_QARL, kKr2936, kValues, 2, {}, 0, 4},
    {"3K", "kr2981o", BRAND_QARL, kKr2981o, kLines, 8},
    {"3K", "kr2939o", BRAND_QARL, {"I3039_O_MODULE", 1, 3039, 3}, kLines, 8},
    {"3K", "kr2943o", BRAND_QARL, {"I5943_O_MODULE", 1, 3043, 4}, kLines, 8},
    {"3K", "kr2949o", BRAND_QARL, {"I5949_O_MODULE", 1, 3049, 5}, kLines, 16},
    {"3K", "kr2949o1", BRAND_QARL, {"I5949_O1_MODULE", 1, 3049, 5}, kLines, 16, {}, 16},
    {"24K", "kr2689o", BRAND_QARL, {"I24089_O_MODULE", 3, 24089}, kLines, 8},
    {"24K", "kr2645o", BRAND_QARL, {"I24045_O_MODULE", 3, 24045}, kLines, 8},
    {"24K", "kr2681", BRAND_QARL, kKr2681, kLines, 8},
    {"24K", "kr2669", BRAND_QARL, {"I24069_O_MODULE", 3, 24069}, kLines, 8},
    {"24K", "kr2643", BRAND_QARL, {"I24043_O_MODULE", 3, 24043}, kLines, 8},
    {"24K", "kr2674", BRAND_QARL, {"I24074_O_MODULE", 3, 24074}, kLines, 8},
    {"24K", "kr2639", BRAND_QARL, {"I24039_O_MODULE", 3, 24039}, kLines, 8},
    {"24K", "kr2634o", BRAND_QARL, kKr2634o, kLines, 16},
    {"24K", "kr2628o", BRAND_QARL, kKr2628o, kLines, 4},
};

void PrintTo(const ChannelsCase& c, std::ostream* out) {
    *out << c.what;
}

class ModuleChannels : public BuildPlugin<ChannelsCase> {};

// The module's last channel is driven; a worksheet that names one beyond
// what any stored worksheet could, which the module could never drive, is
// refused at load, the module and the channel named.
TEST_P(ModuleChannels, TheLastIsDrivenAndOneBeyondIsRefusedAtLoad) {
    const ChannelsCase& c = GetParam();
    const int stored = c.stored ? c.stored : c.channels;
    std::vector<Input> beyond;
    for (int number : c.beyond.empty() ? std::vector<int>{stored + 1} : c.beyond)
        beyond.push_back({number, 5.0f});
    vnxhost::worksheet::Worksheet sheet;
    std::vector<vnxhost::ModuleInstance*> loaded;
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::Parse(Sheet(c.place, c.writes, beyond), sheet, &error))
        << error;
    EXPECT_FALSE(vnxhost::worksheet::Instantiate(sheet, loaded, &error));
    const auto named =
        std::ranges::find_if(beyond, [&](const Input& i) { return i.number > stored; });
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "Out");
    EXPECT_EQ(vnxhost::Warnings()[0].text,
              "This module has no channel " + std::to_string(named->number) +
                  ": its channels are 1 to " + std::to_string(c.channels) + ".");
    vnxhost::ClearRecords();

    const std::vector<Input> last = {{c.channels, 5.0f}};
    vnxhost::ModuleInstance* m = Load(Sheet(c.place, c.writes, last));
    ASSERT_TRUE(m);
    modsim::SimModule* s = Simulated(c.place);
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1)
        << (vnxhost::Warnings().empty() ? "" : vnxhost::Warnings().back().text);
    vnxhost::QueueInputBlock(&m->record, 0, {5.0f});
    TurnsAt(m, 0.0);
    TurnsAt(m, 1.0);
    EXPECT_EQ(Driven(*s, c.place.slot, c.firstLine), Named(c.writes, last));
    EXPECT_TRUE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

INSTANTIATE_TEST_SUITE_P(Families, ModuleChannels, ::testing::ValuesIn(OfThisBuild(kChannelsCases)),
                         TestName<ChannelsCase>);

// A stored worksheet that names channels the module lacks, as the host once
// let it: it loads, the user is told once of the first channel the module
// lacks, its inputs keep their numbers, and only the channels the module has
// are driven, each by the input that names it.
struct StoredCase {
    const char* build;
    const char* what;
    BrandCode brand;
    Place place;
    Writes writes;
    int channels;
    std::vector<Input> inputs;
    int lacked; // the channel the warning names
};

const std::vector<StoredCase> kStoredCases = {
    {"5K",
     "kr2028 QARL eight relays",
     BRAND_QARL,
     kKr2028Qarl,
     kLines,
     3,
     {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}},
     4},
    {"5K",
     "kr2028 QARL inputs 8 2 6",
     BRAND_QARL,
     kKr2028Qarl,
     kLines,
     3,
     {{8, 5}, {2, 5}, {6, 5}},
     8},
    {"5K",
     "kr2036 three inputs",
     BRAND_QARL,
     kKr2036,
     kValues,
     2,
     {{1, 2.5f}, {2, 7.5f}, {3, 5.0f}},
     3},
    {"5K", "kr2036 inputs 4 2", BRAND_QARL, kKr2036, kValues, 2, {{4, 2.5f}, {2, 7.5f}}, 4},
    {"3K",
     "kr2936 four inputs",
     BRAND_QARL,
     kKr2936,
     kValues,
     2,
     {{1, 2.5f}, {2, 7.5f}, {3, 5.0f}, {4, 1.0f}},
     3},
    {"3K", "kr2936 inputs 3 1", BRAND_QARL, kKr2936, kValues, 2, {{3, 2.5f}, {1, 7.5f}}, 3},
};

void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.what;
}

class StoredChannels : public BuildPlugin<StoredCase> {};

TEST_P(StoredChannels, LoadWithAWarningAndDriveTheChannelsTheModuleHas) {
    const StoredCase& c = GetParam();
    vnxhost::ModuleInstance* m = Load(Sheet(c.place, c.writes, c.inputs));
    ASSERT_TRUE(m);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "Out");
    EXPECT_EQ(vnxhost::Warnings()[0].text,
              "This module has no channel " + std::to_string(c.lacked) +
                  ": its channels are 1 to " + std::to_string(c.channels) + ".");
    std::vector<int> numbers;
    for (const Input& input : c.inputs)
        numbers.push_back(input.number);
    EXPECT_EQ(vnxhost::worksheet::EntryOf(*m).inputChannels, numbers) << "kept for a save";
    vnxhost::ClearRecords();

    modsim::SimModule* s = Simulated(c.place);
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1)
        << (vnxhost::Warnings().empty() ? "" : vnxhost::Warnings().back().text);
    for (size_t k = 0; k < c.inputs.size(); ++k)
        vnxhost::QueueInputBlock(&m->record, static_cast<int>(k), {c.inputs[k].value});
    TurnsAt(m, 0.0);
    TurnsAt(m, 1.0);
    std::map<int, double> has = Named(c.writes, c.inputs);
    std::erase_if(has, [&](const auto& driven) { return driven.first >= c.channels; });
    EXPECT_EQ(Driven(*s, c.place.slot), has);
    EXPECT_TRUE(vnxhost::Warnings().empty()) << "told once, at load";
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

INSTANTIATE_TEST_SUITE_P(Families, StoredChannels, ::testing::ValuesIn(OfThisBuild(kStoredCases)),
                         TestName<StoredCase>);
// The 24K build's output modules take every channel the host was offered.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoredChannels);

} // namespace
