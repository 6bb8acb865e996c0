// The stand-in host's module instances, data blocks and memory, driven by a
// module type registered the way a plug-in does it.
#include "host/hostapi.h"
#include "vnxhost/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<UINT> g_messages;

LRESULT TestModuleProc(ModuleRecord* module, UINT message, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back(message);
    auto perform = reinterpret_cast<decltype(HostFunctions::PerformDefaultAction)>(
        vnxhost::HostFunctionAddress("PerformDefaultAction"));
    return message == MODMSG_CREATE ? 7 : perform(module, message, wParam, lParam);
}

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
    for (int i = 0; i < block->sampleCount; ++i) {
        float value = 1.5f + static_cast<float>(i);
        std::memcpy(reinterpret_cast<BYTE*>(block) + offsetof(DataBlock, samples) +
                        i * sizeof value,
                    &value, sizeof value);
    }
    release(module->outputConnector[0], __FILE__, __LINE__);
    return 1;
}

class HostModules : public ::testing::Test {
  protected:
    void SetUp() override {
        vnxhost::Reset();
        g_messages.clear();
        auto plugin = std::make_unique<vnxhost::Plugin>();
        plugin->path = "in-process";
        vnxhost::HostState& s = vnxhost::State();
        s.plugins.push_back(std::move(plugin));
        s.settingUp = s.plugins.back().get();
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
    const vnxhost::RegisteredClass* cls = vnxhost::FindClass("test_module");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->helpFile, "Ombra1.hlp") << "copied during the call";
    LRESULT created = 0;
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("TEST_MODULE", &created);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(created, 7);
    EXPECT_STREQ(m->record.name, "TEST-00");
    EXPECT_EQ(m->settings.size(), 100u);
    EXPECT_EQ(m->runtime.size(), 12u);
    EXPECT_EQ(m->channels[15].size(), 8u);
    EXPECT_EQ(m->record.settings, m->settings.data());
    EXPECT_EQ(vnxhost::SendModuleMessage(m, 203, 1, 2), 1)
        << "unknown codes reach the default action";
    ASSERT_EQ(vnxhost::DefaultActions().size(), 1u);
    EXPECT_EQ(vnxhost::DefaultActions()[0].message, 203u);
    vnxhost::DeleteModule(m);
    EXPECT_EQ(g_messages, (std::vector<UINT>{MODMSG_CREATE, 203, MODMSG_DELETE}));
    EXPECT_TRUE(vnxhost::Modules().empty());
}

TEST_F(HostModules, OutputBlocksAreCollectedAndInputBlocksQueued) {
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("TEST_MODULE");
    m->connectors[0].blockSize = 3;
    EXPECT_EQ(vnxhost::ProcessModule(m), 1);
    const auto& released = vnxhost::ReleasedBlocks(&m->connectors[0]);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].startTime, 2.0);
    EXPECT_EQ(released[0].samples, (std::vector<float>{1.5f, 2.5f, 3.5f}));
    vnxhost::WithholdOutputBlocks(true);
    EXPECT_EQ(vnxhost::ProcessModule(m), 0);

    auto getInput = reinterpret_cast<decltype(HostFunctions::GetInputBlock)>(
        vnxhost::HostFunctionAddress("GetInputBlock"));
    auto releaseInput = reinterpret_cast<decltype(HostFunctions::NewReleaseInputBlock)>(
        vnxhost::HostFunctionAddress("NewReleaseInputBlock"));
    EXPECT_EQ(getInput(&m->record, 0), nullptr);
    vnxhost::QueueInputBlock(&m->record, 0, {1.0f, 4.0f});
    DataBlock* block = getInput(&m->record, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->sampleCount, 2);
    releaseInput(&m->record, 0, __FILE__, __LINE__);
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&m->record, 0), 0u);
}

TEST_F(HostModules, MemoryIsAccountedWithItsSourcePosition) {
    auto alloc = reinterpret_cast<decltype(HostFunctions::NewMemAlloc)>(
        vnxhost::HostFunctionAddress("NewMemAlloc"));
    auto release = reinterpret_cast<decltype(HostFunctions::NewDoMemFree)>(
        vnxhost::HostFunctionAddress("NewDoMemFree"));
    void* block = alloc(40, "dlg.cpp", 12);
    ASSERT_EQ(vnxhost::OutstandingMemory().count(block), 1u);
    EXPECT_EQ(vnxhost::OutstandingMemory().at(block).line, 12);
    release(block, "dlg.cpp", 20);
    EXPECT_TRUE(vnxhost::OutstandingMemory().empty());
    int local = 0;
    release(&local, "dlg.cpp", 30);
    ASSERT_EQ(vnxhost::InternalErrors().size(), 1u) << "a foreign block is reported, not freed";
    EXPECT_EQ(vnxhost::InternalErrors()[0].line, 30);
}

TEST_F(HostModules, UnknownNamesAreAnsweredZero) {
    EXPECT_EQ(vnxhost::HostFunctionAddress("NoSuchFunction"), 0);
    EXPECT_EQ(vnxhost::HostVariableValue("NoSuchVariable"), 0);
    EXPECT_NE(vnxhost::HostFunctionAddress("do_fft"), 0) << "bound-only functions are answered";
}

} // namespace
