// Slot-card families on the frame, end to end in the 3K build: test-only
// families that are nothing but data (kr9030 to kr9036: an analog input card,
// the halves of 32-channel input and output cards, 8-channel input and output
// cards), registered with the host, created, started against a simulated slot
// controller, run, stopped, and set up in the settings dialog.
#include "bus/scan_slots.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "framework/probe.h"
#include "platform/testing_ui.h"
#include "resources/frame_ids.h"
#include "tests/slot3k/slot_card_fixture.h"
#include "tests/support/test_family.h"
#include "vnxhost/worksheet.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The digital cards' own settings hold only the slot, which the static_asserts below pin at byte
// 392, the same offset the fixture's OnCom1 writes the slot to.
struct CardFields {
    int32_t Module_Slot;
};
// Range adds 4 bytes after the slot, so the analog record is 8 bytes larger than the digital one
// (1584 against 1576), and its later standard offsets lie 4 or 8 bytes further on, as the asserts
// list.
struct AnalogCardFields {
    int32_t Module_Slot;
    int32_t Range;
};
using DigitalCard = tmpl::ModuleSettingsOf<CardFields>;
using AnalogCard = tmpl::ModuleSettingsOf<AnalogCardFields>;

// Module_Slot is named here as "int"; that name is what the worksheet test below looks for in the
// saved text.
constexpr auto kDigitalTable = tmpl::StandardFieldTable<DigitalCard>(
    std::array{TMPL_FAMILY_FIELD(DigitalCard, Module_Slot, "int")});
constexpr auto kAnalogTable = tmpl::StandardFieldTable<AnalogCard>(
    std::array{TMPL_FAMILY_FIELD(AnalogCard, Module_Slot, "int"),
               TMPL_FAMILY_FIELD(AnalogCard, Range, "int")});
// The slot follows the address, and what follows it moves up by 4 bytes.
static_assert(sizeof(DigitalCard) == 1576 && sizeof(AnalogCard) == 1584);
// These checks fail the build if a field is added to or reordered in the structs above without the
// tables and offsets following.
static_assert(tmpl::FieldOffset(kDigitalTable, "Module_Slot") == 392 &&
              tmpl::HasStandardOffsets(kDigitalTable, {396, 400, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kAnalogTable, "Module_Slot") == 392 &&
              tmpl::FieldOffset(kAnalogTable, "Range") == 396 &&
              tmpl::HasStandardOffsets(kAnalogTable, {400, 404, 440, 496, 1520}));
// The layout's slot offset must agree with the table's, so that the frame and the field table read
// and write the same bytes.
static_assert(tmpl::LayoutOf<DigitalCard>().moduleSlot == 392);
// The 32-channel output cards list their mask as "DWORD", over its padding.
constexpr auto kWideMaskTable = tmpl::WithRow(kDigitalTable, tmpl::WideMaskRow<DigitalCard>());
// The extra row starts at 396, the first standard offset, so it adds a name over bytes already in
// the record and moves no other field.
static_assert(tmpl::FieldOffset(kWideMaskTable, "Channel_Mask") == 396 &&
              tmpl::HasStandardOffsets(kWideMaskTable, {396, 400, 432, 488, 1512}));

// The analog card's own start step: its input type, set when it differs.
int ConfigureRange(const tmpl::StartContext& start) {
    // The check runs in two commands, a query and then a write only when needed. For address 1,
    // slot 3 and Range 13, the query is "$01S3B"; the card answers type 08, which differs, so
    // "$01S3A0D00" follows (0D is 13, and 00 because no checksum is in use).
    auto& s = tmpl::SettingsOf<AnalogCard>(start.settings);
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02XS%01XB", s.Module_Address, s.Family.Module_Slot);
    // A failed query returns 0, which fails the start before anything is written.
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
        return 0;
    // A card that already reports the wanted type gets no write, and the step counts as done.
    if (tmpl::ReplyByteAt(buffer, 3) == s.Family.Range)
        return 1;
    tmpl::FormatCommand(buffer, "$%02XS%01XA%02X%02X", s.Module_Address, s.Family.Module_Slot,
                        s.Family.Range, start.checksum ? 0x40 : 0);
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 7000);
}
// With this default of 8, a card that reports 08 would be left alone, so the start test sets 13 to
// make the write happen.
void RangeDefault(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<AnalogCard>(settings).Family.Range = 8;
}

// Each list ends in 0. A card reporting a model outside the list makes the start fail with "Wrong
// module type connected.", as the start test shows for card 67.
constexpr int kAnalogCards[] = {3030, 0};
constexpr int kInputCards32[] = {3031, 0};
constexpr int kInputCards8[] = {3033, 0};
constexpr int kOutputCards32[] = {3034, 0};
constexpr int kOutputCards8[] = {3036, 0};
// Controls in this list are disabled while an experiment runs. Only kr9031 and the families copied
// from it carry the list, so kr9030 keeps its slot list enabled.
constexpr int kSlotLocked[] = {IDC_SLOT};

// An analog input card: one slot read per channel (the frame's default for a
// slot card), its slot list left enabled while running.
constexpr tmpl::FamilyDesc DescribeKr9030() {
    tmpl::FamilyDesc family = testfamily::Base<9030>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 8;
    family.modelNumber = 3030;
    family.scanTag = 9030;
    family.acceptedModels = kAnalogCards;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<AnalogCard>();
    family.fieldTable = kAnalogTable.data();
    family.defaultChannelName = "Vin %d";
    family.dialogName = "DLG_KR9030";
    family.menuCommand = 2990;
    // These hooks are what add "$01S3B" and, when needed, the write to the start lines after
    // "$012" and "$01T".
    family.hooks = {.setDefaults = RangeDefault, .configure = ConfigureRange};
    return family;
}
constexpr tmpl::FamilyDesc kKr9030 = DescribeKr9030();

// A digital input card: one slot read per module; the others follow it.
constexpr tmpl::FamilyDesc DescribeKr9031() {
    tmpl::FamilyDesc family = testfamily::Base<9031>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 16;
    family.modelNumber = 3031;
    family.scanTag = 9031;
    family.acceptedModels = kInputCards32;
    family.noAnswer = tmpl::NoAnswer::Stop;
    // A single "@AASn" read serves the whole module, whatever its channel count. Mask 0x8001 gives
    // one line and two outputs in the card test.
    family.requests = tmpl::Requests::OnePerModule;
    family.stateBits = 16;
    // The low 16 inputs are read. With a card holding 0x1234ABCD this is 0xABCD; mask 0x8001 takes
    // bits 0 and 15, both set, so both outputs read 5.0.
    family.slotRequests = {.state = TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi16)};
    family.layout = tmpl::LayoutOf<DigitalCard>();
    family.fieldTable = kDigitalTable.data();
    family.channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize;
    family.defaultChannelName = "DI %d";
    family.dialogName = "DLG_KR9031";
    // This locks the slot list while running, so kr9031 and every family copied from it keep it
    // locked.
    family.hardwareControls = kSlotLocked;
    family.menuCommand = 2991;
    return family;
}
constexpr tmpl::FamilyDesc kKr9031 = DescribeKr9031();

template <int Number>
constexpr tmpl::FamilyDesc Variant(const tmpl::FamilyDesc& base, int card,
                                   std::span<const int> cards) {
    // The copy keeps the base's kind, channels, requests, layout, hooks and dialog name, and only
    // the identity fields below change. The menu command comes from the last digit, so 9034 gives
    // 2994.
    tmpl::FamilyDesc family = base;
    family.modelNumber = card;
    family.scanTag = Number;
    family.acceptedModels = cards;
    family.brands = testfamily::kQarlOnly<Number>;
    family.menuCommand = 2990 + Number % 10;
    return family;
}

constexpr tmpl::FamilyDesc DescribeKr9032() {
    tmpl::FamilyDesc family = Variant<9032>(kKr9031, 3031, kInputCards32);
    // The high half is read instead. From 0x1234, mask 0x8015 (bits 0, 2, 4 and 15) gives 0, 5, 5
    // and 0.
    family.slotRequests = {.state = TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi16Hi)};
    return family;
}
constexpr tmpl::FamilyDesc DescribeKr9033() {
    // The 8-channel card answers with one byte. For 0x5A under mask 0xFF, bits 0 to 7 give 0, 5,
    // 0, 5, 5, 0, 5 and 0.
    tmpl::FamilyDesc family = Variant<9033>(kKr9031, 3033, kInputCards8);
    family.channels = 8;
    family.stateBits = 8;
    family.slotRequests = {.state = TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi8)};
    return family;
}
// Digital output cards: the state of the worksheet inputs, written once per period.
constexpr tmpl::FamilyDesc Output(tmpl::FamilyDesc family, tmpl::SlotStateRequestFn write,
                                  const FieldDesc* table = kDigitalTable.data()) {
    // Making the family an output turns the module's channels into worksheet inputs (see
    // PlaceCard), whose states the write request sends.
    family.kind = tmpl::FamilyKind::Output;
    family.fieldTable = table;
    family.defaultChannelName = "DO %d";
    family.slotRequests = {.state = write};
    return family;
}
constexpr tmpl::FamilyDesc kKr9032 = DescribeKr9032();
constexpr tmpl::FamilyDesc kKr9033 = DescribeKr9033();
// The request reads the card back and keeps its high half. From 0x1234ABCD, with inputs 5.0 and
// 2.0 on bits 0 and 15, it sends "@01S212348001", so 2.0 counts as on.
constexpr tmpl::FamilyDesc kKr9034 =
    Output(Variant<9034>(kKr9031, 3034, kOutputCards32),
           TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo16), kWideMaskTable.data());
constexpr tmpl::FamilyDesc kKr9035 =
    Output(Variant<9035>(kKr9031, 3034, kOutputCards32),
           TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo16Hi), kWideMaskTable.data());
// Copied from kr9033, this family writes the whole byte with no read-back: "#0AS70081" for two
// inputs on bits 0 and 7.
constexpr tmpl::FamilyDesc kKr9036 = Output(Variant<9036>(kKr9033, 3036, kOutputCards8),
                                            TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo));

// An analog output card: one slot write per channel, of the input's newest
// sample, which the family's own step takes before the frame's loop.
int WriteNewestSamples(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    // Samples are taken only on the pass where the scan list's current entry is this module. Each
    // channel's runtime value becomes the newest queued sample, so a block {1.0, 5.0} writes 5.0.
    if (ScanListCurrent(1) == module)
        for (int k = 0; k < module->inputCount; ++k)
            tmpl::NewestInputSample(
                module, k, static_cast<tmpl::ChannelRuntime*>(module->channelRuntime[k])->value);
    return tmpl::ProcessModule(family, module);
}
constexpr int kOutputCardsAnalog[] = {3037, 0};
constexpr tmpl::FamilyDesc DescribeKr9037() {
    // Because hooks is assigned whole below, the configure and setDefaults hooks of kr9030 are
    // dropped, and the start sends only "$022" and "$02T".
    tmpl::FamilyDesc family = Variant<9037>(kKr9030, 3037, kOutputCardsAnalog);
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 2;
    family.slotRequests = {.channel = ScanAddWriteSlotAo};
    family.hooks = {.process = WriteNewestSamples};
    return family;
}
constexpr tmpl::FamilyDesc kKr9037 = DescribeKr9037();

} // namespace

// Each line provides the KrNNNN_Register function that SetUp passes to the linked plugin.
TMPL_ENTRY_POINTS(Kr9030, kKr9030)
TMPL_ENTRY_POINTS(Kr9031, kKr9031)
TMPL_ENTRY_POINTS(Kr9032, kKr9032)
TMPL_ENTRY_POINTS(Kr9033, kKr9033)
TMPL_ENTRY_POINTS(Kr9034, kKr9034)
TMPL_ENTRY_POINTS(Kr9035, kKr9035)
TMPL_ENTRY_POINTS(Kr9036, kKr9036)
TMPL_ENTRY_POINTS(Kr9037, kKr9037)

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;
namespace ws = vnxhost::worksheet;

// The controls the frame works with, and the slot list.
std::string DialogTemplate(const char* name) {
    // One template serves both names. Families copied from kr9031 keep "DLG_KR9031", and kr9037
    // keeps "DLG_KR9030".
    return std::string("DIALOG ") + name +
           " 0 0 330 279\n"
           "CAPTION \"Slot card\"\n"
           "CONTROL 23018 EDIT \"\" 85 8 90 14\n"
           "CONTROL 23019 EDIT \"\" 85 26 220 14\n"
           "CONTROL 1050 COMBOBOX \"\" 80 62 90 80 CBS_DROPDOWNLIST\n"
           "CONTROL 1051 COMBOBOX \"\" 80 82 90 120 CBS_DROPDOWNLIST\n"
           "CONTROL 1057 COMBOBOX \"\" 80 102 90 120 CBS_DROPDOWNLIST\n"
           "CONTROL 1052 BUTTON \"Test\" 18 126 70 16\n"
           "CONTROL 1042 BUTTON \"Measurement\" 96 126 74 16\n"
           "CONTROL 23021 EDIT \"\" 95 200 120 14\n"
           "CONTROL 23931 COMBOBOX \"\" 95 218 120 80 CBS_DROPDOWN\n"
           "CONTROL 1 BUTTON \"Ok\" 10 254 60 16\n"
           "CONTROL 2 BUTTON \"Cancel\" 80 254 60 16\n"
           "CONTROL 9 BUTTON \"Help\" 150 254 60 16\n"
           "END\n";
}

class SlotCards : public slotcards::SlotCardTest {
  protected:
    void SetUp() override {
        // The base used is HostBusTest, followed by selecting COM1, before the plugin registers
        // all eight families.
        HostBusTest::SetUp();
        UseCom1();
        vnxhost::AddLinkedPlugin("QarLink_3K.so", [] {
            Kr9030_Register();
            Kr9031_Register();
            Kr9032_Register();
            Kr9033_Register();
            Kr9034_Register();
            Kr9035_Register();
            Kr9036_Register();
            Kr9037_Register();
        });
        // Templates are added on the first SetUp of the process only, and later tests use the ones
        // already added.
        static bool templatesAdded = false;
        if (!templatesAdded)
            for (const char* name : {"DLG_KR9030", "DLG_KR9031"})
                plat::AddDialogTemplates(LibraryInstance, DialogTemplate(name));
        templatesAdded = true;
        ui::ClearScript();
    }
    void TearDown() override {
        // Every scripted dialog step must have been consumed by a MODMSG_SETTINGS call, or the
        // test fails here.
        EXPECT_EQ(ui::StepsLeft(), 0u) << "the script was not used up";
        ui::ClearScript();
        // The running flag is global and the lock test sets it, so it is cleared before the next
        // test.
        bExperimentIsRunning = 0;
        HostBusTest::TearDown();
    }

    // A module of the class with one channel per bit of `mask`, on COM1.
    vnxhost::ModuleInstance* Module(const tmpl::FamilyDesc& family, const char* className,
                                    int address, int slot, WORD mask) {
        // An input card gives the worksheet outputs and an output card takes worksheet inputs, one
        // per mask bit.
        vnxhost::ModuleInstance* m =
            PlaceCard(className, family.kind == tmpl::FamilyKind::Input, mask);
        if (!m)
            return nullptr;
        // The fields are written through the family's view, so the analog record's shifted offsets
        // need no numbers here, unlike OnCom1.
        const tmpl::StandardView s = tmpl::View(family, &m->record);
        s.Module_Address() = address;
        *s.Module_Slot = slot;
        *s.Channel_Mask = mask;
        s.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        return m;
    }
};

using slotcards::Card;

modsim::SimCard AnalogCardReading(double channel0, double channel2, double channel7) {
    // Channels 0, 2 and 7 match mask 0x85 in the first card case, which reads them back in that
    // order.
    modsim::SimCard card = Card(modsim::CardKind::AnalogIn, "30");
    card.analog[0] = modsim::ValueSource::Constant(channel0);
    card.analog[2] = modsim::ValueSource::Constant(channel2);
    card.analog[7] = modsim::ValueSource::Constant(channel7);
    return card;
}

struct CardCase {
    const tmpl::FamilyDesc* family;
    const char* className;
    int address, slot;
    WORD mask;
    modsim::SimCard card;
    std::vector<float> inputs; // output cards: the newest sample of each worksheet input
    std::vector<std::string> start, pass;
    std::vector<float> outputs; // input cards: each worksheet output's value
    uint32_t cardOutputs;       // output cards: the card's outputs afterwards
};

TEST_F(SlotCards, EachCardStartsOnItsSlotAndIsReadOrWrittenThere) {
    using modsim::CardKind;
    // In these expectations, cards in slots 4 to 7 are queried with "T1" and those in slots 1 to 3
    // with plain "T". The two 32-channel output cases show the read-back line before the write.
    const CardCase cases[] = {
        {&kKr9030,
         "I9030_MODULE",
         1,
         3,
         0x85,
         AnalogCardReading(1.25, -2.5, 4.5),
         {},
         // The card reports type 08 while the module asks for 13.
         {"$012", "$01T", "$01S3B", "$01S3A0D00"},
         {"#01S3C0", "#01S3C2", "#01S3C7"},
         {1.25f, -2.5f, 4.5f},
         0},
        {&kKr9031,
         "I9031_MODULE",
         1,
         5,
         0x8001,
         Card(CardKind::DigitalIn32, "31", 0x1234ABCD),
         {},
         {"$012", "$01T1"},
         {"@01S5"},
         {5.0f, 5.0f},
         0},
        {&kKr9032,
         "I9032_MODULE",
         1,
         5,
         0x8015,
         Card(CardKind::DigitalIn32, "31", 0x1234ABCD),
         {},
         {"$012", "$01T1"},
         {"@01S5"},
         {0.0f, 5.0f, 5.0f, 0.0f},
         0},
        {&kKr9033,
         "I9033_MODULE",
         1,
         3,
         0xFF,
         Card(CardKind::DigitalIn8, "33", 0x5A),
         {},
         {"$012", "$01T"},
         {"@01S3"},
         {0, 5, 0, 5, 5, 0, 5, 0},
         0},
        {&kKr9034,
         "I9034_MODULE",
         1,
         2,
         0x8001,
         Card(CardKind::DigitalOut32, "34", 0, 0x1234ABCD),
         {5.0f, 2.0f},
         {"$012", "$01T"},
         {"@01S2", "@01S212348001"},
         {},
         0x12348001},
        {&kKr9035,
         "I9035_MODULE",
         1,
         2,
         0x0003,
         Card(CardKind::DigitalOut32, "34", 0, 0x1234ABCD),
         {5.0f, 1.5f},
         {"$012", "$01T"},
         {"@01S2", "@01S20001ABCD"},
         {},
         0x0001ABCD},
        {&kKr9036,
         "I9036_MODULE",
         0x0A,
         7,
         0x81,
         Card(CardKind::DigitalOut8, "36"),
         {3.0f, 3.0f},
         {"$0A2", "$0AT1"},
         {"#0AS70081"},
         {},
         0x81},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.className);
        // Each case adds its own controller, and the previous one was moved to address 0xFF, so
        // only this case's controller answers.
        modsim::SimModule* controller = AddController(c.address, c.slot, c.card);
        vnxhost::ModuleInstance* m = Module(*c.family, c.className, c.address, c.slot, c.mask);
        ASSERT_TRUE(m);
        if (c.family == &kKr9030)
            tmpl::SettingsOf<AnalogCard>(m->settings.data()).Family.Range = 13;
        sim().ClearLines();

        ASSERT_NO_FATAL_FAILURE(
            StartAndPass(m, controller, c, c.family->kind == tmpl::FamilyKind::Output));
        // After the stop, no scan request of the module may remain.
        EXPECT_EQ(ScanRequestCount(), 0);
        vnxhost::DeleteModule(m);
        sim().Edit([&] { controller->address = 0xFF; }); // out of the next case's way
    }
}

TEST_F(SlotCards, AnAnalogOutputCardWritesEachChannelOnItsSlot) {
    // The card sits in slot 0 with mask 0x03, so channels 0 and 1 are written.
    modsim::SimModule* controller = AddController(2, 0, Card(modsim::CardKind::AnalogOut, "37"));
    vnxhost::ModuleInstance* m = Module(kKr9037, "I9037_MODULE", 2, 0, 0x03);
    ASSERT_TRUE(m);
    sim().ClearLines();
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$022", "$02T"}));
    sim().ClearLines();
    // Channel 0 gets two samples, and only the newest, 5.0, is written. The lines use a sign, two
    // integer digits and three decimals.
    vnxhost::QueueInputBlock(&m->record, 0, {1.0f, 5.0f});
    vnxhost::QueueInputBlock(&m->record, 1, {12.5f});
    ASSERT_TRUE(OnePass(m)) << ScanErrorText(1);
    sim().WaitForLines(2, 5000);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#02S0C0+05.000", "#02S0C1+12.500"}));
    sim().Edit([&] {
        EXPECT_EQ(controller->cards[0].analogOut[0], 5.0);
        EXPECT_EQ(controller->cards[0].analogOut[1], 12.5);
    });
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

TEST_F(SlotCards, AWorksheetKeepsTheSlotAndTheCardsOwnFields) {
    struct Case {
        const tmpl::FamilyDesc* family;
        const char* className;
        const char* line; // one of the fields as the worksheet holds it
    } cases[] = {
        {&kKr9030, "I9030_MODULE", "Range"},
        {&kKr9034, "I9034_MODULE", "Channel_Mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Address 0x1A and slot 6 differ from the defaults so that the round trip has something to
        // keep. For kr9034, mask 0x8001 is held in the wide row.
        vnxhost::ModuleInstance* m = Module(*c.family, c.className, 0x1A, 6, 0x8001);
        ASSERT_TRUE(m);
        if (c.family == &kKr9030)
            tmpl::SettingsOf<AnalogCard>(m->settings.data()).Family.Range = 12;
        ws::Worksheet sheet;
        sheet.modules.push_back(ws::EntryOf(*m));
        const std::string text = ws::Format(sheet);
        EXPECT_NE(text.find("Module_Slot"), std::string::npos) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        ws::Worksheet loaded;
        std::vector<vnxhost::ModuleInstance*> modules;
        std::string error;
        ASSERT_TRUE(ws::Parse(text, loaded, &error)) << error;
        ASSERT_TRUE(ws::Instantiate(loaded, modules, &error)) << error;
        ASSERT_EQ(modules.size(), 1u);
        // Comparing the whole settings blocks also covers the fields the text check does not name.
        EXPECT_EQ(modules[0]->settings, m->settings);
        vnxhost::DeleteModule(modules[0]);
        vnxhost::DeleteModule(m);
    }
}

TEST_F(SlotCards, TheCardInTheSlotDecidesWhetherTheModuleStarts) {
    struct Case {
        const char* what;
        bool controller;  // else a module that knows no type query
        const char* code; // the card the controller reports in slot 2
        int started;
        const char* warning;
    } cases[] = {
        {"the family's card", true, "31", 1, nullptr},
        {"another card", true, "67", 0, "Wrong module type connected."},
        {"no type reply: number 0", false, "", 1, nullptr},
    };
    // Each case uses a new address from 0x21 on, because the modules of earlier cases stay on the
    // bus.
    int address = 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++address;
        modsim::SimModule module;
        module.address = address;
        module.controller = c.controller;
        module.cards[2] = Card(modsim::CardKind::DigitalIn32, c.code);
        sim().AddModule(1, module);
        vnxhost::ModuleInstance* m = Module(kKr9031, "I9031_MODULE", address, 2, 0x0001);
        ASSERT_TRUE(m);
        // The records are cleared so that the warnings and stop calls counted are this start's
        // alone.
        vnxhost::ClearRecords();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.started);
        if (c.warning) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            // The caption matches the module name PlaceCard gives.
            EXPECT_EQ(vnxhost::Warnings()[0].caption, "Card");
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
            EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

TEST_F(SlotCards, TheSlotListRunsFromTheLowestAddressAndTheTestButtonAsksTheSlot) {
    struct Case {
        BrandCode brand;
        int lowest;
        std::vector<std::string> entries;
        int picked; // entry chosen
        int slot;   // what the module keeps
        const char* typeQuery;
    } cases[] = {
        {BRAND_QARL, 0, {"0", "1", "2", "3", "4", "5", "6", "7"}, 1, 1, "$01T"},
        {BRAND_DEFAULT, 1, {"1", "2", "3", "4", "5", "6", "7"}, 3, 4, "$01T1"},
    };
    modsim::SimCard card = Card(modsim::CardKind::AnalogIn, "30");
    modsim::SimModule controller;
    controller.address = 1;
    controller.controller = true;
    // Every slot holds a "30" card, so the Test button's query finds model 3030 whichever slot is
    // picked.
    controller.cards.fill(card);
    sim().AddModule(1, controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        vnxhost::ModuleInstance* m = Module(kKr9030, "I9030_MODULE", 1, 3, 0x01);
        ASSERT_TRUE(m);
        Brand = c.brand;
        LowestModuleAddress = c.lowest;
        ui::ClearRecords();
        sim().ClearLines();
        ui::Script({
            step::Inspect([&](HWND d) {
                // The list starts at LowestModuleAddress: 0 gives eight entries, and 1 gives
                // seven, so index 3 there is slot 4. The initial text "3" is the slot Module set.
                EXPECT_EQ(ui::Read(d, IDC_SLOT).items, c.entries);
                EXPECT_EQ(ui::Read(d, IDC_SLOT).text, "3");
            }),
            step::Pick(IDC_SLOT, c.picked),
            step::Click(IDC_TEST),
            step::OK(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ(*tmpl::View(kKr9030, &m->record).Module_Slot, c.slot);
        ASSERT_EQ(ui::MessageBoxes().size(), 1u);
        EXPECT_EQ(ui::MessageBoxes()[0].caption, "Test module: COM1, address 1");
        EXPECT_NE(ui::MessageBoxes()[0].text.find("Module type 3030."), std::string::npos)
            << ui::MessageBoxes()[0].text;
        // The Test button sends the check and the type query for the picked slot: slot 1 uses "T"
        // and slot 4 uses "T1".
        EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$012", c.typeQuery}));
        vnxhost::DeleteModule(m);
    }
}

TEST_F(SlotCards, WhileRunningTheSlotListIsLockedWhereTheFamilySays) {
    bExperimentIsRunning = 1;
    for (const auto& [family, className, locked] :
         {std::tuple{&kKr9030, "I9030_MODULE", false}, {&kKr9031, "I9031_MODULE", true}}) {
        SCOPED_TRACE(className);
        vnxhost::ModuleInstance* m = Module(*family, className, 1, 3, 0x01);
        ASSERT_TRUE(m);
        ui::Script({
            step::Inspect([&, locked = locked](HWND d) {
                // Only kr9031's hardwareControls lock the slot list, while the Test button is off
                // for both families while running.
                EXPECT_EQ(ui::Read(d, IDC_SLOT).enabled, !locked);
                EXPECT_FALSE(ui::Read(d, IDC_TEST).enabled);
            }),
            step::Cancel(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        vnxhost::DeleteModule(m);
    }
}

} // namespace
