// Output modules with one write request per channel, and channel requests
// that vary by Brand, on test-only families against simulated modules:
//   kr9040  four analog outputs behind one address, one due time counted from
//           the module's start, a channel written only when its value changed;
//           the write request by Brand;
//   kr9041  two of them with a due time per channel, whose names export
//           reaches sixteen channels while an import takes four;
//   kr9042  an input whose requests carry no channel digit under QARL;
//   kr9043  kr9040 with a channel record too small for its writes;
//   kr9044  an output never numbered by the frame.
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Kr9043 is declared with the others but left out of RegisterAll, because its registration is
// expected to fail and is run alone in AChannelRecordWithoutRoomForTheLastValueIsRefused.
TMPL_DECLARE_ENTRY_POINTS(Kr9040);
TMPL_DECLARE_ENTRY_POINTS(Kr9041);
TMPL_DECLARE_ENTRY_POINTS(Kr9042);
TMPL_DECLARE_ENTRY_POINTS(Kr9043);
TMPL_DECLARE_ENTRY_POINTS(Kr9044);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
// The one field table serves every family in the file through fieldTable = kFieldTable.data(). It
// lives at namespace scope, so that pointer stays valid for the whole run.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

// Only the XX01 and QARL rows name their own channel request. FrameWriteByBrand pins what each row
// sends for channel 1 with the value 5.0: DEFAULT "#01B+05.000", XX03 and QARL "#011+05.000", XX01
// "#01C1+05.000".
constexpr tmpl::BrandRow kKr9040Brands[] = {
    {.brand = BRAND_DEFAULT,
     .className = "KR9040_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0},
    {.brand = BRAND_XX01,
     .className = "X9040_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .channelRequest = ScanAddWriteAoCh},
    {.brand = BRAND_XX03,
     .className = "S9040_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0},
    {.brand = BRAND_QARL,
     .className = "I9040_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .channelRequest = ScanAddWriteAoCh},
};

// Kr9041 and Kr9043 start from a copy of the result, so changing a field here changes them too
// unless they set it again.
constexpr tmpl::FamilyDesc DescribeKr9040() {
    tmpl::FamilyDesc family = testfamily::Base<9040>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 4;
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.channelRequest = ScanAddWriteAo;
    family.writePolicy = tmpl::WritePolicy::OnChange;
    // Due times count in seconds from the module's start, not from the experiment clock. With the
    // fixture's 2 s distance, a write at 8 s leaves nextDue at 10 even though the experiment time
    // is 108.
    family.clock = tmpl::Clock::SinceStart;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = 64;
    // Kr9043 swaps this for the smaller kChannelRuntimeSize, and then its registration is refused
    // with "Run-time record too small for the family". The OnChange policy therefore depends on
    // this larger per-channel record.
    family.channelRuntimeSize = tmpl::kChangeChannelRuntimeSize;
    // The default name takes the channel index, so channel 4 reads "AO 4". An import that does not
    // reach channel 4 leaves it at that name.
    family.defaultChannelName = "AO %d";
    family.numbering = tmpl::Numbering::AtOkOnly;
    family.brands = kKr9040Brands;
    return family;
}
constexpr tmpl::FamilyDesc kKr9040 = DescribeKr9040();

// Kr9041 accepts this single model only.
constexpr int kKr9041Models[] = {9041};
constexpr tmpl::FamilyDesc DescribeKr9041() {
    tmpl::FamilyDesc family = kKr9040;
    family.restartNote = "Restart 9041";
    family.channels = 2;
    // An export writes sixteen names and copy flags. An import takes only the first four, as
    // AnExportReachesFurtherThanAnImportTakes checks.
    family.transferRange = 4;
    family.exportRange = 16;
    family.modelNumber = 9041;
    family.acceptedModels = kKr9041Models;
    // Each channel keeps its own due time, which is why runtimeSize grows to
    // kChannelDueRuntimeSize to hold them.
    family.dueTimes = tmpl::DueTimes::PerChannel;
    family.runtimeSize = tmpl::kChannelDueRuntimeSize;
    // Each family in this file gets its own menuCommand (2998 down to 2995).
    family.menuCommand = 2998;
    family.brands = testfamily::kQarlOnly<9041>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9041 = DescribeKr9041();

// The QARL row clears channelInCommand, so its read is "#01" where the default row sends "#011"
// for hardware channel 1.
constexpr tmpl::BrandRow kKr9042Brands[] = {
    {BRAND_DEFAULT, "KR9042_MODULE", nullptr, nullptr, nullptr, 0},
    {.brand = BRAND_QARL,
     .className = "I9042_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .channelInCommand = false},
};
constexpr tmpl::FamilyDesc DescribeKr9042() {
    tmpl::FamilyDesc family = testfamily::Base<9042>();
    family.kind = tmpl::FamilyKind::Input;
    // Three channels, of which the read test selects only hardware channel 1 with mask 0x02.
    family.channels = 3;
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "RTD %d";
    family.menuCommand = 2997;
    family.brands = kKr9042Brands;
    return family;
}
constexpr tmpl::FamilyDesc kKr9042 = DescribeKr9042();

// Only the refusal test ever registers this family.
constexpr tmpl::FamilyDesc DescribeKr9043() {
    tmpl::FamilyDesc family = kKr9040;
    family.channelRuntimeSize = tmpl::kChannelRuntimeSize; // no room for the last value sent
    family.menuCommand = 2996;
    family.brands = testfamily::kQarlOnly<9043>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9043 = DescribeKr9043();

// This is Kr9041 with Numbering::Never. In the "Never" case, numbers {2, 1} are ignored and inputs
// 0 and 1 drive channels 0 and 1 of mask 0x03 in order.
constexpr tmpl::FamilyDesc DescribeKr9044() {
    tmpl::FamilyDesc family = kKr9041;
    family.numbering = tmpl::Numbering::Never;
    family.menuCommand = 2995;
    family.brands = testfamily::kQarlOnly<9044>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9044 = DescribeKr9044();

} // namespace

// These definitions sit at global scope, like the declarations at the top, and each binds one
// entry-point set to its descriptor.
TMPL_ENTRY_POINTS(Kr9040, kKr9040)
TMPL_ENTRY_POINTS(Kr9041, kKr9041)
TMPL_ENTRY_POINTS(Kr9042, kKr9042)
TMPL_ENTRY_POINTS(Kr9043, kKr9043)
TMPL_ENTRY_POINTS(Kr9044, kKr9044)

namespace {

// Every family except Kr9043 is registered here.
void RegisterAll() {
    Kr9040_Register();
    Kr9041_Register();
    Kr9042_Register();
    Kr9044_Register();
}

class FrameOutputChannels : public FrameFamilyTest {
  protected:
    // Setting the time to kStart before each test makes time t in PassAt and IdleAt mean t seconds
    // after the module's start.
    void SetUp() override {
        FrameFamilyTest::SetUp();
        vnxhost::SetExperimentTime(kStart);
    }

    // An output module of `inputs` on the hardware channels of `mask`, its
    // inputs numbered `numbers` (none: as create left them), at `address`,
    // every 2 s, going on after a bus error, started.
    vnxhost::ModuleInstance* Started(const tmpl::FamilyDesc& family, const char* className,
                                     int inputs, WORD mask,
                                     const std::vector<int32_t>& numbers = {}, int address = 1) {
        // A null return ends the helper early, so callers ASSERT on the pointer before using it.
        vnxhost::ModuleInstance* m = Create(family, className, 0, inputs);
        if (!m)
            return nullptr;
        OnCom1(family, m, address);
        // The numbers are written into the record before Start, so the start sees them. An empty
        // vector keeps whatever numbering create left.
        for (size_t k = 0; k < numbers.size(); ++k)
            SetInputChannelNumber(&m->record, static_cast<int>(k), numbers[k]);
        tmpl::StandardView s = tmpl::View(family, &m->record);
        *s.Channel_Mask = mask;
        // Use_Global_Settings is cleared so that this module's own Sample_Distance and error
        // settings below apply.
        s.Measure.Use_Global_Settings = 0;
        s.Measure.Sample_Distance = 2.0;
        s.Measure.Error_Stop = 0;
        s.Measure.Error_Wait_Min = 0;
        Start(m);
        return m;
    }
    // Cycles at `t` seconds after the module's start until every input's due
    // time has moved past `t`.
    bool PassAt(const tmpl::FamilyDesc& family, vnxhost::ModuleInstance* m, double t) {
        // The predicate fails while any input is still due at or before t. With the 2 s distance,
        // a pass at t = 2.0 therefore ends only once every due time has reached 4.0 or later. The
        // result is whatever CycleUntil reports.
        vnxhost::SetExperimentTime(kStart + t);
        return CycleUntil([&] {
            for (int k = 0; k < m->record.inputCount; ++k)
                if (tmpl::DueTime(family, &m->record, k) <= t)
                    return false;
            return true;
        });
    }
    // Turns at `t` seconds after the start that find nothing to do.
    void IdleAt(vnxhost::ModuleInstance* m, double t) { TurnsAt(m, kStart + t); }
    // The queued block holds 0.0f and then value. The written commands carry only value, as in
    // Feed(m, 0, 5.0f) producing "+05.000".
    static void Feed(vnxhost::ModuleInstance* m, int input, float value) {
        vnxhost::QueueInputBlock(&m->record, input, {0.0f, value});
    }

    // A nonzero start shows that due times are counted from here: nextDue reads 10.0, not 110.0.
    static constexpr double kStart = 100.0; // the module's clock starts here
};

// Mask 0x05 puts input 0 on hardware channel 0 and input 1 on channel 2, which is the digit after
// the address, as in "#010" and "#012".
TEST_F(FrameOutputChannels, AChannelIsWrittenOnceItsInputHasAValueThenOnlyOnChangesWhenDue) {
    Register(RegisterAll);
    Simulated(9040);
    vnxhost::ModuleInstance* m = Started(kKr9040, "I9040_MODULE", 2, 0x05);
    ASSERT_TRUE(m);

    IdleAt(m, 0.0);
    EXPECT_EQ(sentTexts(), Lines{}) << "no input has brought a value";

    Feed(m, 0, 5.0f);
    ASSERT_TRUE(PassAt(kKr9040, m, 2.0));
    EXPECT_EQ(sentTexts(), Lines{"#010+05.000"}) << "input 1 has none: it holds up nothing";

    Feed(m, 0, 7.0f);
    IdleAt(m, 3.0);
    EXPECT_EQ(sentTexts().size(), 1u) << "changed, but not due before 4 s";
    Feed(m, 1, 0.0f); // a first value of 0.0 goes out too
    ASSERT_TRUE(PassAt(kKr9040, m, 4.0));
    EXPECT_EQ(sentTexts(), (Lines{"#010+05.000", "#010+07.000", "#012+00.000"}))
        << "input 1 on hardware channel 2";

    Feed(m, 0, 7.0f);
    Feed(m, 1, 0.0f);
    ASSERT_TRUE(PassAt(kKr9040, m, 6.0));
    EXPECT_EQ(sentTexts().size(), 3u) << "the same values are not written again";
    Feed(m, 1, -2.5f);
    ASSERT_TRUE(PassAt(kKr9040, m, 8.0));
    EXPECT_EQ(sentTexts().back(), "#012-02.500");
    // The last due pass was at 8 s, so the next due time is 8 + 2 = 10 s from kStart.
    EXPECT_EQ(tmpl::Runtime(&m->record).nextDue, 10.0);
}

// A worksheet may number an output module's inputs in any order: input k
// then drives the channel its number names. Numbers that do not name the
// used channels each once, and a family that never numbers its inputs,
// leave input k on the k-th used channel.
TEST_F(FrameOutputChannels, AnInputDrivesTheChannelItsNumberNamesWhenTheNumbersNameTheUsedOnes) {
    // Each case creates two inputs and sends one write per input in a single pass at 0 s.
    struct Case {
        const char* what;
        const tmpl::FamilyDesc* family;
        const char* className;
        int address;
        WORD mask;
        std::vector<int32_t> numbers;
        Lines writes; // input 0 brings 1.0, input 1 2.0
    };
    const Lines inMaskOrder = {"#010+01.000", "#012+02.000"};
    // With mask 0x05, the used channels are 1 and 3. The numbers {3, 1} send input 0 to channel 3
    // ("#012") and input 1 to channel 1 ("#010"). Numbers {4, 2} that name unused channels, {3, 3}
    // that name one channel twice, and {0, 0} all fall back to mask order.
    const Case cases[] = {
        {"descending", &kKr9040, "I9040_MODULE", 1, 0x05, {3, 1}, {"#012+01.000", "#010+02.000"}},
        {"ascending", &kKr9040, "I9040_MODULE", 1, 0x05, {1, 3}, inMaskOrder},
        {"other channels", &kKr9040, "I9040_MODULE", 1, 0x05, {4, 2}, inMaskOrder},
        {"one channel twice", &kKr9040, "I9040_MODULE", 1, 0x05, {3, 3}, inMaskOrder},
        {"not numbered", &kKr9040, "I9040_MODULE", 1, 0x05, {0, 0}, inMaskOrder},
        {"Never", &kKr9044, "I9044_MODULE", 2, 0x03, {2, 1}, {"#02001.000", "#02102.000"}},
    };
    Register(RegisterAll);
    Simulated(9040);
    // Both simulated modules exist before the loop, since the "Never" case talks to address 2.
    Simulated(9041, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts its module at kStart, so that PassAt(…, 0.0) is due at once.
        vnxhost::SetExperimentTime(kStart);
        vnxhost::ModuleInstance* m =
            Started(*c.family, c.className, 2, c.mask, c.numbers, c.address);
        ASSERT_TRUE(m);
        Feed(m, 0, 1.0f);
        Feed(m, 1, 2.0f);
        ASSERT_TRUE(PassAt(*c.family, m, 0.0));
        EXPECT_EQ(sentTexts(), c.writes);
        // Stopping and deleting each module keeps it from writing during the next case.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
        vnxhost::DeleteModule(m);
    }
}

// Mask 0x02 puts the single input on hardware channel 1, hence "#011".
TEST_F(FrameOutputChannels, AWriteTheModuleRefusedIsWrittenAgainAtTheNextDueTurn) {
    Register(RegisterAll);
    Simulated(9040);
    vnxhost::ModuleInstance* m = Started(kKr9040, "I9040_MODULE", 1, 0x02);
    ASSERT_TRUE(m);
    Feed(m, 0, 1.0f);
    ASSERT_TRUE(PassAt(kKr9040, m, 0.0));

    Feed(m, 0, 3.0f);
    // After the two refused copies of 3.0, the third copy is confirmed. That is why the pass at 4
    // s adds nothing: the value has not changed since.
    sim().InjectFault(1, 1, modsim::Fault::Question, 2); // the write and its resend
    ASSERT_TRUE(PassAt(kKr9040, m, 2.0));
    // No new sample: the value the module never confirmed was still owed.
    EXPECT_EQ(sentTexts(), (Lines{"#011+01.000", "#011+03.000", "#011+03.000", "#011+03.000"}));
    ASSERT_TRUE(PassAt(kKr9040, m, 4.0));
    EXPECT_EQ(sentTexts().size(), 4u) << "confirmed: nothing more is owed";
}

// Kr9041 writes without a sign, as in "#01001.000", unlike Kr9040's "+01.000".
TEST_F(FrameOutputChannels, EachChannelWithItsOwnDueTimeMovesOnWhenItsValueStaysTheSame) {
    Register(RegisterAll);
    Simulated(9041);
    vnxhost::ModuleInstance* m = Started(kKr9041, "I9041_MODULE", 2, 0x03);
    ASSERT_TRUE(m);
    const auto due = [&](int k) { return tmpl::DueTime(kKr9041, &m->record, k); };
    IdleAt(m, 0.0);
    EXPECT_EQ(sentTexts(), Lines{});
    // With no value yet, nothing is owed, so the due time stays at 0.
    EXPECT_EQ(due(0), 0.0) << "without a value the due time stays";

    Feed(m, 0, 1.0f);
    Feed(m, 1, 2.0f);
    ASSERT_TRUE(PassAt(kKr9041, m, 0.5));
    EXPECT_EQ(sentTexts(), (Lines{"#01001.000", "#01102.000"})) << "the first values at once";
    // The write happened at 0.5 s, yet the due time is 2.0, not 2.5. Due times step on the 2 s
    // grid counted from the start, not from the moment of the write.
    EXPECT_EQ(due(0), 2.0);
    EXPECT_EQ(due(1), 2.0);

    Feed(m, 1, 4.0f); // channel 0 unchanged, channel 1 changed
    ASSERT_TRUE(PassAt(kKr9041, m, 2.0));
    EXPECT_EQ(sentTexts().back(), "#01104.000");
    EXPECT_EQ(sentTexts().size(), 3u);
    // Channel 0 still holds 1.0, so nothing is sent for it, yet its due time still moves from 2.0
    // to 4.0.
    EXPECT_EQ(due(0), 4.0) << "an unchanged value costs no write but moves the due time";
    EXPECT_EQ(due(1), 4.0);

    Feed(m, 0, 6.0f);
    IdleAt(m, 3.0);
    EXPECT_EQ(sentTexts().size(), 3u) << "a change before the due time waits for it";
    ASSERT_TRUE(PassAt(kKr9041, m, 4.0));
    EXPECT_EQ(sentTexts().back(), "#01006.000");
}

// Before the restart, 5.0 was confirmed on channel 0. After Start, the same 5.0 goes out again, so
// the value remembered as last written does not survive a start.
TEST_F(FrameOutputChannels, AStartForgetsWhatTheLastRunSent) {
    Register(RegisterAll);
    Simulated(9041);
    vnxhost::ModuleInstance* m = Started(kKr9041, "I9041_MODULE", 1, 0x01);
    ASSERT_TRUE(m);
    Feed(m, 0, 5.0f);
    ASSERT_TRUE(PassAt(kKr9041, m, 0.0));
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);

    // The clock is reset so that the new run's due times count from kStart again.
    vnxhost::SetExperimentTime(kStart);
    Start(m);
    IdleAt(m, 0.0);
    EXPECT_EQ(sentTexts(), Lines{}) << "no value in this run yet";
    Feed(m, 0, 5.0f);
    ASSERT_TRUE(PassAt(kKr9041, m, 0.0));
    EXPECT_EQ(sentTexts(), Lines{"#01005.000"}) << "the same value, first of this run";
}

// The write request, and the command it makes, by Brand.
struct WriteCase {
    // brand and className select the Brand row, and write is the single command expected for input
    // 0 carrying 5.0.
    BrandCode brand;
    const char* className;
    const char* write;
};
class FrameWriteByBrand : public FrameOutputChannels,
                          public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FrameWriteByBrand, TheBrandsRowChoosesTheWriteRequest) {
    const WriteCase& c = GetParam();
    // The module's channel write under XX01 answers with '!'.
    modsim::AddModelCommands(9040, {{'#', "C", [](modsim::SimModule& s, std::string_view) {
                                         return std::optional<std::string>("!" + s.Addr());
                                     }}});
    Register(RegisterAll, c.brand);
    Simulated(9040);
    vnxhost::ModuleInstance* m = Started(kKr9040, c.className, 1, 0x02);
    ASSERT_TRUE(m);
    Feed(m, 0, 5.0f);
    ASSERT_TRUE(PassAt(kKr9040, m, 0.0));
    EXPECT_EQ(sentTexts(), Lines{c.write});
    EXPECT_EQ(tmpl::Runtime(&m->record).errorWait, 0) << "the reply was the expected one";
}

// The class name gives each instance a readable test name, such as "X9040_MODULE".
INSTANTIATE_TEST_SUITE_P(
    Brands, FrameWriteByBrand,
    ::testing::Values(WriteCase{BRAND_DEFAULT, "KR9040_MODULE", "#01B+05.000"}, // 'A' + channel
                      WriteCase{BRAND_XX03, "S9040_MODULE", "#011+05.000"},
                      WriteCase{BRAND_QARL, "I9040_MODULE", "#011+05.000"}, // REQ_WRITE_AO_CH
                      WriteCase{BRAND_XX01, "X9040_MODULE", "#01C1+05.000"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) {
        return std::string(info.param.className);
    });

class FrameReadByBrand : public FrameOutputChannels,
                         public ::testing::WithParamInterface<BrandCode> {};

TEST_P(FrameReadByBrand, UnderQarlTheReadCarriesNoChannelDigit) {
    // Only QARL drops the channel digit, so both the expected command and the expected sample
    // depend on this flag.
    const bool qarl = GetParam() == BRAND_QARL;
    Register(RegisterAll, GetParam());
    modsim::SimModule* s = Simulated(9042);
    sim().Edit([&] {
        s->analog[0] = modsim::ValueSource::Constant(1.5);
        s->analog[1] = modsim::ValueSource::Constant(2.5);
    });
    vnxhost::ModuleInstance* m = Create(kKr9042, qarl ? "I9042_MODULE" : "KR9042_MODULE", 1);
    ASSERT_TRUE(m);
    *tmpl::View(kKr9042, &m->record).Channel_Mask = 0x02;
    Start(m);
    ASSERT_TRUE(BlocksUntil(m, 0, 1));
    EXPECT_EQ(sentTexts(), Lines{qarl ? "#01" : "#011"});
    EXPECT_EQ(LastSample(m, 0), qarl ? 1.5f : 2.5f)
        << "the module's one channel answers the read without a digit";
}

INSTANTIATE_TEST_SUITE_P(Brands, FrameReadByBrand, ::testing::Values(BRAND_DEFAULT, BRAND_QARL),
                         [](const ::testing::TestParamInfo<BrandCode>& info) {
                             return std::string(info.param == BRAND_QARL ? "QARL" : "DEFAULT");
                         });

TEST_F(FrameOutputChannels, AChannelRecordWithoutRoomForTheLastValueIsRefused) {
    // An empty registration and cleared records ensure that the single internal error counted
    // below comes from Kr9043_Register alone.
    Register([] {});
    vnxhost::ClearRecords();
    EXPECT_EQ(Kr9043_Register(), 0);
    EXPECT_EQ(vnxhost::FindClass("I9043_MODULE"), nullptr);
    ASSERT_EQ(vnxhost::InternalErrors().size(), 1u);
    EXPECT_EQ(vnxhost::InternalErrors()[0].text, "Run-time record too small for the family");
}

TEST_F(FrameOutputChannels, AnExportReachesFurtherThanAnImportTakes) {
    Register(RegisterAll);
    vnxhost::ModuleInstance* m = Create(kKr9041, "I9041_MODULE", 0, 1);
    ASSERT_TRUE(m);
    tmpl::StandardView s = tmpl::View(kKr9041, &m->record);
    for (int i = 0; i < 16; ++i) {
        std::snprintf(s.Channel_Name[i], tmpl::kChannelNameWidth, "Mine %d", i);
        // The copy flags alternate 0, 1, …, so index 15 holds 1 and index 4 holds 0.
        s.Copy_Channel_Name[i] = i % 2;
    }
    NamesTransfer names{};
    ModuleRecord carrier{};
    // The names travel in a ModuleRecord whose settings pointer refers to the transfer block. The
    // block address is passed through the LPARAM.
    carrier.settings = &names;
    const LPARAM block = reinterpret_cast<LPARAM>(&carrier);
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_EXPORT_NAMES, 0, block), 1);
    EXPECT_EQ(std::string(names.names[15]), "Mine 15");
    EXPECT_EQ(names.copyFlags[15], 1);

    for (int i = 0; i < 16; ++i) {
        std::snprintf(names.names[i], sizeof names.names[i], "N%d", i);
        names.copyFlags[i] = 1;
    }
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_IMPORT_NAMES, 0, block), 1);
    EXPECT_EQ(std::string(s.Channel_Name[3]), "N3");
    EXPECT_EQ(s.Copy_Channel_Name[3], 1);
    // Channel 4 held "Mine 4" before the import but reads "AO 4" afterwards. Past the four
    // channels it takes, the import puts back the default name instead of keeping the old one.
    EXPECT_EQ(std::string(s.Channel_Name[4]), "AO 4") << "beyond the four an import takes";
    EXPECT_EQ(s.Copy_Channel_Name[4], 0);
}

TEST_F(FrameOutputChannels, AFamilyNumberedNeverLeavesTheHostsNumbersAtCreateAndLoad) {
    Register(RegisterAll);
    // Kr9041 (AtOkOnly) and Kr9044 (Never) are run side by side, and both must leave
    // inputChannel[0] at 0.
    for (const auto* family : {&kKr9041, &kKr9044}) {
        const bool never = family == &kKr9044;
        vnxhost::ModuleInstance* m = Create(*family, never ? "I9044_MODULE" : "I9041_MODULE", 0, 1);
        ASSERT_TRUE(m);
        EXPECT_EQ(int{m->record.inputChannel[0]}, 0) << "neither numbers at create";
        *tmpl::View(*family, &m->record).Channel_Mask = 0x02;
        // The mask is changed before the round trip, so that its value of 0x02 afterwards shows
        // the settings were saved and loaded.
        vnxhost::ModuleInstance* loaded = RoundTrip(m);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(*tmpl::View(*family, &loaded->record).Channel_Mask, 0x02);
        EXPECT_EQ(int{loaded->record.inputChannel[0]}, 0) << "nor at load";
        vnxhost::DeleteModule(loaded);
    }
}

} // namespace
