// The bus layer as each build compiles it: what differs per build
// comes from the build's profile.
#include "tests/bus/bus_fixture.h"

#include "bus/scan_kinds.h"
#include "bus/scan_slots.h"
#include "framework/probe.h"

#include <cstring>
#include <string>

namespace {

using bustest::BusTest;

bool is24k() {
    // The build is told by the name in its profile.
    return std::string(ThisBuild().name) == "24K";
}

TEST_F(BusTest, TheSeventhBaudRateOnlyIn24k) {
    ASSERT_TRUE(sim().AddPort(1));
    // The second field is baud-rate index 6, the seventh from zero.
    ComPortConfig c{1, 6, 8, 1, 0, 1, {}};
    PutPortConfig(&c);
    ASSERT_EQ(OpenCom(1, "t"), 1);
    SerialState s;
    ASSERT_TRUE(SerialGetState(ComHandle(1), &s));
    // Only the 24K build maps index 6 to 115200; the others map it to 0 and opening the port
    // records exactly one internal error.
    if (is24k()) {
        EXPECT_EQ(s.baudRate, 115200u);
        EXPECT_TRUE(vnxhost::InternalErrors().empty());
    } else {
        EXPECT_EQ(BaudRateOf(6), 0u);
        ASSERT_EQ(vnxhost::InternalErrors().size(), 1u);
        EXPECT_EQ(vnxhost::InternalErrors()[0].text, "Unexpected Baud Rate");
    }
}

TEST_F(BusTest, SlotRequestsAndTheHigherKindsFollowTheBuild) {
    addPort(1);
    modsim::SimModule* module = addModule(1, 0x01, 5017);
    ModuleRecord record{};
    std::strcpy(record.name, "M");
    ASSERT_EQ(ScanInit(), 1);
    BYTE data = 0x5A;
    // The slot request writes byte 0x5A to slot 3 of the module at address 0x01.
    int slot = ScanAddWriteSlotDo(1, 0x01, 3, &data, FALSE);
    BYTE dio = 0;
    int dioAt3 = ScanAddReadDioAt3(1, 0x01, &dio, FALSE);
    ASSERT_GE(dioAt3, 0);
    if (is24k()) {
        // No slot field and kinds 1 to 25 only: nothing is sent for kind 26.
        EXPECT_EQ(slot, -1);
        EXPECT_EQ(vnxhost::InternalErrors().back().text, "slot request");
        ASSERT_EQ(ScanBegin(dioAt3, &record), 1);
        EXPECT_EQ(stepUntilSettled(), SS_ERROR);
        ScanRelease(1);
        EXPECT_EQ(ReadSlotType(1, 0x01, 0, FALSE), 0);
        EXPECT_TRUE(sim().Lines().empty());
    } else {
        ASSERT_GE(slot, 0);
        ASSERT_EQ(ScanBegin(slot, &record), 1);
        EXPECT_EQ(stepUntilSettled(), SS_READY);
        ScanRelease(1);
        ASSERT_TRUE(sim().WaitForLines(1));
        // The line carries address 01, slot 3 and byte 5A from the request.
        EXPECT_EQ(sim().Lines()[0].text, "#01S3005A");
    }
    (void)module;
}

// The card kinds 29 to 34 are the 3K build's: elsewhere nothing is sent.
TEST_F(BusTest, OnlyThe3kBuildReadsACardChannel) {
    addPort(1);
    modsim::SimModule controller;
    controller.address = 0x1A;
    controller.controller = true;
    // Card 5 reports 4.5 on analog channel 3, which is the slot and channel the request reads.
    controller.cards[5].kind = modsim::CardKind::AnalogIn;
    controller.cards[5].analog[3] = modsim::ValueSource::Constant(4.5);
    sim().AddModule(1, controller);
    ModuleRecord record{};
    std::strcpy(record.name, "M");
    ASSERT_EQ(ScanInit(), 1);
    float value = 0;
    int handle = ScanAddReadSlotAi(1, 0x1A, 5, 3, &value, FALSE);
    if (is24k()) {
        // The 24K build refuses the request itself, so there is no scan to run.
        EXPECT_EQ(handle, -1);
        return;
    }
    ASSERT_EQ(ScanBegin(handle, &record), 1);
    const bool is3k = std::string(ThisBuild().name) == "3K";
    // Builds other than 3K and 24K accept the handle, but the scan ends in SS_ERROR without
    // sending a line.
    EXPECT_EQ(stepUntilSettled(), is3k ? SS_READY : SS_ERROR);
    ScanRelease(1);
    if (is3k) {
        ASSERT_TRUE(sim().WaitForLines(1));
        // The line carries address 1A, slot 5 and channel 3.
        EXPECT_EQ(sim().Lines()[0].text, "#1AS5C3");
        EXPECT_EQ(value, 4.5f);
    } else {
        EXPECT_TRUE(sim().Lines().empty());
    }
}

} // namespace
