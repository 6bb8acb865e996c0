// The stand-in host's module instances, data blocks and memory, driven by
// module types registered the way a plug-in does it.
#include "host/hostapi.h"
#include "vnxhost/experiment.h"
#include "vnxhost/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every message code TestModuleProc receives, in order; SetUp clears it so each test compares only
// its own messages.
std::vector<UINT> g_messages;

// Answers MODMSG_CREATE with 7 itself, which CreateModule hands back through its result pointer.
// It passes every other code to the host's PerformDefaultAction, looked up by name on each call;
// the first test relies on the 1 that comes back for code 203.
LRESULT TestModuleProc(ModuleRecord* module, UINT message, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back(message);
    auto perform = reinterpret_cast<decltype(HostFunctions::PerformDefaultAction)>(
        vnxhost::HostFunctionAddress("PerformDefaultAction"));
    return message == MODMSG_CREATE ? 7 : perform(module, message, wParam, lParam);
}

// Fills the current block of output connector 0 with the samples 1.5, 2.5, 3.5, ... and releases
// it. It returns 0 when the host hands out no block, and that 0 is what ProcessModule reports
// while output blocks are withheld.
int TestProcess(ModuleRecord* module) {
    auto getBlock = reinterpret_cast<decltype(HostFunctions::GetCurrentOutputBlock)>(
        vnxhost::HostFunctionAddress("GetCurrentOutputBlock"));
    auto release = reinterpret_cast<decltype(HostFunctions::NewReleaseOutputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseOutputBlock"));
    DataBlock* block = getBlock(module->outputConnector[0]);
    if (!block)
        return 0;
    block->startTime = 2.0;
    block->sampleDistance = 0.5;
    // sampleCount is set by the host, not here; with the connector's blockSize at 3 the loop
    // writes 1.5, 2.5 and 3.5.
    for (int i = 0; i < block->sampleCount; ++i) {
        float value = 1.5f + static_cast<float>(i);
        // Sample i is written at its byte offset from the start of the block, offsetof(DataBlock,
        // samples) plus i floats, rather than by indexing samples.
        std::memcpy(reinterpret_cast<BYTE*>(block) + offsetof(DataBlock, samples) +
                        i * sizeof value,
                    &value, sizeof value);
    }
    release(module->outputConnector[0], __FILE__, __LINE__);
    return 1;
}

// A source that releases three one-sample blocks a turn (1, 2, 3, then 4, 5,
// 6, ...) and an output that keeps the newest sample of its input each turn.
int g_sourceCount = 0;
// The last sample of each input block SinkProcess took, one entry per turn that found a block.
std::vector<float> g_sinkSeen;

// Each call takes three blocks in turn from output connector 0, gives each one sample numbered on
// from g_sourceCount, and releases it. The first call releases samples 1, 2 and 3 with start times
// 0, 1 and 2; the second releases 4, 5 and 6 with start times 3, 4 and 5.
int SourceProcess(ModuleRecord* module) {
    auto getBlock = reinterpret_cast<decltype(HostFunctions::GetCurrentOutputBlock)>(
        vnxhost::HostFunctionAddress("GetCurrentOutputBlock"));
    auto release = reinterpret_cast<decltype(HostFunctions::NewReleaseOutputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseOutputBlock"));
    for (int i = 0; i < 3; ++i) {
        DataBlock* block = getBlock(module->outputConnector[0]);
        if (!block)
            return 0;
        // The start time is read before the increment below, so it is always one less than the
        // sample value.
        block->startTime = g_sourceCount;
        block->sampleCount = 1;
        block->samples[0] = static_cast<float>(++g_sourceCount);
        release(module->outputConnector[0], __FILE__, __LINE__);
    }
    return 1;
}

// Takes the block that input 0 offers, records its last sample and releases the input. It returns
// 0 when no block waits, so a turn with nothing new adds nothing to g_sinkSeen.
int SinkProcess(ModuleRecord* module) {
    auto getInput = reinterpret_cast<decltype(HostFunctions::GetInputBlock)>(
        vnxhost::HostFunctionAddress("GetInputBlock"));
    auto releaseInput = reinterpret_cast<decltype(HostFunctions::NewReleaseInputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseInputBlock"));
    DataBlock* block = getInput(module, 0);
    if (!block)
        return 0;
    g_sinkSeen.push_back(block->samples[block->sampleCount - 1]);
    releaseInput(module, 0, __FILE__, __LINE__);
    return 1;
}

// Each test starts from a reset host. The host holds one plug-in without a library and three
// module types registered through RegisterModuleClass, which differ only in class name and process
// function.
class HostModules : public ::testing::Test {
  protected:
    void SetUp() override {
        vnxhost::Reset();
        g_messages.clear();
        g_sourceCount = 0;
        g_sinkSeen.clear();
        auto plugin = std::make_unique<vnxhost::Plugin>();
        plugin->path = "in-process";
        vnxhost::HostState& s = vnxhost::State();
        s.plugins.push_back(std::move(plugin));
        // Registration runs with settingUp pointing at this plug-in; it is cleared once all three
        // types are in.
        s.settingUp = s.plugins.back().get();
        // A writable buffer, overwritten after the first registration, so that the first test can
        // check that the class kept its own copy of the help file name.
        char helpFile[20] = "Ombra1.hlp";
        ModuleClassDef def{};
        def.className = "TEST_MODULE";
        def.settingsSize = 100;
        def.runtimeSize = 12;
        def.channelRuntimeSize = 8;
        def.defaultName = "TEST-00";
        def.helpFile = helpFile;
        def.moduleProc = TestModuleProc;
        def.processModule = TestProcess;
        auto registerClass = reinterpret_cast<decltype(HostFunctions::RegisterModuleClass)>(
            vnxhost::HostFunctionAddress("RegisterModuleClass"));
        registerClass(&def);
        std::strcpy(helpFile, "changed");
        // The same definition is reused: the second and third types share the sizes, default name,
        // help file buffer and moduleProc of the first, and change only className and
        // processModule.
        def.className = "SOURCE_MODULE";
        def.processModule = SourceProcess;
        registerClass(&def);
        def.className = "SINK_MODULE";
        def.processModule = SinkProcess;
        registerClass(&def);
        s.settingUp = nullptr;
    }
    void TearDown() override {
        // The fake plug-in has no library to unload.
        vnxhost::State().modules.clear();
        vnxhost::State().plugins.clear();
        vnxhost::Reset();
    }
};

TEST_F(HostModules, CreatesZeroFilledRecordsOfTheRegisteredSizes) {
    // The lower-case name finds the class registered as TEST_MODULE.
    const vnxhost::RegisteredClass* cls = vnxhost::FindClass("test_module");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->helpFile, "Ombra1.hlp") << "copied during the call";
    LRESULT created = 0;
    // created receives the 7 that TestModuleProc returns for MODMSG_CREATE.
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("TEST_MODULE", &created);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(created, 7);
    EXPECT_STREQ(m->record.name, "TEST-00");
    EXPECT_EQ(m->settings.size(), 100u);
    EXPECT_EQ(m->runtime.size(), 12u);
    // Index 15 requires at least 16 channel buffers, each channelRuntimeSize (8) bytes.
    EXPECT_EQ(m->channels[15].size(), 8u);
    // The record's settings pointer aims at the instance's own settings storage, not at a separate
    // copy.
    EXPECT_EQ(m->record.settings, m->settings.data());
    EXPECT_EQ(vnxhost::SendModuleMessage(m, 203, 1, 2), 1)
        << "unknown codes reach the default action";
    // The default action logs each message it handled; the single entry means only code 203
    // reached it.
    ASSERT_EQ(vnxhost::DefaultActions().size(), 1u);
    EXPECT_EQ(vnxhost::DefaultActions()[0].message, 203u);
    vnxhost::DeleteModule(m);
    // CREATE comes from CreateModule, 203 from the send, and DELETE from DeleteModule.
    EXPECT_EQ(g_messages, (std::vector<UINT>{MODMSG_CREATE, 203, MODMSG_DELETE}));
    EXPECT_TRUE(vnxhost::Modules().empty());
}

// A new module's name counts up from its type's default name past the names
// taken, within the twelve characters of a module name.
TEST(HostNames, ANewModuleIsNumberedPastTheNamesTaken) {
    // One expected numbering: the type's default name, the names already taken, and the name a new
    // module gets.
    struct Case {
        const char* defaultName;
        std::vector<std::string> taken;
        const char* name;
    };
    // O2094-Out00 to O2094-Out99, all hundred two-digit numbers taken, so the next name has to
    // widen to three digits.
    std::vector<std::string> ninetyNine;
    for (int n = 0; n <= 99; ++n)
        ninetyNine.push_back("O2094-Out" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    // In order: a default name that is not taken is kept as it is; with 00 and 02 taken, the first
    // gap, 01, is used; with 00 to 99 taken, the count goes on to 100. "ZEL-DI8-I-99" already
    // fills the twelve characters, so 100 would not fit and the default name comes back unchanged.
    const Case cases[] = {
        {"I5027-00", {"5028-00"}, "I5027-00"},
        {"I5027-00", {"I5027-00", "I5027-02"}, "I5027-01"},
        {"O2094-Out00", ninetyNine, "O2094-Out100"},
        {"ZEL-DI8-I-99", {"ZEL-DI8-I-99"}, "ZEL-DI8-I-99"}, // no room for 100
    };
    for (const Case& c : cases)
        EXPECT_EQ(vnxhost::NumberedName(c.defaultName, c.taken), c.name) << c.defaultName;
}

TEST_F(HostModules, OutputBlocksAreCollectedAndInputBlocksQueued) {
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("TEST_MODULE");
    // blockSize 3 gives the block that TestProcess fills three samples.
    m->connectors[0].blockSize = 3;
    EXPECT_EQ(vnxhost::ProcessModule(m), 1);
    // ReleasedBlocks keeps what the process released: here one block of three samples at start
    // time 2.0.
    const auto& released = vnxhost::ReleasedBlocks(&m->connectors[0]);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].startTime, 2.0);
    EXPECT_EQ(released[0].samples, (std::vector<float>{1.5f, 2.5f, 3.5f}));
    // With output blocks withheld, GetCurrentOutputBlock gives null, TestProcess returns 0, and
    // ProcessModule passes that 0 on.
    vnxhost::WithholdOutputBlocks(true);
    EXPECT_EQ(vnxhost::ProcessModule(m), 0);

    auto getInput = reinterpret_cast<decltype(HostFunctions::GetInputBlock)>(
        vnxhost::HostFunctionAddress("GetInputBlock"));
    auto releaseInput = reinterpret_cast<decltype(HostFunctions::NewReleaseInputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseInputBlock"));
    // No block has been queued on input 0 yet, so nothing is offered.
    EXPECT_EQ(getInput(&m->record, 0), nullptr);
    vnxhost::QueueInputBlock(&m->record, 0, {1.0f, 4.0f});
    DataBlock* block = getInput(&m->record, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->sampleCount, 2);
    releaseInput(&m->record, 0, __FILE__, __LINE__);
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&m->record, 0), 0u);
}

TEST_F(HostModules, AnInputGivesItsNewestBlockAndItsReleaseDropsTheOlderOnes) {
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("TEST_MODULE");
    auto getInput = reinterpret_cast<decltype(HostFunctions::GetInputBlock)>(
        vnxhost::HostFunctionAddress("GetInputBlock"));
    auto releaseInput = reinterpret_cast<decltype(HostFunctions::NewReleaseInputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseInputBlock"));
    // Three one-sample blocks go on input 0, oldest first, and one goes on input 1 to show that a
    // release touches only its own input.
    for (float value : {1.0f, 2.0f, 3.0f})
        vnxhost::QueueInputBlock(&m->record, 0, {value});
    vnxhost::QueueInputBlock(&m->record, 1, {9.0f});
    // A release before any GetInputBlock call drops nothing.
    releaseInput(&m->record, 0, __FILE__, __LINE__);
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&m->record, 0), 3u) << "nothing was taken yet";

    // Of the three queued blocks, the newest, 3.0, is given.
    DataBlock* block = getInput(&m->record, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->samples[0], 3.0f);
    vnxhost::QueueInputBlock(&m->record, 0, {4.0f}); // arrives while the module works
    // The release drops 1.0, 2.0 and 3.0, the blocks up to the one taken. It keeps 4.0, which was
    // queued after the take.
    releaseInput(&m->record, 0, __FILE__, __LINE__);
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&m->record, 0), 1u);
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&m->record, 1), 1u) << "another input keeps its block";
    block = getInput(&m->record, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->samples[0], 4.0f);
    releaseInput(&m->record, 0, __FILE__, __LINE__);
    // Once the newest block is released, the input gives null until another block is queued.
    EXPECT_EQ(getInput(&m->record, 0), nullptr) << "nothing new has arrived";
}

TEST_F(HostModules, AnOutputModuleSeesTheNewestSampleItsSourceReleased) {
    // The source has one output and the sink one input. Only the sink's entry in the worksheet
    // gets a connection: its input 0 from output 0 of the module named Source.
    vnxhost::ModuleShape sourceShape{"Source", "", 0, 1};
    vnxhost::ModuleShape sinkShape{"Sink", "", 1, 0};
    std::vector<vnxhost::ModuleInstance*> modules = {
        vnxhost::CreateModule("SOURCE_MODULE", nullptr, &sourceShape),
        vnxhost::CreateModule("SINK_MODULE", nullptr, &sinkShape)};
    vnxhost::worksheet::Worksheet sheet;
    sheet.modules.resize(2);
    sheet.modules[1].connections = {{0, "Source", 0}};
    vnxhost::RunLimits limits;
    // Nine blocks at three per source turn make the three cycles expected. The sink records 3.0
    // and 6.0, the newest of 1, 2, 3 and of 4, 5, 6.
    limits.blocks = 9;
    limits.cycleSeconds = 0.1;
    vnxhost::RunResult result = vnxhost::RunExperiment(sheet, modules, limits);
    EXPECT_TRUE(result.Clean());
    EXPECT_EQ(result.cycles, 3);
    EXPECT_EQ(g_sinkSeen, (std::vector<float>{3.0f, 6.0f}))
        << "each turn the newest of the three blocks released since the last one";
}

TEST_F(HostModules, MemoryIsAccountedWithItsSourcePosition) {
    auto alloc = reinterpret_cast<decltype(HostFunctions::NewMemAlloc)>(
        vnxhost::HostFunctionAddress("NewMemAlloc"));
    auto release = reinterpret_cast<decltype(HostFunctions::NewDoMemFree)>(
        vnxhost::HostFunctionAddress("NewDoMemFree"));
    // The allocation is entered in the outstanding table with the file and line it was made at, 12
    // here.
    void* block = alloc(40, "dlg.cpp", 12);
    ASSERT_EQ(vnxhost::OutstandingMemory().count(block), 1u);
    EXPECT_EQ(vnxhost::OutstandingMemory().at(block).line, 12);
    // Freeing a known pointer removes its entry, whatever file and line the free names.
    release(block, "dlg.cpp", 20);
    EXPECT_TRUE(vnxhost::OutstandingMemory().empty());
    int local = 0;
    // A pointer the host never allocated is not freed. It is logged as an internal error at the
    // free's line, 30.
    release(&local, "dlg.cpp", 30);
    ASSERT_EQ(vnxhost::InternalErrors().size(), 1u) << "a foreign block is reported, not freed";
    EXPECT_EQ(vnxhost::InternalErrors()[0].line, 30);
}

TEST_F(HostModules, UnknownNamesAreAnsweredZero) {
    // Unknown function and variable names are both answered with 0.
    EXPECT_EQ(vnxhost::HostFunctionAddress("NoSuchFunction"), 0);
    EXPECT_EQ(vnxhost::HostVariableValue("NoSuchVariable"), 0);
    EXPECT_NE(vnxhost::HostFunctionAddress("do_fft"), 0) << "bound-only functions are answered";
}

} // namespace
