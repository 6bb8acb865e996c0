// The host's actions and outputs that share one request, on kr9004: a
// test-only module of five fixed functions (an analog value, two outputs and
// an input read with one state request, and a counter) that offers a counter
// reset and the setting of its two outputs.
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"
#include "vnxhost/experiment.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>

TMPL_DECLARE_ENTRY_POINTS(Kr9004);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

struct Kr9004Runtime : tmpl::BasicRuntime {
    float analog;
    BYTE state[2]; // the input lines, the output lines
    WORD counter;
    int32_t handles[3]; // analog, state, counter
    tmpl::ActionRing actions;
    WORD pattern; // the outputs the actions set
};
static_assert(sizeof(Kr9004Runtime) <= 120);

enum Function { kAnalog, kOutput0, kOutput1, kInput, kCounter };

Kr9004Runtime& Rt(const ModuleRecord* module) {
    return tmpl::RuntimeOf<Kr9004Runtime>(module);
}
int FunctionOf(const tmpl::FamilyDesc& family, const ModuleRecord* module, int output) {
    return tmpl::ChannelOfConnection(tmpl::UsedChannels(family, module), output);
}
const tmpl::StandardView ViewOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
    return tmpl::View(family, module);
}

int AddRequests(const tmpl::StartContext& start) {
    const tmpl::StandardView s = ViewOf(start.family, start.module);
    const WORD used = tmpl::UsedChannels(start.family, start.module);
    Kr9004Runtime& rt = Rt(start.module);
    const int com = s.Port.Port_Number;
    const int address = s.Module_Address();
    rt.handles[0] = rt.handles[1] = rt.handles[2] = 0;
    if (used & 1)
        rt.handles[0] = ScanAddReadAi(com, address, -1, &rt.analog, start.checksum);
    if (used & 0x0E)
        rt.handles[1] = ScanAddReadDio(com, address, rt.state, start.checksum);
    if (used & 0x10)
        rt.handles[2] = ScanAddReadEvent(com, address, &rt.counter, start.checksum);
    return rt.handles[0] >= 0 && rt.handles[1] >= 0 && rt.handles[2] >= 0;
}

int OutputRequest(const tmpl::FamilyDesc& family, ModuleRecord* module, int output) {
    switch (FunctionOf(family, module, output)) {
    case kAnalog:
        return Rt(module).handles[0];
    case kCounter:
        return Rt(module).handles[2];
    default:
        return Rt(module).handles[1];
    }
}

bool Deliver(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    const Kr9004Runtime& rt = Rt(module);
    const int k = rt.currentChannel;
    auto line = [](unsigned bits, int bit) { return (bits >> bit) & 1u ? 5.0f : 0.0f; };
    float value = 0;
    switch (FunctionOf(family, module, k)) {
    case kAnalog:
        value = rt.analog;
        break;
    case kOutput0:
        value = line(rt.state[1], 0);
        break;
    case kOutput1:
        value = line(rt.state[1], 1);
        break;
    case kInput:
        value = line(rt.state[0], 0);
        break;
    default:
        value = rt.counter;
        break;
    }
    return tmpl::DeliverValue(module, k, value);
}

bool CounterUsed(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM) {
    return tmpl::UsedChannels(family, module) & (1u << kCounter);
}
void SetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern |= bits & 3;
}
void ResetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern &= ~(bits & 3);
}

constexpr int kResetCounter = 13, kWritePattern = 15;
void Send(const tmpl::FamilyDesc& family, ModuleRecord* module, int code) {
    const int address = ViewOf(family, module).Module_Address();
    char command[40];
    if (code == kResetCounter)
        std::snprintf(command, sizeof command, "@%02XCE", address);
    else if (code == kWritePattern)
        std::snprintf(command, sizeof command, "@%02XDO%02X", address, Rt(module).pattern);
    else
        return;
    tmpl::SendActionCommand(family, module, command);
}

constexpr tmpl::ActionRow kActions[] = {
    {13, "KR9004_RESET_COUNTER", 1330, kResetCounter, CounterUsed},
    {15, "KR9004_SET_DIGITAL_OUT", 1332, kWritePattern, nullptr, SetOutputs},
    {16, "KR9004_RESET_DOUT", 1333, kWritePattern, nullptr, ResetOutputs},
};

constexpr tmpl::FamilyDesc DescribeKr9004() {
    tmpl::FamilyDesc family = testfamily::Base<9004>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 5;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = 120;
    family.channelRuntimeSize = 4;
    family.defaultChannelName = "F %d";
    family.actions = {
        .rows = kActions,
        .ring = [](const tmpl::FamilyDesc&, ModuleRecord* m) { return &Rt(m).actions; },
        .send = Send};
    family.hooks = {
        .addRequests = AddRequests, .outputRequest = OutputRequest, .deliverReply = Deliver};
    return family;
}
constexpr tmpl::FamilyDesc kKr9004 = DescribeKr9004();

} // namespace

TMPL_ENTRY_POINTS(Kr9004, kKr9004)

namespace {

// The alarm module's side of the action commands.
void AddActionCommands() {
    modsim::AddModelCommands(9004, {{'@', "CE",
                                     [](modsim::SimModule& m, std::string_view) {
                                         m.eventCount = 0;
                                         return std::optional<std::string>("!" + m.Addr());
                                     },
                                     true}});
}

class FrameActions : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        AddActionCommands();
        Register([] { Kr9004_Register(); });
    }
    // A module with the functions of `mask`, started against a module whose
    // output 1 and input are set and whose counter stands at 42.
    vnxhost::ModuleInstance* Started(WORD mask) {
        vnxhost::ModuleInstance* m = Create(kKr9004, "I9004_MODULE", std::popcount(mask));
        *tmpl::View(kKr9004, &m->record).Channel_Mask = mask;
        tmpl::View(kKr9004, &m->record).Measure.Use_Global_Settings = 0;
        tmpl::View(kKr9004, &m->record).Measure.Sample_Distance = 1.0;
        if (!simulated)
            simulated = Simulated(9004);
        modsim::SimModule* s = simulated;
        sim().Edit([&] {
            s->digitalOut = 0x02;
            s->digitalIn = 0x01;
            s->eventCount = 42;
        });
        Start(m);
        return m;
    }
    static LRESULT Execute(vnxhost::ModuleInstance* m, int action, WPARAM argument,
                           UINT message = MODMSG_ACTION_EXECUTE) {
        int32_t record[4] = {action};
        return vnxhost::SendModuleMessage(m, message, argument, reinterpret_cast<LPARAM>(record));
    }
    // The module's turns until `done` holds, the host's other modules aside.
    static bool TurnsUntil(vnxhost::ModuleInstance* m, const std::function<bool()>& done) {
        return HostBusTest::CycleUntil(done, [m] { vnxhost::ProcessModule(m); });
    }

    modsim::SimModule* simulated = nullptr;
};

TEST_F(FrameActions, OutputsOfOneRequestAreFilledFromOneReply) {
    vnxhost::ModuleInstance* m = Started(0x1E); // both outputs, the input and the counter
    EXPECT_EQ(ScanRequestCount(), 2) << "the state and the counter";
    ASSERT_TRUE(BlocksUntil(m, 3, 1));
    EXPECT_EQ(sentTexts(), (Lines{"@01DI", "@01RE"})) << "one state read serves three outputs";
    EXPECT_EQ(LastSample(m, 0), 0.0f) << "output 0 clear";
    EXPECT_EQ(LastSample(m, 1), 5.0f) << "output 1 set";
    EXPECT_EQ(LastSample(m, 2), 5.0f) << "input set";
    EXPECT_EQ(LastSample(m, 3), 42.0f) << "the counter";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(vnxhost::ReleasedBlocks(&m->connectors[k]).back().startTime, 0.0);
}

TEST_F(FrameActions, QueriesAndDescriptionsNameTheFamilysActions) {
    vnxhost::ModuleInstance* m = Create(kKr9004, "I9004_MODULE", 1);
    struct Case {
        int action;
        LRESULT query;
        LRESULT described;
        const char* name;
        int textId;
    };
    const Case cases[] = {
        {0, 1, 0, "", 0},                         // offered by every type with actions
        {13, 1, 1, "KR9004_RESET_COUNTER", 1330}, // 20 characters, no end mark
        {15, 1, 1, "KR9004_SET_DIGITAL_O", 1332}, // cut to the host's 20
        {16, 1, 1, "KR9004_RESET_DOUT", 1333},
        {14, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(Execute(m, c.action, 0, MODMSG_ACTION_QUERY), c.query);
        EXPECT_EQ(Execute(m, c.action, 0, MODMSG_ACTION_119), 0);
        ActionDesc desc{};
        std::memset(desc.actionName, 'x', sizeof desc.actionName);
        desc.action = c.action;
        desc.textId = -1;
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_ACTION_DESCRIBE, 0,
                                             reinterpret_cast<LPARAM>(&desc)),
                  c.described);
        if (c.described) {
            EXPECT_EQ(std::string(desc.actionName, strnlen(desc.actionName, 20)), c.name);
            EXPECT_EQ(desc.textId, c.textId);
        }
    }
    for (UINT message :
         {MODMSG_ACTION_120, MODMSG_ACTION_121, MODMSG_ACTION_122, MODMSG_ACTION_123})
        EXPECT_EQ(Execute(m, 15, 1, message), 0) << "only the execute message queues";
}

TEST_F(FrameActions, ActionsWaitInTheRingAndGoOutAtTheNextIdleTurn) {
    vnxhost::ModuleInstance* m = Started(0x03); // the analog value and output 0
    EXPECT_EQ(Execute(m, 13, 0), 0) << "no counter in use: refused";
    EXPECT_EQ(Execute(m, 15, 6), 1) << "sets output 1 (bit 2 is no output)";
    EXPECT_EQ(Execute(m, 16, 1), 1);
    EXPECT_EQ(Execute(m, 15, 1), 1);
    EXPECT_EQ(Execute(m, 16, 2), 1) << "a burst of presses loses none";
    EXPECT_EQ(Rt(&m->record).pattern, 1);
    EXPECT_EQ(Rt(&m->record).actions.count, 1) << "one write of the pattern serves them all";
    EXPECT_EQ(Execute(m, 99, 0), 1) << "an unknown action is answered 1";

    ASSERT_TRUE(BlocksUntil(m, 1, 1));
    EXPECT_EQ(sentTexts(), (Lines{"@01DO01", "#01", "@01DI"}))
        << "the pattern as it stands when sent, before the module measures";
    EXPECT_EQ(Rt(&m->record).actions.count, 0);
}

TEST_F(FrameActions, APressTheRingCannotTakeIsAnsweredZeroAndChangesNothing) {
    vnxhost::ModuleInstance* m = Started(0x10);
    Rt(&m->record).pattern = 1;
    Rt(&m->record).actions = tmpl::ActionRing{{14, 14, 14}, 3, 1, 1}; // full of another code
    EXPECT_EQ(Execute(m, 13, 0), 0);
    EXPECT_EQ(Execute(m, 15, 2), 0);
    EXPECT_EQ(Rt(&m->record).pattern, 1);
    Rt(&m->record).actions = tmpl::ActionRing{{14, 15, 14}, 3, 2, 2};
    EXPECT_EQ(Execute(m, 16, 1), 1) << "the pattern's write already waits";
    EXPECT_EQ(Rt(&m->record).pattern, 0);
    EXPECT_EQ(Rt(&m->record).actions.count, 3);
}

// A failed action, asked once more, names this module, and its reaction
// comes before anything else of its ring: a stop drops the rest, a pause
// sends it after the wait. Unless the experiment stops, a warning names the
// action whose write went unconfirmed.
struct FailedAction {
    const char* reaction;
    modsim::Fault fault;
    BOOL stop;
    int waitMin;
    std::vector<std::string> sent;
    const char* text;
};
class FrameActionFailure : public FrameActions,
                           public ::testing::WithParamInterface<FailedAction> {};

TEST_P(FrameActionFailure, TakesTheModulesOwnErrorReactionFirst) {
    const FailedAction& c = GetParam();
    vnxhost::ModuleInstance* m = Started(0x10);
    MeasureParams& measure = tmpl::View(kKr9004, &m->record).Measure;
    measure.Error_Stop = c.stop;
    measure.Error_Wait_Min = c.waitMin;
    measure.Error_Set_Var = 1;
    measure.Error_Var_Nr = 3;
    sim().InjectFault(1, 1, c.fault, 2);
    EXPECT_EQ(Execute(m, 13, 0), 1);
    EXPECT_EQ(Execute(m, 15, 1), 1);
    // The commands go out through the port's turn, attempt after attempt.
    for (int call = 0; call < 20000 && sentTexts().size() < c.sent.size(); ++call) {
        vnxhost::ProcessModule(m);
        plat::clock::Advance(1);
    }
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), c.sent);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stop ? 1 : 0);
    if (c.stop) {
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.text);
        EXPECT_EQ(Rt(&m->record).actions.count, 0) << "a stop drops the rest";
        return;
    }
    EXPECT_EQ(vnxhost::GlobalString(3), c.text);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text,
              std::string(c.text) + " Action \"KR9004_RESET_COUNTER\" not confirmed.");
    if (c.waitMin) {
        EXPECT_EQ(Rt(&m->record).errorWait, 1);
        EXPECT_EQ(Rt(&m->record).actions.count, 1) << "kept for the end of the pause";
        sim().ClearLines();
        TurnsAt(m, 61.0);
        EXPECT_EQ(sentTexts(), (Lines{"@01DO01", "@01RE"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reactions, FrameActionFailure,
    ::testing::Values(FailedAction{"stop",
                                   modsim::Fault::Question,
                                   1,
                                   0,
                                   {"@01CE", "@01CE"},
                                   "M1: Communication problem. Module on COM1, address 1."},
                      FailedAction{"wait",
                                   modsim::Fault::Question,
                                   0,
                                   1,
                                   {"@01CE", "@01CE"},
                                   "M1: Communication problem. Module on COM1, address 1."},
                      FailedAction{"goOn",
                                   modsim::Fault::Silent,
                                   0,
                                   0,
                                   // What the lost lines may look like is
                                   // not yet known, so no fence can prove
                                   // them: they are waited out before the
                                   // write leaves.
                                   {"@01CE", "@01CE", "@01DO01", "@01RE"},
                                   "M1: Module on COM1 , address 1 doesn't reply."}),
    [](const auto& info) { return std::string(info.param.reaction); });

// An action is awaited as long as a blocking command awaits its reply: a
// module that answers the second attempt late did what it was asked, and
// is not reported. A reply later than that still counts as none.
TEST_F(FrameActions, AnActionIsAwaitedAsLongAsABlockingCommand) {
    struct Case {
        int lateMs; // the second attempt's reply, after the first one's was lost
        bool confirmed;
    };
    for (const Case c : {Case{1700, true}, Case{2300, false}}) {
        SCOPED_TRACE(c.lateMs);
        vnxhost::ModuleInstance* m = Started(0x10);
        tmpl::View(kKr9004, &m->record).Measure.Error_Stop = 0;
        tmpl::View(kKr9004, &m->record).Measure.Error_Wait_Min = 0;
        sim().InjectFaultOn(1, 1, "@01CE", modsim::Fault::Silent, 1);
        sim().InjectFaultOn(1, 1, "@01CE", modsim::Fault::Late, 1, c.lateMs);
        vnxhost::ClearRecords();
        EXPECT_EQ(Execute(m, 13, 0), 1);
        ASSERT_TRUE(BlocksUntil(m, 0, 1));
        const Lines sent = sentTexts();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "@01CE"), 2);
        if (c.confirmed) {
            EXPECT_TRUE(vnxhost::Warnings().empty()) << vnxhost::Warnings()[0].text;
            EXPECT_EQ(LastSample(m, 0), 0.0f) << "the counter was reset";
        } else {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text,
                      std::string(m->record.name) +
                          ": Module on COM1 , address 1 doesn't reply. "
                          "Action \"KR9004_RESET_COUNTER\" not confirmed.");
        }
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        sim().ClearFaults(1);
        sim().ClearLines();
    }
}

// An action whose command is under way when the experiment stops is not
// lost: the next run sends it first, as it sends the actions that wait,
// and a press it already answers is sent with it. The user is told at the
// stop that it was not confirmed, and whether it goes again: when the ring
// has no room for it, it is dropped. The codes that wait are told too.
TEST_F(FrameActions, AnActionUnconfirmedAtTheStopGoesOutInTheNextRun) {
    struct Case {
        const char* what;
        int action;
        WPARAM argument;
        const char* command;
        std::function<void(vnxhost::ModuleInstance*)> whileUnderWay;
        Lines nextRun;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"reset",
         13,
         0,
         "@01CE",
         nullptr,
         {"@01CE", "@01RE"},
         {"Action \"KR9004_RESET_COUNTER\" not confirmed. It is sent again at the next start."}},
        {"a write pressed again",
         15,
         1,
         "@01DO01",
         [](vnxhost::ModuleInstance* m) { EXPECT_EQ(Execute(m, 15, 2), 1); },
         {"@01DO03", "@01RE"},
         {"Action \"KR9004_SET_DIGITAL_OUT\" not confirmed. It is sent again at the next "
          "start."}},
        {"no room",
         13,
         0,
         "@01CE",
         [](vnxhost::ModuleInstance* m) {
             Rt(&m->record).actions = tmpl::ActionRing{{15, 14, 14}, 3, 0, 0};
         },
         {"@01DO00", "@01RE"},
         {"Action \"KR9004_RESET_COUNTER\" not confirmed.",
          "Action \"KR9004_SET_DIGITAL_OUT\" not confirmed. It is sent again at the next start."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ModuleInstance* m = Started(0x10);
        sim().InjectFaultOn(1, 1, c.command, modsim::Fault::Silent, 1);
        EXPECT_EQ(Execute(m, c.action, c.argument), 1);
        ASSERT_TRUE(TurnsUntil(m, [&] { return !sentTexts().empty(); }));
        ASSERT_EQ(sentTexts(), Lines{c.command});
        if (c.whileUnderWay)
            c.whileUnderWay(m);
        vnxhost::ClearRecords();
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        Start(m);
        ASSERT_TRUE(BlocksUntil(m, 0, 1));
        EXPECT_EQ(sentTexts(), c.nextRun);
        std::vector<std::string> warnings;
        for (const vnxhost::Warning& w : vnxhost::Warnings())
            warnings.push_back(w.text);
        EXPECT_EQ(warnings, c.warnings);
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        sim().ClearLines();
    }
}

// However many modules came and went before, a module's actions go out. The
// host keeps the deleted modules' records here, so that no later module
// takes the place of an earlier one.
TEST_F(FrameActions, EveryNewModuleSendsItsActionsHoweverManyCameBefore) {
    for (int made = 0; made <= kScanListCapacity; ++made) {
        SCOPED_TRACE(made);
        vnxhost::ModuleInstance* m = Started(0x10);
        EXPECT_EQ(Execute(m, 13, 0), 1);
        ASSERT_TRUE(
            TurnsUntil(m, [&] { return !vnxhost::ReleasedBlocks(&m->connectors[0]).empty(); }));
        ASSERT_EQ(sentTexts(), (Lines{"@01CE", "@01RE"}));
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_DELETE), 1);
        sim().ClearLines();
    }
}

TEST_F(FrameActions, ARingFromTheHostStartsEmptyAtLoadAndOutsideItsBounds) {
    vnxhost::ModuleInstance* m = Started(0x10);
    Rt(&m->record).actions = tmpl::ActionRing{{13, 13, 13}, 7, 5, -2};
    EXPECT_EQ(Execute(m, 13, 0), 1);
    EXPECT_EQ(Rt(&m->record).actions.count, 1);
    ASSERT_TRUE(BlocksUntil(m, 0, 1));
    EXPECT_EQ(sentTexts(), (Lines{"@01CE", "@01RE"}));

    Rt(&m->record).actions = tmpl::ActionRing{{13, 15, 13}, 2, 1, 0};
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_LOADED), 1);
    EXPECT_EQ(Rt(&m->record).actions.count, 0);
    EXPECT_EQ(Rt(&m->record).actions.readIndex, 0);
    EXPECT_EQ(Rt(&m->record).actions.writeIndex, 0);
}

// The host learns a module's actions by query and description, and finds
// the one a user names by its number or its name.
TEST_F(FrameActions, TheHostFindsAnActionByItsNumberOrName) {
    vnxhost::ModuleInstance* m = Create(kKr9004, "I9004_MODULE", 1);
    const std::vector<vnxhost::ModuleInstance*> modules = {m};
    struct Case {
        const char* module;
        const char* action;
        int number; // 0: not found
        const char* nameOrError;
    };
    const Case cases[] = {
        {"M1", "13", 13, "KR9004_RESET_COUNTER"},
        {"M1", "kr9004_set_digital_output", 15, "KR9004_SET_DIGITAL_O"}, // the host's 20
        {"M1", "14", 0,
         "M1 offers no action 14; it offers 13 KR9004_RESET_COUNTER, 15 KR9004_SET_DIGITAL_O, "
         "16 KR9004_RESET_DOUT"},
        {"M2", "13", 0, "the worksheet has no module M2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        vnxhost::ActionPress press;
        press.module = c.module;
        press.action = c.action;
        std::string error;
        EXPECT_EQ(vnxhost::FindAction(press, modules, &error), c.number != 0);
        if (c.number) {
            EXPECT_EQ(press.target, m);
            EXPECT_EQ(press.number, c.number);
            EXPECT_EQ(press.name, c.nameOrError);
        } else {
            EXPECT_NE(error.find(c.nameOrError), std::string::npos) << error;
        }
    }
}

// A user presses the counter reset during a run: the module answers, and the
// command goes out at its next idle turn, between two readings of the counter.
TEST_F(FrameActions, AnActionPressedDuringARunGoesOutBetweenTwoReadings) {
    vnxhost::ModuleInstance* m = Create(kKr9004, "I9004_MODULE", 1);
    *tmpl::View(kKr9004, &m->record).Channel_Mask = 0x10;
    tmpl::View(kKr9004, &m->record).Measure.Use_Global_Settings = 0;
    tmpl::View(kKr9004, &m->record).Measure.Sample_Distance = 0.1;
    modsim::SimModule* s = Simulated(9004);
    sim().Edit([&] { s->eventCount = 42; });
    // The run spins through its cycles: the scheduler's time-out needs real time.
    plat::clock::UseRealClock();

    const std::vector<vnxhost::ModuleInstance*> modules = {m};
    std::vector<vnxhost::ActionPress> presses(1);
    std::string error;
    ASSERT_TRUE(vnxhost::ParseActionPress("0.15:M1:KR9004_RESET_COUNTER", presses[0], &error));
    ASSERT_TRUE(vnxhost::FindAction(presses[0], modules, &error)) << error;
    vnxhost::RunLimits limits;
    limits.blocks = 6;
    const vnxhost::RunResult result = vnxhost::RunExperiment({}, modules, limits, presses);
    ASSERT_TRUE(result.Clean());

    ASSERT_TRUE(presses[0].pressedAt);
    EXPECT_GE(*presses[0].pressedAt, 0.15);
    EXPECT_EQ(presses[0].answer, 1);
    const Lines sent = sentTexts();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "@01CE"), 1);
    std::vector<float> counts;
    for (const vnxhost::ReleasedBlock& b : vnxhost::ReleasedBlocks(&m->connectors[0]))
        counts.push_back(b.samples.at(0));
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_EQ(counts.front(), 42) << "read before the press";
    EXPECT_EQ(counts.back(), 0) << "read after it";
    EXPECT_TRUE(std::ranges::is_sorted(counts, std::greater<>())) << "reset once, not again";
}

} // namespace
