// The experiment cycle: the module's turn, its requests one after the other,
// the replies into the host's blocks, and the watchdog keep-alive.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"

namespace tmpl {

bool ErrorWaitOver(const FamilyDesc& family, BasicRuntime& rt) {
    if (!rt.errorWait)
        return true;
    const double now = Host.CurrentExperimentTime(1);
    if (now < rt.waitUntil)
        return false;
    MonitorLogNote(family.restartNote);
    rt.nextDue = now;
    rt.errorWait = 0;
    return true;
}

void FillBlock(DataBlock& block, const BasicRuntime& rt, float value) {
    block.startTime = rt.nextDue;
    block.sampleDistance = rt.dt;
    block.sampleCount = rt.blockSize;
    for (int i = 0; i < rt.blockSize; ++i)
        block.samples[i] = value;
}

bool NewestInputSample(ModuleRecord* module, int input, float& value) {
    if (input < 0 || input >= kMaxChannels || input >= module->inputCount)
        return false;
    DataBlock* block = Host.GetInputBlock(module, input);
    if (!block)
        return false;
    const bool fresh = block->sampleCount > 0;
    if (fresh)
        value = block->samples[block->sampleCount - 1];
    Host.NewReleaseInputBlock(module, input, __FILE__, __LINE__);
    return fresh;
}

bool DeliverValue(ModuleRecord* module, int output, float value) {
    OutputConnector* connector = module->outputConnector[output];
    DataBlock* block = Host.GetCurrentOutputBlock(connector);
    if (!block)
        return false;
    FillBlock(*block, Runtime(module), value);
    Host.NewReleaseOutputBlock(connector, __FILE__, __LINE__);
    return true;
}

void KeepAlive(const FamilyDesc& family, ModuleRecord* module) {
    const StandardView s = View(family, module);
    if (family.watchdog != HostWatchdog::None && s.Measure.Watchdog_On)
        WatchdogTick(s.Port.Port_Number);
}

namespace {

ChannelRuntime& CurrentChannelRecord(ModuleRecord* module) {
    return *static_cast<ChannelRuntime*>(module->channelRuntime[Runtime(module).currentChannel]);
}

int RequestHandle(const FamilyDesc& family, ModuleRecord* module) {
    return family.requests == Requests::OnePerModule ? Runtime(module).scanHandle
                                                     : CurrentChannelRecord(module).scanHandle;
}

// Output k gets channel k's reading; the output kind has nothing to deliver.
bool DeliverChannelReading(const FamilyDesc& family, ModuleRecord* module) {
    return family.kind != FamilyKind::Input ||
           DeliverValue(module, Runtime(module).currentChannel, CurrentChannelRecord(module).value);
}

bool DeliverReply(const FamilyDesc& family, ModuleRecord* module) {
    const auto deliver = family.hooks.deliverReply;
    return deliver ? deliver(family, module) : DeliverChannelReading(family, module);
}

// Moves on after a reply; true when the pass over the module's requests is
// complete and the next block is due one block duration later.
bool PassComplete(const FamilyDesc& family, ModuleRecord* module) {
    BasicRuntime& rt = Runtime(module);
    if (family.requests == Requests::OnePerChannel) {
        if (++rt.currentChannel < ChannelCount(family, module))
            return false;
        rt.currentChannel = 0;
    }
    rt.nextDue += rt.blockDuration;
    return true;
}

} // namespace

int ProcessModule(const FamilyDesc& family, ModuleRecord* module) {
    if (ScanListCurrent() != module)
        return 0;
    BasicRuntime& rt = Runtime(module);
    for (;;) {
        switch (ScanStep()) {
        case SS_IDLE:
            if (!ErrorWaitOver(family, rt)) {
                ScanListNext();
                return 0;
            }
            KeepAlive(family, module);
            if (Host.CurrentExperimentTime(1) < rt.nextDue) {
                ScanListNext();
                return 0;
            }
            if (ScanBegin(RequestHandle(family, module), module) == 1)
                continue; // the same call sends the command
            return 1;
        case SS_READY: {
            if (!DeliverReply(family, module))
                return 0; // the reply stays ready for a later call
            const bool complete = PassComplete(family, module);
            ScanRelease();
            if (!complete)
                continue;
            ScanListNext();
            return 1;
        }
        case SS_ERROR:
            // The failed request is asked again at the next turn; passing the
            // turn first keeps one dead module from starving the others.
            ScanError(&View(family, module).Measure, &rt.errorWait, &rt.waitUntil);
            ScanListNext();
            return 1;
        default:
            return 1; // busy: the module keeps the turn
        }
    }
}

int ProcessEntry(const FamilyDesc& family, ModuleRecord* module) {
    const auto process = family.hooks.process;
    return process ? process(family, module) : ProcessModule(family, module);
}

} // namespace tmpl
