// The analog input cards kr2919, kr2954 and kr2964 of the 3K build against a
// simulated slot controller: their start under each Brand, their channel
// reads, their refusals, the slot check at load and their dialogs. Expected
// lines come from the cards' command set.
#include "tests/slot3k/analog_card_fixture.h"

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;
using analogcards::Cs;
using analogcards::Lines;

// Offsets of the input cards' record.
constexpr size_t kSlot = 392, kType = 396, kMask = 400, kPort = 404;

class AnalogInputCards : public analogcards::AnalogCardTest {
  protected:
    vnxhost::ModuleInstance* Module(const char* className, int address, int slot, WORD mask) {
        return AnalogCardTest::Module(className, false, address, slot, mask, kMask, kPort);
    }
};

TEST_F(AnalogInputCards, EachCardIsConfiguredInItsSlotAndReadChannelByChannel) {
    struct Case {
        const char* what;
        BrandCode brand;
        const char* className;
        int card; // the card number in the slot
        int address, slot;
        WORD mask;
        int type;        // the module's Range or TC_Type
        int cardType;    // what the card holds
        uint8_t enabled; // the card's enabled channels
        bool checksum;   // the controller answers with checksums only
        Lines start, pass;
        int typeAfter; // what the card holds afterwards
        uint8_t enabledAfter;
    } cases[] = {
        {"kr2919: type and channels set",
         BRAND_QARL,
         "I3019-I_MODULE",
         3019,
         1,
         3,
         0x85,
         13,
         8,
         0x0F,
         false,
         {"$012", "$01T", "$01S3B", "$01S3A0D00", "$01S36", "$01S35FF"},
         {"#01S3C0", "#01S3C2", "#01S3C7"},
         13,
         0xFF},
        {"kr2919: nothing to set, slot 5",
         BRAND_DEFAULT,
         "KR2919_MODULE",
         3019,
         2,
         5,
         0x01,
         8,
         8,
         0xFF,
         false,
         {"$022", "$02T1", "$02S5B", "$02S56"},
         {"#02S5C0"},
         8,
         0xFF},
        {"kr2919 with checksums",
         BRAND_XX03,
         "S5919-I_MODULE",
         3019,
         1,
         3,
         0x02,
         13,
         8,
         0xFF,
         true,
         {"$012", "$012", Cs("$012"), Cs("$01T"), Cs("$01S3B"), Cs("$01S3A0D40"), Cs("$01S36")},
         {Cs("#01S3C1")},
         13,
         0xFF},
        {"kr2954: thermocouple K set",
         BRAND_QARL,
         "I24054_I_MODULE",
         3054,
         0x1A,
         6,
         0x03,
         15,
         14,
         0x0F,
         false,
         {"$1A2", "$1AT1", "$1AS6B", "$1AS6A0F00"},
         {"#1AS6C0", "#1AS6C1"},
         15,
         0x0F},
        {"kr2954: type as held",
         BRAND_XX04,
         "ZVTH8_MODULE",
         3054,
         1,
         0,
         0x01,
         14,
         14,
         0x0F,
         false,
         {"$012", "$01T", "$01S0B"},
         {"#01S0C0"},
         14,
         0x0F},
        {"kr2964: all channels, every start",
         BRAND_QARL,
         "I3064-I_MODULE",
         3064,
         1,
         2,
         0x81,
         13,
         8,
         0xFF,
         false,
         {"$012", "$01T", "$01S25FF"},
         {"#01S2C0", "#01S2C7"},
         8,
         0xFF},
        {"kr2964 under XX06",
         BRAND_XX06,
         "S3964_MODULE",
         3064,
         3,
         7,
         0x01,
         8,
         8,
         0x00,
         false,
         {"$032", "$03T1", "$03S75FF"},
         {"#03S7C0"},
         8,
         0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register(c.brand);
        modsim::SimModule* controller = Controller(c.address, c.slot, c.card, c.checksum);
        sim().Edit([&] {
            controller->cards[static_cast<size_t>(c.slot)].typeCode = c.cardType;
            controller->cards[static_cast<size_t>(c.slot)].channelEnable = c.enabled;
        });
        vnxhost::ModuleInstance* m = Module(c.className, c.address, c.slot, c.mask);
        ASSERT_TRUE(m);
        At<int32_t>(m, kType) = c.type;
        vnxhost::ClearRecords();
        sim().ClearLines();

        ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
        EXPECT_EQ(sentTexts(), c.start);
        sim().ClearLines();
        ASSERT_TRUE(OnePass(m)) << ScanErrorText(1);
        sim().WaitForLines(c.pass.size(), 1000);
        EXPECT_EQ(sentTexts(), c.pass);
        for (int k = 0, bit = 0; k < std::popcount(c.mask); ++k, ++bit) {
            while (!(c.mask & (1 << bit)))
                ++bit;
            const auto& blocks = vnxhost::ReleasedBlocks(&m->connectors[static_cast<size_t>(k)]);
            ASSERT_EQ(blocks.size(), 1u) << "output " << k;
            EXPECT_EQ(blocks[0].samples[0], static_cast<float>(1.25 * bit - 2.5)) << "output " << k;
        }
        sim().Edit([&] {
            const modsim::SimCard& held = controller->cards[static_cast<size_t>(c.slot)];
            EXPECT_EQ(held.channelEnable, c.enabledAfter);
            EXPECT_EQ(held.typeCode, c.typeAfter);
        });
        EXPECT_TRUE(vnxhost::Warnings().empty());
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
        vnxhost::DeleteModule(m);
        sim().Edit([&] { controller->address = 0xFF; }); // out of the next case's way
    }
}

TEST_F(AnalogInputCards, ACardThatIsSilentOrOfAnotherTypeIsRefused) {
    struct Case {
        const char* what;
        const char* className;
        bool controller; // else nothing answers at that address
        int card;        // in slot 1; 0: a module without the type query
        int answer;      // to the start question; 0 when none is asked
        int started;
        const char* warning; // null: none
        int stops;
        Lines sent;
    } cases[] = {
        {"kr2954 silent: no question",
         "I24054_I_MODULE",
         false,
         3054,
         0,
         0,
         "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?",
         1,
         {"$012", "$012", "$012B7", "$012B7"}},
        {"kr2919 silent, No",
         "I3019-I_MODULE",
         false,
         3019,
         IDNO,
         0,
         "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?",
         0,
         {"$012", "$012", "$012B7", "$012B7"}},
        {"kr2964 silent, Yes: no type check, no configuration",
         "I3064-I_MODULE",
         false,
         3064,
         IDYES,
         1,
         nullptr,
         0,
         {"$012", "$012", "$012B7", "$012B7"}},
        {"kr2919: another card",
         "I3019-I_MODULE",
         true,
         3054,
         0,
         0,
         "Wrong module type connected.",
         1,
         {"$012", "$01T"}},
        {"kr2954: no type read",
         "I24054_I_MODULE",
         true,
         0,
         0,
         0,
         "Wrong module type connected.",
         1,
         {"$012", "$01T", "$01T"}}, // asked once more
        // Type 0 passes; the module without slots then refuses the configuration.
        {"kr2964: no type read is accepted",
         "I3064-I_MODULE",
         true,
         0,
         0,
         0,
         "Communication problem with this module occured.",
         1,
         {"$012", "$01T", "$01T", "$01S15FF", "$01S15FF"}},
    };
    Register(BRAND_QARL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* controller = nullptr;
        if (c.controller) {
            controller = Controller(1, 1, c.card == 0 ? 3064 : c.card);
            if (c.card == 0) // a module that knows no type query
                sim().Edit([&] { controller->controller = false; });
        }
        vnxhost::ModuleInstance* m = Module(c.className, 1, 1, 0x01);
        ASSERT_TRUE(m);
        vnxhost::ClearRecords();
        ui::ClearRecords();
        sim().ClearLines();
        if (c.answer)
            ui::QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.started);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.sent);
        if (c.warning) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].caption, "Card");
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        ASSERT_EQ(ui::MessageBoxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(ui::MessageBoxes()[0].text, "Modul nicht ansprechbar. Trotzdem starten ?");
        }
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        if (controller)
            sim().Edit([&] { controller->address = 0xFF; });
    }
}

TEST_F(AnalogInputCards, ASlotBeyondSevenIsRefusedAtLoadAndAtStart) {
    Register(BRAND_QARL);
    const char* refused = "The setting Module_Slot of this module is out of range.\n"
                          "Module_Slot is 9, outside 0 to 7.";
    for (const auto& [className, output] : {std::pair{"I3019-I_MODULE", false},
                                            {"I24054_I_MODULE", false},
                                            {"I3064-I_MODULE", false},
                                            {"I2936O_MODULE", true}}) {
        SCOPED_TRACE(className);
        std::vector<BYTE> settings = vnxhost::NewModuleSettings(className);
        ASSERT_FALSE(settings.empty());
        *reinterpret_cast<int32_t*>(settings.data() + kSlot) = 9;
        vnxhost::ClearRecords();
        vnxhost::ModuleShape shape{"Card", "", output ? 1 : 0, output ? 0 : 1};
        LRESULT loaded = 1;
        vnxhost::ModuleInstance* loadedModule =
            vnxhost::LoadModule(className, settings, &loaded, &shape);
        EXPECT_EQ(loaded, 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, refused);
        if (loadedModule)
            vnxhost::DeleteModule(loadedModule);

        vnxhost::ModuleInstance* m = AnalogCardTest::Module(
            className, output, 1, 9, 0x01, output ? 396 : kMask, output ? 472 : kPort);
        ASSERT_TRUE(m);
        vnxhost::ClearRecords();
        sim().ClearLines();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0);
        EXPECT_TRUE(sentTexts().empty()) << "nothing reaches another card";
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, refused);
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

TEST_F(AnalogInputCards, TheTypeListsOfferTheCardsTypesAndSetTheUnits) {
    struct Case {
        BrandCode brand;
        const char* className;
        int list;
        int stored; // the type the module holds when the dialog opens
        Lines entries;
        const char* shown;
        int picked; // -1: the list is not there to pick from
        int type;   // stored after the pick
        const char* unit;
        const char* caption;
        bool listVisible;
    } cases[] = {
        {BRAND_QARL,
         "I24054_I_MODULE",
         1053,
         6,
         {"+-15 mV", "+-50 mV", "+-100 mV", "+-500 mV", "+-1V", "+-2.5 V", "+-20 mA", "Type J",
          "Type K", "Type T", "Type E", "Type R", "Type S", "Type B", "Type N", "Type C"},
         "+-20 mA",
         5,
         5,
         "V", // the +-2.5 V range reads volts
         "QARD I24054-I",
         true},
        {BRAND_DEFAULT,
         "KR2954_MODULE",
         1053,
         22,
         {"Type J", "Type K", "Type T", "Type E", "Type R", "Type S", "Type B", "Type N", "Type C"},
         "Type C",
         1,
         15,
         "oC",
         "XX02 Module KR-2019 (Voltage Measurement)",
         true},
        {BRAND_XX01,
         "1919_MODULE",
         1054,
         8,
         {"+/- 10 V", "+/- 5 V", "+/- 1 V", "+/- 500 mV", "+/- 150 mV", "+/- 20 mA"},
         "+/- 10 V",
         4,
         12,
         "mV",
         "XX01-1919",
         true},
        {BRAND_XX05,
         "O2964_MODULE",
         1054,
         8,
         {"+/- 10 V", "+/- 5 V", "+/- 1 V", "+/- 500 mV", "+/- 150 mV", "+/- 20 mA"},
         "+/- 10 V",
         -1,
         8,
         "V",
         "TVL 2964",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Register(c.brand);
        vnxhost::ModuleInstance* m = Module(c.className, 1, 3, 0x03);
        ASSERT_TRUE(m);
        At<int32_t>(m, kType) = c.stored;
        ui::Script({
            step::Inspect([&](HWND d) {
                EXPECT_EQ(ui::Read(d, c.list).items, c.entries);
                EXPECT_EQ(ui::Read(d, c.list).text, c.shown);
                EXPECT_EQ(ui::Read(d, c.list).visible, c.listVisible);
                char caption[80] = "";
                GetWindowText(d, caption, sizeof caption);
                EXPECT_STREQ(caption, c.caption);
            }),
            step::Inspect([&](HWND d) {
                EXPECT_EQ(ui::Read(d, c.list).enabled, c.listVisible);
                if (c.picked >= 0)
                    ui::Pick(d, c.list, c.picked);
                EXPECT_EQ(ui::Read(d, 23931).text, c.unit);
            }),
            step::OK(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ(At<int32_t>(m, kType), c.type);
        for (int channel = 0; channel < 8; ++channel)
            EXPECT_STREQ(reinterpret_cast<const char*>(m->settings.data() + 496 + 64 * channel),
                         c.unit)
                << channel;
        vnxhost::DeleteModule(m);
    }
}

TEST_F(AnalogInputCards, WhileRunningTheTypeListIsLockedAndTheSlotListIsNot) {
    Register(BRAND_QARL);
    bExperimentIsRunning = 1;
    for (const auto& [className, list] :
         {std::pair{"I3019-I_MODULE", 1054}, {"I24054_I_MODULE", 1053}}) {
        SCOPED_TRACE(className);
        vnxhost::ModuleInstance* m = Module(className, 1, 3, 0x01);
        ASSERT_TRUE(m);
        ui::Script({
            step::Inspect([&, list = list](HWND d) {
                EXPECT_FALSE(ui::Read(d, list).enabled);
                EXPECT_TRUE(ui::Read(d, 1057).enabled);
                EXPECT_EQ(ui::Read(d, 1057).items.front(), "0");
                EXPECT_EQ(ui::Read(d, 1057).text, "3");
            }),
            step::Cancel(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        vnxhost::DeleteModule(m);
    }
}

} // namespace
