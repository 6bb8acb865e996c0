// kr2936 through a worksheet file: the host keeps the inputs' channel
// numbers with it, from which the module rebuilds its channel mask at load.
#include "host/utility.h"
#include "tests/slot3k/analog_card_fixture.h"
#include "tests/support/test_files.h"
#include "vnxhost/worksheet.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kMask = 396, kPort = 472;

class Kr2936Worksheet : public analogcards::AnalogCardTest {
  protected:
    void SetUp() override {
        AnalogCardTest::SetUp();
        folder = testsupport::MakeTestFolder("kr2936-sheet");
        Register(BRAND_QARL);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        AnalogCardTest::TearDown();
    }
    std::filesystem::path folder;
};

// Channel 1 alone, saved and loaded again: its one input still drives
// channel 1, from the configuration at start to the writes.
TEST_F(Kr2936Worksheet, AModuleOnChannelOneAloneDrivesItAgainAfterALoad) {
    Controller(1, 2, 3036);
    vnxhost::ModuleInstance* m = Module("I2936O_MODULE", true, 1, 2, 0x02, kMask, kPort);
    ASSERT_TRUE(m);
    MapInputChannels(&m->record, 0x02); // as the dialog's OK leaves it
    const std::string file = (folder / "card.vws").string();
    vnxhost::worksheet::Worksheet saved;
    saved.modules.push_back(vnxhost::worksheet::EntryOf(*m));
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::WriteFile(file, saved, &error)) << error;
    vnxhost::DeleteModule(m);

    vnxhost::worksheet::Worksheet sheet;
    std::vector<vnxhost::ModuleInstance*> loaded;
    ASSERT_TRUE(vnxhost::worksheet::ReadFile(file, sheet, &error)) << error;
    ASSERT_TRUE(vnxhost::worksheet::Instantiate(sheet, loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), 1u);
    m = loaded[0];
    int32_t number = 0;
    std::memcpy(&number, m->record.inputChannel, sizeof number);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(At<WORD>(m, kMask), 0x02);

    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    EXPECT_EQ(sentTexts(), (analogcards::Lines{"$012", "$01T", "$01S2C1A3200"}));
    sim().ClearLines();
    vnxhost::QueueInputBlock(&m->record, 0, {7.5f});
    ASSERT_TRUE(OnePass(m)) << ScanErrorText(1);
    sim().WaitForLines(1, 1000);
    EXPECT_EQ(sentTexts(), (analogcards::Lines{"#01S2C1+07.500"}));
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

} // namespace
