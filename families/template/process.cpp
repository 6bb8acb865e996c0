// The experiment cycle of an input family with one read request per channel.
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

int ProcessModule(const FamilyDesc& family, ModuleRecord* module) {
    if (ScanListCurrent() != module)
        return 0;
    BasicRuntime& rt = Runtime(module);
    for (;;) {
        const int k = rt.currentChannel;
        auto* channel = static_cast<ChannelRuntime*>(module->channelRuntime[k]);
        switch (ScanStep()) {
        case SS_IDLE:
            if (!ErrorWaitOver(family, rt) || Host.CurrentExperimentTime(1) < rt.nextDue) {
                ScanListNext();
                return 0;
            }
            if (ScanBegin(channel->scanHandle, module) == 1)
                continue; // the same call sends the command
            return 1;
        case SS_READY: {
            OutputConnector* connector = module->outputConnector[k];
            DataBlock* block = Host.GetCurrentOutputBlock(connector);
            if (!block)
                return 0; // the reply stays ready for a later call
            FillBlock(*block, rt, channel->value);
            Host.NewReleaseOutputBlock(connector, __FILE__, __LINE__);
            if (++rt.currentChannel >= module->outputCount) {
                rt.currentChannel = 0;
                rt.nextDue += rt.blockDuration;
            }
            ScanRelease();
            if (rt.currentChannel != 0)
                continue;
            ScanListNext();
            return 1;
        }
        case SS_ERROR:
            // The failed channel is asked again at the next turn; passing the
            // turn first keeps one dead module from starving the others.
            ScanError(&View(family, module).Measure, &rt.errorWait, &rt.waitUntil);
            ScanListNext();
            return 1;
        default:
            return 1; // busy: the module keeps the turn
        }
    }
}

} // namespace tmpl
