// The 3K scheduler's slot requests against a simulated slot controller: each
// adder's command with the controller's address and the card's slot, and the
// card's reply in the request's data.
#include "tests/bus/bus_fixture.h"

#include "bus/scan_kinds.h"
#include "bus/scan_slots.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using bustest::BusTest;

// This appends the two-digit hex checksum that a controller with checksums expects, for building
// the expected lines.
std::string withSum(std::string text) {
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X", modsim::Checksum(text));
    return text + sum;
}

class SlotKinds : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        // The read-back's time-out runs on the test clock: let each look move it on.
        plat::clock::UseTestClock(100000, 2);
        Brand = BRAND_QARL;
        addPort(1);
        // The name begins every error text the scan reports, as in the failure cases below.
        std::strcpy(record.name, "I3049-O-00");
        // Each test needs the scheduler initialised before its requests are added.
        ASSERT_EQ(ScanInit(), 1);
    }

    // A controller at `address` with one card in `slot`.
    modsim::SimModule* controller(int address, int slot, const modsim::SimCard& card,
                                  bool checksum = false) {
        modsim::SimModule m;
        m.address = address;
        m.checksum = checksum;
        m.controller = true;
        m.cards[static_cast<size_t>(slot)] = card;
        return sim().AddModule(1, m);
    }

    ScanState run(int handle) {
        EXPECT_GE(handle, 0);
        // The request runs alone until it settles, and is released afterwards so that it does not
        // stay for the next run.
        EXPECT_EQ(ScanBegin(handle, &record), 1);
        ScanState s = stepUntilSettled();
        ScanRelease(1);
        return s;
    }

    ModuleRecord record{};
};

modsim::SimCard card(modsim::CardKind kind, uint32_t in = 0, uint32_t out = 0) {
    modsim::SimCard c;
    c.kind = kind;
    c.digitalIn = in;
    c.digitalOut = out;
    return c;
}

TEST_F(SlotKinds, EachAdderSendsItsCommandAndTakesItsReply) {
    using modsim::CardKind;
    modsim::SimCard analogIn = card(CardKind::AnalogIn);
    analogIn.analog[3] = modsim::ValueSource::Constant(4.5);
    modsim::SimCard analogOutAt7 = card(CardKind::AnalogOut);
    analogOutAt7.analogOut.fill(7.0);
    struct Case {
        const char* what;
        int address, slot;
        modsim::SimCard card;
        std::function<int(int address, int slot)> add; // registers the request
        std::vector<std::string> lines;
        std::function<void(const modsim::SimCard&)> check;
    };
    WORD word = 0;
    BYTE byte = 0;
    float value = 0;
    // Each case registers one request, runs it, and compares the lines sent with the card's state
    // afterwards. word, byte and value are shared buffers that the requests read from or write to.
    const Case cases[] = {
        {"kind 29 keeps outputs 0 to 15 as the card holds them",
         1,
         2,
         card(CardKind::DigitalOut32, 0, 0x1234ABCD),
         [&](int a, int s) {
             word = 0x00F1; // outputs 16 and 20 to 23
             return ScanAddWriteSlotDo16Hi(1, a, s, &word, FALSE);
         },
         {"@01S2", "@01S200F1ABCD"},
         [](const modsim::SimCard& c) { EXPECT_EQ(c.digitalOut, 0x00F1ABCDu); }},
        {"kind 30 reads inputs 0 to 15",
         1,
         2,
         card(CardKind::DigitalIn32, 0x1234ABCD),
         [&](int a, int s) { return ScanAddReadSlotDi16(1, a, s, &word, FALSE); },
         {"@01S2"},
         [&](const modsim::SimCard&) { EXPECT_EQ(word, 0xABCD); }},
        {"kind 31 reads inputs 16 to 31",
         1,
         2,
         card(CardKind::DigitalIn32, 0x1234ABCD),
         [&](int a, int s) { return ScanAddReadSlotDi16Hi(1, a, s, &word, FALSE); },
         {"@01S2"},
         [&](const modsim::SimCard&) { EXPECT_EQ(word, 0x1234); }},
        {"kind 32 reads an 8-channel card",
         1,
         6,
         card(CardKind::DigitalIn8, 0x5A),
         [&](int a, int s) { return ScanAddReadSlotDi8(1, a, s, &byte, FALSE); },
         {"@01S6"},
         [&](const modsim::SimCard&) { EXPECT_EQ(byte, 0x5A); }},
        {"kind 33 reads one analog channel",
         0x1A,
         5,
         analogIn,
         [&](int a, int s) { return ScanAddReadSlotAi(1, a, s, 3, &value, FALSE); },
         {"#1AS5C3"},
         [&](const modsim::SimCard&) { EXPECT_EQ(value, 4.5f); }},
        {"kind 34 writes one analog channel",
         2,
         0,
         card(CardKind::AnalogOut),
         [&](int a, int s) {
             value = 5.0f;
             return ScanAddWriteSlotAo(1, a, s, 1, &value, FALSE);
         },
         {"#02S0C1+05.000"},
         [](const modsim::SimCard& c) { EXPECT_EQ(c.analogOut[1], 5.0); }},
        {"kind 34 with two integer digits",
         3,
         0,
         card(CardKind::AnalogOut),
         [&](int a, int s) {
             value = 12.5f;
             return ScanAddWriteSlotAo(1, a, s, 1, &value, FALSE);
         },
         {"#03S0C1+12.500"},
         [](const modsim::SimCard& c) { EXPECT_EQ(c.analogOut[1], 12.5); }},
        {"kind 34 sends the sign of a negative value once",
         4,
         1,
         card(CardKind::AnalogOut),
         [&](int a, int s) {
             value = -5.0f;
             return ScanAddWriteSlotAo(1, a, s, 0, &value, FALSE);
         },
         {"#04S1C0-05.000"},
         [](const modsim::SimCard& c) { EXPECT_EQ(c.analogOut[0], -5.0); }},
        // A range's lower bound 0 held by a clamp may be -0.0.
        {"kind 34 sends a negative zero unsigned",
         5,
         1,
         analogOutAt7,
         [&](int a, int s) {
             value = -0.0f;
             return ScanAddWriteSlotAo(1, a, s, 0, &value, FALSE);
         },
         {"#05S1C0+00.000"},
         [](const modsim::SimCard& c) {
             EXPECT_EQ(c.analogOut[0], 0.0);
             EXPECT_FALSE(std::signbit(c.analogOut[0]));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* m = controller(c.address, c.slot, c.card);
        sim().ClearLines();
        EXPECT_EQ(run(c.add(c.address, c.slot)), SS_READY) << ScanErrorText(1);
        sim().WaitForLines(c.lines.size(), 1000);
        EXPECT_EQ(sentTexts(), c.lines);
        sim().Edit([&] { c.check(m->cards[static_cast<size_t>(c.slot)]); });
        // The controller is moved to 0xFF so that the next case's controller at the same address
        // is the one that answers.
        sim().Edit([&] { m->address = 0xFF; }); // out of the way of the next case
    }
}

TEST_F(SlotKinds, AReadBackWithChecksumLosesItsChecksumBeforeTheHalfIsKept) {
    modsim::SimModule* m =
        controller(1, 2, card(modsim::CardKind::DigitalOut32, 0, 0x1234ABCD), true);
    WORD low = 0x00F0;
    // The low write reads 0x1234ABCD back and sends "123400F0". The high write then reads
    // 0x123400F0 and sends "800100F0", so the checksum was dropped from each reply before its half
    // was kept.
    EXPECT_EQ(run(ScanAddWriteSlotDo16(1, 1, 2, &low, TRUE)), SS_READY) << ScanErrorText(1);
    WORD high = 0x8001;
    EXPECT_EQ(run(ScanAddWriteSlotDo16Hi(1, 1, 2, &high, TRUE)), SS_READY) << ScanErrorText(1);
    sim().WaitForLines(4, 5000);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{withSum("@01S2"), withSum("@01S2123400F0"),
                                                     withSum("@01S2"), withSum("@01S2800100F0")}));
    sim().Edit([&] { EXPECT_EQ(m->cards[2].digitalOut, 0x800100F0u); });
}

TEST_F(SlotKinds, AFailedOrShortReadBackEndsTheRequestWithoutAWrite) {
    struct Case {
        const char* what;
        modsim::CardKind card;
        modsim::Fault fault;
        int faults;
        const char* error;
        size_t readBacks;
    } cases[] = {
        // The read-back is asked again as any command is.
        {"no reply", modsim::CardKind::DigitalOut32, modsim::Fault::Silent, 2,
         "I3049-O-00: Module on COM1 , address 1 doesn't reply.", 2},
        // An 8-channel card reports two digits: there is no half to keep, and
        // a wrong reply is asked again once.
        {"too short a reply", modsim::CardKind::DigitalOut8, modsim::Fault::None, 0,
         "I3049-O-00: Communication problem. Module on COM1, address 1.", 2},
    };
    int address = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++address;
        controller(address, 2, card(c.card, 0, 0x12));
        if (c.fault != modsim::Fault::None)
            sim().InjectFault(1, address, c.fault, c.faults);
        sim().ClearLines();
        WORD high = 0x0001;
        EXPECT_EQ(run(ScanAddWriteSlotDo16Hi(1, address, 2, &high, FALSE)), SS_ERROR);
        std::string expected = c.error;
        // The expected text names the address of each case, which counts up from 1.
        expected.replace(expected.find("address 1"), 9, "address " + std::to_string(address));
        EXPECT_EQ(ScanErrorText(1), expected);
        sim().WaitForLines(c.readBacks, 1000);
        char readBack[8];
        std::snprintf(readBack, sizeof readBack, "@%02XS2", address);
        // Only read-back lines appear, so the failed request never reached its write.
        EXPECT_EQ(sentTexts(), std::vector<std::string>(c.readBacks, readBack));
    }
}

TEST_F(SlotKinds, AnAnalogReadWithoutAChannelIsNoCommand) {
    controller(1, 0, card(modsim::CardKind::AnalogIn));
    float value = 0;
    // Channel -1 ends the request in an error before any line is sent.
    EXPECT_EQ(run(ScanAddReadSlotAi(1, 1, 0, -1, &value, FALSE)), SS_ERROR);
    EXPECT_TRUE(sentTexts().empty());
}

} // namespace
