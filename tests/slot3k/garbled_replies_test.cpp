// Garbled replies of the right first character, kind by kind: where a kind
// reads hex digits or a value, other characters there make a wrong reply
// (resent once, then reported), never a value and never part of a command.
// On the 3K build's code, which has every kind.
#include "tests/bus/bus_fixture.h"

#include "bus/scan_kinds.h"
#include "bus/transact.h"

#include <array>
#include <cstring>

namespace {

using bustest::BusTest;

constexpr int kGarbler = 7300; // a model that answers every command with `garbled`
std::string garbled;

class GarbledReplies : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        // The read-back's time-out runs on the test clock: let each look move it on.
        plat::clock::UseTestClock(100000, 20);
        static const bool added = [] {
            auto answer = [](modsim::SimModule&, std::string_view) {
                return std::optional<std::string>(garbled);
            };
            modsim::AddModelCommands(kGarbler,
                                     {{'#', "", answer}, {'$', "", answer}, {'@', "", answer}});
            return true;
        }();
        (void)added;
        addPort(1);
        addModule(1, 0x12, kGarbler);
        std::strcpy(record.name, "M12");
        ASSERT_EQ(ScanInit(), 1);
    }
    ModuleRecord record{};
};

TEST_F(GarbledReplies, AreWrongRepliesNeverValues) {
    struct Case {
        int kind;
        const char* reply;
        BrandCode brand = BRAND_QARL;
    } cases[] = {
        {REQ_READ_AI, ">\t\t\t\t"},
        {REQ_READ_AI, ">+05.1 3"},
        {REQ_READ_AI, ">nan"},
        {REQ_READ_DI_AT3, "!00\t\t00"},
        {REQ_READ_DI_AT3, "!00a500"},
        {REQ_READ_DI_AT1, "!G500"},
        {REQ_READ_DI16, "!12 400"},
        {REQ_READ_DI16_KR2049I, "!\t\t\t\t00"},
        {REQ_READ_DIO, "!120AA\tB"},
        {REQ_READ_DIO_AT4, "!120\tA00"},
        {REQ_READ_DIO_AT3, "!12x"},
        {REQ_READ_EVENT, "!12000\t2"},
        {REQ_READ_EVENT_KR2085, "!12 42"},
        {REQ_READ_EVENT_KR2027, "!12-0042"},
        {REQ_READ_COUNTER, ">FFFF\tFFF"},
        {REQ_READ_COUNTER, ">12.5\t", BRAND_DEFAULT},
        {REQ_READ_DI32, "!00A1B2C3D\t"},
        {REQ_READ_AO_DI, "!12\t"},
        {REQ_READ_SLOT_DI16, ">1234ABC\t"},
        {REQ_READ_SLOT_DI16_HI, ">12\t4ABCD"},
        {REQ_READ_SLOT_DI8, ">\t\t"},
        {REQ_READ_SLOT_AI, ">+04.5OO"},
        // The read-back of a half of a 32-channel card is '>' and eight hex digits.
        {REQ_WRITE_SLOT_DO16, ">    0000"},
        {REQ_WRITE_SLOT_DO16, ">1234"},
        {REQ_WRITE_SLOT_DO16, "?12"},
        {REQ_WRITE_SLOT_DO16, "!1234ABCD"},
        {REQ_WRITE_SLOT_DO16_HI, ">1234    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " reply " << c.reply);
        Brand = c.brand;
        garbled = c.reply;
        sim().ClearLines();
        // A line with a control character may be noise ahead of the module's
        // reply, which the port then owes a while: each case starts owing none.
        ForgetOwedLines();
        std::array<BYTE, 8> data;
        data.fill(0xA5);
        const bool slotKind = c.kind >= REQ_WRITE_SLOT_DO;
        const int handle = slotKind ? ScanAddSlotRequest(c.kind, 1, 0x12, 2, 1, data.data(), FALSE)
                                    : ScanAddRequest(c.kind, 1, 0x12, 1, data.data(), FALSE);
        ASSERT_EQ(ScanBegin(handle, &record), 1);
        EXPECT_EQ(stepUntilSettled(), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1), "M12: Communication problem. Module on COM1, address 18.");
        ScanRelease(1);
        std::array<BYTE, 8> untouched;
        untouched.fill(0xA5);
        EXPECT_EQ(data, untouched);
        // Asked twice; a write whose read-back is garbled never leaves.
        sim().WaitIdle();
        const auto lines = sentTexts();
        const bool readBack = c.kind == REQ_WRITE_SLOT_DO16 || c.kind == REQ_WRITE_SLOT_DO16_HI;
        const std::string asked = readBack ? "@12S2" : lines.empty() ? "" : lines.front();
        EXPECT_EQ(lines, std::vector<std::string>(2, asked));
    }
}

} // namespace
