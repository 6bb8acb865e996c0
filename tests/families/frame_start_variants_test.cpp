// How a start may identify its module, on two test-only families: kr9008
// accepts models by their last two digits, asks whether to continue without a
// silent module, and reads a setting it may do without; kr9009 refuses a
// silent or wrong module without stopping the experiment.
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"

#include <algorithm>

// Both families are registered together in the fixture's SetUp.
TMPL_DECLARE_ENTRY_POINTS(Kr9008);
TMPL_DECLARE_ENTRY_POINTS(Kr9009);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

// Configure records the model it was given here. The tests reset it to 0 before each start, and -1
// marks a start that went on without knowing the model.
int modelSeen = 0;      // the model the configuration step was given
// This is global, so it outlives a test. SetUp clears it and each case sets its own value.
std::string gateSuffix; // what the gate-mode read carries after its "A"

// A gate-mode read the family may do without, skipped for an unchecked module.
int Configure(const tmpl::StartContext& start) {
    modelSeen = start.model;
    if (start.model < 0)
        return 1;
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02XA%s", tmpl::View(start.family, start.module).Module_Address(),
                        gateSuffix.c_str());
    return tmpl::ProcessLenientCommand(start.family, start.module, buffer, '!', start.checksum, 0);
}
// A command after the requests, sent whatever the model.
int AfterRequests(const tmpl::StartContext& start) {
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02X2", tmpl::View(start.family, start.module).Module_Address());
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0);
}

constexpr tmpl::FamilyDesc DescribeKr9008() {
    tmpl::FamilyDesc family = testfamily::Base<9008>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 2;
    // A model is accepted when model % 100 == 8. So 5108 passes, while 5109 (remainder 9) and 0
    // (remainder 0) are reported as the wrong module.
    family.modelRule = {.modulus = 100, .remainder = 8};
    // A silent module raises a Yes/No message box. Yes continues with model -1, and No refuses the
    // start with one experiment stop.
    family.noAnswer = tmpl::NoAnswer::AskToContinue;
    family.modelTexts = tmpl::kTextsWithChecksumHint;
    family.lenientBrands = {BRAND_XX01};
    // Tracing writes each reply and its verdict to the debugger output, as checked by
    // ATracingFamilyWritesEachReplyAndItsVerdictToTheDebuggerOutput.
    family.traceCommands = true;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "AI %d";
    family.hooks = {.configure = Configure, .afterRequests = AfterRequests};
    return family;
}
constexpr tmpl::FamilyDesc kKr9008 = DescribeKr9008();

constexpr int kKr9009Models[] = {9009};
constexpr tmpl::FamilyDesc DescribeKr9009() {
    // Kr9009 starts as a copy of Kr9008 and then undoes the model rule, the lenient Brand, tracing
    // and both hooks.
    tmpl::FamilyDesc family = kKr9008;
    family.restartNote = "Restart 9009";
    family.modelNumber = 9009;
    family.acceptedModels = kKr9009Models;
    family.modelRule = {};
    family.noAnswer = tmpl::NoAnswer::Refuse;
    // Combined with Refuse, this makes a silent or wrong module produce a warning but zero
    // StopExperimentCalls.
    family.stopOnWrongModel = false;
    family.modelTexts = tmpl::kTextsBySign;
    family.lenientBrands = {};
    family.traceCommands = false;
    // With this set, Kr9009's out-of-range address warns "Module address not configurated.",
    // whereas Kr9008 shows the frame's own refusal text.
    family.addressRefusedText = 1171;
    family.menuCommand = 2998;
    family.brands = testfamily::kQarlOnly<9009>;
    family.hooks = {};
    return family;
}
constexpr tmpl::FamilyDesc kKr9009 = DescribeKr9009();

} // namespace

TMPL_ENTRY_POINTS(Kr9008, kKr9008)
TMPL_ENTRY_POINTS(Kr9009, kKr9009)

namespace {

class FrameStartVariants : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        gateSuffix.clear();
        Register([] {
            Kr9008_Register();
            Kr9009_Register();
        });
    }
};

TEST_F(FrameStartVariants, TheModuleIsAcceptedRefusedOrAskedAboutAsTheFamilySays) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const char* wrong = "Wrong module type connected.";
    // Models are positive or 0, so -100 cannot clash with a real model and marks a silent module.
    constexpr int kSilent = -100;
    struct Case {
        const char* what;
        const tmpl::FamilyDesc* family;
        BrandCode brand;
        int model; // kSilent: the module does not answer the probe
        int answer;
        LRESULT started;
        const char* warning; // nullptr: none
        int stops;
        Lines lines;
        int modelSeen;
        int address = 1;
        std::string gateSuffix = "";
    };
    // A refused start sends no "$012" from AfterRequests. An out-of-range address (256) sends no
    // line at all.
    const Case cases[] = {
        {"last two digits", &kKr9008, BRAND_QARL, 5108, 0, 0,
         "Communication problem with this module occured.", 1,
         Lines{"$012", "$01M", "$01A", "$01A"}, 5108}, // refused, and asked once more
        {"a lenient read under the lenient Brand", &kKr9008, BRAND_XX01, 5108, 0, 1, nullptr, 0,
         Lines{"$012", "$01M", "$01A", "$012"}, 5108},
        {"listed", &kKr9008, BRAND_XX01, 9008, 0, 1, nullptr, 0,
         Lines{"$012", "$01M", "$01A", "$012"}, 9008},
        {"other last digits", &kKr9008, BRAND_QARL, 5109, 0, 0, wrong, 1, Lines{"$012", "$01M"}, 0},
        {"0 outside the rule", &kKr9008, BRAND_QARL, 0, 0, 0, wrong, 1, Lines{"$012", "$01M"}, 0},
        {"silent, No", &kKr9008, BRAND_QARL, kSilent, IDNO, 0, noReply, 1,
         Lines{"$012", "$012", "$012B7", "$012B7"}, 0},
        {"silent, Yes: on without the model", &kKr9008, BRAND_QARL, kSilent, IDYES, 1, nullptr, 0,
         Lines{"$012", "$012", "$012B7", "$012B7", "$012"}, -1},
        {"silent, refused without a stop", &kKr9009, BRAND_QARL, kSilent, 0, 0, noReply, 0,
         Lines{"$012", "$012", "$012B7", "$012B7"}, 0},
        {"wrong, refused without a stop", &kKr9009, BRAND_QARL, 9008, 0, 0, wrong, 0,
         Lines{"$012", "$01M"}, 0},
        {"an address out of range, the family's text", &kKr9009, BRAND_QARL, 9009, 0, 0,
         "Module address not configurated.\nModule_Address is 256, outside 0 to 255.", 1, Lines{},
         0, 256},
        {"an address out of range, the frame's refusal", &kKr9008, BRAND_QARL, 9008, 0, 0,
         "The setting Module_Address of this module is out of range.\n"
         "Module_Address is 256, outside 0 to 255.",
         1, Lines{}, 0, 256},
        // 4 + 21 characters: one over a command line, so never sent cut short,
        // not even where the family may do without the command.
        {"a command that does not fit", &kKr9008, BRAND_XX01, 9008, 0, 0,
         "Communication problem with this module occured.", 1, Lines{"$012", "$01M"}, 9008, 1,
         std::string(21, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ModuleInstance* m =
            Create(*c.family, c.family == &kKr9008 ? "I9008_MODULE" : "I9009_MODULE", 2);
        // Brand is global, so the loop sets it back to QARL after each case.
        Brand = c.brand; // the Brand the library runs under from here on
        tmpl::View(*c.family, &m->record).Module_Address() = c.address;
        // A silent case still simulates the family's own model, and the fault below keeps it from
        // answering.
        modsim::SimModule* s = Simulated(c.model == kSilent ? c.family->modelNumber : c.model);
        // Four faults cover the four probe lines a silent start sends.
        if (c.model == kSilent)
            sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
        // The records are cleared right before the start, so the warnings, stops and message boxes
        // counted below come from this start only.
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        if (c.answer)
            plat::ui::QueueMessageBoxAnswer(c.answer);
        sim().ClearLines();
        modelSeen = 0;
        gateSuffix = c.gateSuffix;

        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.started);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.lines);
        EXPECT_EQ(modelSeen, c.modelSeen);
        ASSERT_EQ(vnxhost::Warnings().size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        }
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        ASSERT_EQ(plat::ui::MessageBoxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(plat::ui::MessageBoxes()[0].text,
                      "Module does not response. Continue experiment?");
        }
        if (c.started) {
            // Kr9008 has two channels, so a start that succeeds registers one read request per
            // channel.
            EXPECT_EQ(ScanRequestCount(), 2) << "one read per output";
        }

        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        Brand = BRAND_QARL;
        sim().Edit([&] { s->address = 0x7F; }); // out of the way of the next case
    }
}

// Under XX01, the traced command is the "$012" sent after the requests, which ends positive. Under
// QARL, it is the refused "$01A", which ends negative.
TEST_F(FrameStartVariants, ATracingFamilyWritesEachReplyAndItsVerdictToTheDebuggerOutput) {
    struct Case {
        BrandCode brand;
        std::string prefix; // the reply
        std::string verdict;
    };
    const Case cases[] = {
        {BRAND_XX01, "ProcessCommand: !01", "\nCont: positive Response\n"}, // "$012" after requests
        {BRAND_QARL, "ProcessCommand: ?01", "\nAbbruch: negative Response\n"}, // "$01A" refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        vnxhost::ModuleInstance* m = Create(kKr9008, "I9008_MODULE", 2);
        Brand = c.brand;
        Simulated(9008);
        plat::ui::ClearRecords();
        vnxhost::SendModuleMessage(m, MODMSG_START);
        // The monitor's copies of the sent lines come first.
        const std::string& output = plat::ui::DebugOutput();
        // The monitor's copies of the sent lines come before the trace, so the check starts at the
        // first "ProcessCommand: ". The two newlines that follow belong to the reply and its
        // verdict.
        const std::size_t at = output.find("ProcessCommand: ");
        ASSERT_NE(at, std::string::npos) << output;
        const std::string trace = output.substr(at);
        EXPECT_EQ(trace.rfind(c.prefix, 0), 0u) << trace;
        ASSERT_GE(trace.size(), c.verdict.size());
        EXPECT_EQ(trace.substr(trace.size() - c.verdict.size()), c.verdict);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 2) << "one command traced";
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        Brand = BRAND_QARL;
    }
}

} // namespace
