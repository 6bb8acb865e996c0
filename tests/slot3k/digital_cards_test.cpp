// The digital input and output cards against a simulated slot controller, as
// the host runs them under each Brand that offers them: created, started,
// run through one pass and stopped; and the halves of the 32-channel output
// card when the card's read-back fails.
#include "families/template/family.h"
#include "framework/watchdog.h"
#include "tests/slot3k/slot_card_fixture.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

TMPL_DECLARE_ENTRY_POINTS(Kr2981o);
TMPL_DECLARE_ENTRY_POINTS(Kr2925);
TMPL_DECLARE_ENTRY_POINTS(Kr2949o);
TMPL_DECLARE_ENTRY_POINTS(Kr2949o1);
TMPL_DECLARE_ENTRY_POINTS(Kr2925i);
TMPL_DECLARE_ENTRY_POINTS(Kr2939o);
TMPL_DECLARE_ENTRY_POINTS(Kr2967);
TMPL_DECLARE_ENTRY_POINTS(Kr2943o);

namespace {

namespace ws = vnxhost::worksheet;
using modsim::CardKind;

// Offsets of the cards' record.
constexpr size_t kName = 4, kAddress = 388, kSlot = 392, kMask = 396, kPort = 400;

const BrandCode kBrands[] = {BRAND_DEFAULT, BRAND_XX01, BRAND_XX04, BRAND_XX03,
                             BRAND_XX06,    BRAND_XX05, BRAND_QARL};

class DigitalCards : public slotcards::SlotCardTest {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        WatchdogReset();
    }
    void TearDown() override {
        WatchdogReset();
        HostBusTest::TearDown();
    }

    // The cards registered under `brand`, as the 3K plug-in does at its start.
    static void RegisterUnder(BrandCode brand) {
        ScanExit(); // the scheduler's and the monitor's memory is the host's
        MonitorStop();
        vnxhost::Reset();
        UseCom1(brand);
        LowestModuleAddress = brand == BRAND_DEFAULT || brand == BRAND_XX01 ? 1 : 0;
        vnxhost::AddLinkedPlugin("QarLink_3K.so", [] {
            Kr2981o_Register();
            Kr2925_Register();
            Kr2949o_Register();
            Kr2949o1_Register();
            Kr2925i_Register();
            Kr2939o_Register();
            Kr2967_Register();
            Kr2943o_Register();
        });
    }
    // The class of the type with menu command `menu`, or "" when it is not
    // registered or an earlier type has its class name (as kr2943o under XX04:
    // the host creates the first type of a name).
    static std::string ClassOf(int menu) {
        for (const auto& plugin : vnxhost::Plugins())
            for (const vnxhost::RegisteredClass& r : plugin->classes)
                if (r.def.menuCommand == menu &&
                    vnxhost::FindClass(r.className)->def.menuCommand == menu)
                    return r.className;
        return "";
    }

    // A module with one channel per bit of `mask`, on COM1.
    static vnxhost::ModuleInstance* Module(const std::string& className, bool input, int address,
                                           int slot, WORD mask) {
        vnxhost::ModuleInstance* m = PlaceCard(className, input, mask);
        if (m)
            OnCom1(m, address, slot, mask, kMask, kPort);
        return m;
    }
};

using slotcards::Card;

struct CardCase {
    int menu; // the type
    bool input;
    int address, slot;
    WORD mask;
    modsim::SimCard card;
    std::vector<float> inputs; // output cards: the newest sample of each worksheet input
    std::vector<std::string> start, pass;
    std::vector<float> outputs; // input cards: each worksheet output's value
    uint32_t cardOutputs;       // output cards: the card's outputs afterwards
};

TEST_F(DigitalCards, EachCardStartsAndRunsOnItsSlotUnderEveryBrandThatOffersIt) {
    const CardCase cases[] = {
        // kr2925 and kr2925i read the same command, each its own half.
        {2951,
         true,
         1,
         3,
         0x8001,
         Card(CardKind::DigitalIn32, "25", 0x1234ABCD),
         {},
         {"$012", "$01T"},
         {"@01S3"},
         {5.0f, 5.0f},
         0},
        {2954,
         true,
         1,
         5,
         0x8001,
         Card(CardKind::DigitalIn32, "25", 0x1234ABCD),
         {},
         {"$012", "$01T1"},
         {"@01S5"},
         {0.0f, 0.0f},
         0},
        {2954,
         true,
         1,
         5,
         0x0014,
         Card(CardKind::DigitalIn32, "25", 0x1234ABCD),
         {},
         {"$012", "$01T1"},
         {"@01S5"},
         {5.0f, 5.0f},
         0},
        {2956,
         true,
         1,
         3,
         0x00FF,
         Card(CardKind::DigitalIn8, "67", 0x5A),
         {},
         {"$012", "$01T"},
         {"@01S3"},
         {0, 5, 0, 5, 5, 0, 5, 0},
         0},
        // The halves of the output card write the other half as the card holds it.
        {2952,
         false,
         1,
         2,
         0x8001,
         Card(CardKind::DigitalOut32, "49", 0, 0x1234ABCD),
         {5.0f, 2.0f},
         {"$012", "$01T"},
         {"@01S2", "@01S212348001"},
         {},
         0x12348001},
        {2953,
         false,
         1,
         2,
         0x0003,
         Card(CardKind::DigitalOut32, "49", 0, 0x1234ABCD),
         {5.0f, 1.5f},
         {"$012", "$01T"},
         {"@01S2", "@01S20001ABCD"},
         {},
         0x0001ABCD},
        {2950,
         false,
         0x0A,
         7,
         0x81,
         Card(CardKind::DigitalOut8, "81"),
         {3.0f, 3.0f},
         {"$0A2", "$0AT1"},
         {"#0AS70081"},
         {},
         0x81},
        {2957,
         false,
         0x0A,
         1,
         0x06,
         Card(CardKind::DigitalOut8, "43"),
         {1.6f, 0.0f},
         {"$0A2", "$0AT"},
         {"#0AS10002"},
         {},
         0x02},
        {2955,
         false,
         2,
         4,
         0x0F,
         Card(CardKind::DigitalOut8, "39"),
         {5, 5, 5, 5},
         {"$022", "$02T1"},
         {"#02S4000F"},
         {},
         0x0F},
    };
    int address = 0;
    for (const CardCase& c : cases) {
        int brands = 0;
        for (BrandCode brand : kBrands) {
            RegisterUnder(brand);
            const std::string className = ClassOf(c.menu);
            if (className.empty())
                continue;
            ++brands;
            SCOPED_TRACE(className);
            modsim::SimModule* controller = AddController(c.address, c.slot, c.card);
            vnxhost::ModuleInstance* m = Module(className, c.input, c.address, c.slot, c.mask);
            ASSERT_TRUE(m);
            // A new module's channel names, by Brand and kind.
            const char* named = c.input ? (brand == BRAND_QARL ? "DI %d" : "Vin %d") : "DO %d";
            for (int k : {0, 7}) {
                char name[24];
                std::snprintf(name, sizeof name, named, k);
                EXPECT_STREQ(reinterpret_cast<char*>(m->settings.data() + kName + 24 * k), name);
            }
            sim().ClearLines();

            ASSERT_NO_FATAL_FAILURE(StartAndPass(m, controller, c, !c.input));
            vnxhost::DeleteModule(m);
            sim().Edit([&] { controller->address = 0xE0 + address++; }); // out of the way
        }
        EXPECT_GE(brands, 2) << "type " << c.menu;
    }
}

TEST_F(DigitalCards, AnotherCardInTheSlotStopsTheStart) {
    struct Case {
        int menu;
        bool input;
        modsim::SimCard card;
    } cases[] = {
        {2951, true, Card(CardKind::DigitalIn8, "67")},
        {2956, true, Card(CardKind::DigitalIn32, "25")},
        {2952, false, Card(CardKind::DigitalOut8, "81")},
        {2950, false, Card(CardKind::DigitalOut8, "43")},
    };
    RegisterUnder(BRAND_QARL);
    int address = 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        AddController(++address, 2, c.card);
        vnxhost::ModuleInstance* m = Module(ClassOf(c.menu), c.input, address, 2, 0x0001);
        ASSERT_TRUE(m);
        vnxhost::ClearRecords();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].caption, "Card");
        EXPECT_EQ(vnxhost::Warnings()[0].text, "Wrong module type connected.");
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

// A half is written only with the other half as the card reported it: a
// read-back that fails or is no '>' with eight hex digits ends the request
// with its error and writes nothing, and no call asks without end.
TEST_F(DigitalCards, AHalfIsNeverWrittenWithoutAGoodReadBack) {
    struct Case {
        const char* what;
        int menu, address;
        modsim::Fault fault;
        std::vector<std::string> lines; // a failed read-back: the line asked, only
        const char* error;              // the error reaction's text; nullptr: written
        uint32_t cardOutputs;
    } cases[] = {
        {"good, low half",
         2952,
         1,
         modsim::Fault::None,
         {"@01S2", "@01S21234000F"},
         nullptr,
         0x1234000F},
        {"good, high half",
         2953,
         2,
         modsim::Fault::None,
         {"@02S2", "@02S2000FABCD"},
         nullptr,
         0x000FABCD},
        {"silent",
         2952,
         3,
         modsim::Fault::Silent,
         {"@03S2"},
         "Card: Module on COM1 , address 3 doesn't reply.",
         0x1234ABCD},
        {"invalid",
         2953,
         4,
         modsim::Fault::Garbage,
         {"@04S2"},
         "Card: Communication problem. Module on COM1, address 4.",
         0x1234ABCD},
    };
    RegisterUnder(BRAND_QARL);
    // The read-back's time-out runs on the test clock: let each look move it on.
    plat::clock::UseTestClock(100000, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* controller =
            AddController(c.address, 2, Card(CardKind::DigitalOut32, "49", 0, 0x1234ABCD));
        vnxhost::ModuleInstance* m = Module(ClassOf(c.menu), false, c.address, 2, 0x000F);
        ASSERT_TRUE(m);
        ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
        sim().WaitIdle();
        sim().ClearLines();
        vnxhost::ClearRecords();
        if (c.fault != modsim::Fault::None)
            sim().InjectFault(1, c.address, c.fault, -1);
        for (int k = 0; k < 4; ++k)
            vnxhost::QueueInputBlock(&m->record, k, {5.0f});
        const auto done = [&] {
            return tmpl::Runtime(&m->record).nextDue > 0 || !vnxhost::Warnings().empty();
        };
        size_t sent = 0;
        ASSERT_TRUE(CycleUntil(done, [&] {
            vnxhost::ProcessModule(m);
            sim().WaitIdle();
            const size_t now = sentTexts().size();
            EXPECT_LE(now - sent, 2u) << "at most two lines a call";
            sent = now;
        }));
        const std::vector<std::string> lines = sentTexts();
        if (c.error) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines, std::vector<std::string>(lines.size(), c.lines[0]))
                << "nothing but read-backs";
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.error);
            EXPECT_EQ(vnxhost::StopExperimentCalls(), 1) << "the module's error reaction";
        } else {
            EXPECT_EQ(lines, c.lines);
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        sim().Edit([&] { EXPECT_EQ(controller->cards[2].digitalOut, c.cardOutputs); });
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

TEST_F(DigitalCards, AWorksheetKeepsTheSlotAndALoadRefusesOneBeyondTheCard) {
    RegisterUnder(BRAND_QARL);
    for (int menu = 2950; menu <= 2957; ++menu) {
        const std::string className = ClassOf(menu);
        SCOPED_TRACE(className);
        const bool input = menu == 2951 || menu == 2954 || menu == 2956;
        vnxhost::ModuleInstance* m = Module(className, input, 0x1A, 6, 0x0003);
        ASSERT_TRUE(m);
        ws::Worksheet sheet;
        sheet.modules.push_back(ws::EntryOf(*m));
        const std::string text = ws::Format(sheet);
        EXPECT_NE(text.find("Module_Slot"), std::string::npos) << text;
        ws::Worksheet loaded;
        std::vector<vnxhost::ModuleInstance*> modules;
        std::string error;
        ASSERT_TRUE(ws::Parse(text, loaded, &error)) << error;
        ASSERT_TRUE(ws::Instantiate(loaded, modules, &error)) << error;
        ASSERT_EQ(modules.size(), 1u);
        EXPECT_EQ(modules[0]->settings, m->settings);
        vnxhost::DeleteModule(modules[0]);

        for (int slot : {7, 8, -1}) {
            std::vector<BYTE> settings = m->settings;
            std::memcpy(settings.data() + kSlot, &slot, sizeof slot);
            vnxhost::ClearRecords();
            LRESULT accepted = 0;
            vnxhost::ModuleInstance* l = vnxhost::LoadModule(className, settings, &accepted);
            EXPECT_EQ(accepted, slot == 7) << slot;
            EXPECT_EQ(vnxhost::Warnings().size(), slot == 7 ? 0u : 1u) << slot;
            vnxhost::DeleteModule(l);
        }
        vnxhost::DeleteModule(m);
    }
}

} // namespace
