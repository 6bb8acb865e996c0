// The experiment cycle: the module's turn, its requests one after the other,
// the replies into the host's blocks, and the watchdog keep-alive.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tmpl {

double Now(const FamilyDesc& family, const ModuleRecord* module) {
    const double now = Host.CurrentExperimentTime(1);
    return family.clock == Clock::SinceStart ? now - RuntimeOf<TimedRuntime>(module).startTime
                                             : now;
}

bool ErrorWaitOver(const FamilyDesc& family, ModuleRecord* module) {
    BasicRuntime& rt = Runtime(module);
    if (!rt.errorWait)
        return true;
    // The pause ends by the experiment's clock, as ScanError set it.
    if (Host.CurrentExperimentTime(1) < rt.waitUntil)
        return false;
    MonitorLogPortNote(BusView(family, module).Port.Port_Number, family.restartNote);
    DueTime(family, module, rt.currentChannel) = Now(family, module);
    rt.errorWait = 0;
    return true;
}

double& DueTime(const FamilyDesc& family, ModuleRecord* module, int output) {
    if (family.dueTimes != DueTimes::PerChannel || output <= 0 || output >= kMaxChannels)
        return Runtime(module).nextDue;
    return RuntimeOf<ChannelDueRuntime>(module).laterDue[output - 1];
}

// A module may lag a second or two (a reply given up and sent again) and
// catch up; beyond that its blocks would no longer tell when they were read.
constexpr double kLongestLagSeconds = 2.0;

void SkipMissedBlocks(int com, double& due, double now, const BasicRuntime& rt) {
    const double limit = std::max(kLongestLagSeconds, rt.blockDuration);
    if (rt.blockDuration <= 0 || now - due <= limit)
        return;
    // Only as many as the lag needs: the module keeps reading the blocks it
    // can still catch up with, and no more are lost than must be.
    const double blocks = std::ceil((now - due - limit) / rt.blockDuration);
    due += blocks * rt.blockDuration;
    char text[32];
    std::snprintf(text, sizeof text, "Skipped %.0f samples", blocks * rt.blockSize);
    MonitorLogPortNote(com, text);
}

namespace {

void FillBlockAt(DataBlock& block, const BasicRuntime& rt, double start, float value) {
    block.startTime = start;
    block.sampleDistance = rt.dt;
    block.sampleCount = rt.blockSize;
    for (int i = 0; i < rt.blockSize; ++i)
        block.samples[i] = value;
}

bool DeliverValueAt(ModuleRecord* module, int output, double start, float value) {
    OutputConnector* connector = module->outputConnector[output];
    DataBlock* block = Host.GetCurrentOutputBlock(connector);
    if (!block)
        return false;
    FillBlockAt(*block, Runtime(module), start, value);
    Host.NewReleaseOutputBlock(connector, __FILE__, __LINE__);
    return true;
}

} // namespace

void FillBlock(DataBlock& block, const BasicRuntime& rt, float value) {
    FillBlockAt(block, rt, rt.nextDue, value);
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
    return DeliverValueAt(module, output, Runtime(module).nextDue, value);
}

bool DeliverValue(const FamilyDesc& family, ModuleRecord* module, int output, float value) {
    return DeliverValueAt(module, output, DueTime(family, module, output), value);
}

namespace {

ChannelRuntime& CurrentChannelRecord(ModuleRecord* module) {
    return *static_cast<ChannelRuntime*>(module->channelRuntime[Runtime(module).currentChannel]);
}

bool OnePerModule(const FamilyDesc& family) {
    return family.requests == Requests::OnePerModule;
}

int OutputRequest(const FamilyDesc& family, ModuleRecord* module, int output) {
    if (const auto request = family.hooks.outputRequest)
        return request(family, module, output);
    return static_cast<ChannelRuntime*>(module->channelRuntime[output])->scanHandle;
}

int RequestHandle(const FamilyDesc& family, ModuleRecord* module) {
    return OnePerModule(family) ? Runtime(module).scanHandle
                                : OutputRequest(family, module, Runtime(module).currentChannel);
}

// The output now current takes its value from the reply that `served` had.
bool SharesReply(const FamilyDesc& family, ModuleRecord* module, int served) {
    return family.hooks.outputRequest && !OnePerModule(family) &&
           OutputRequest(family, module, served) ==
               OutputRequest(family, module, Runtime(module).currentChannel);
}

// Every output gets 5.0 or 0.0 from its line of the state read, or none of
// them gets anything: all outputs of one reading share one block time.
bool DeliverStateBits(const FamilyDesc& family, ModuleRecord* module) {
    std::array<DataBlock*, kMaxChannels> blocks{};
    const int outputs = std::min(int{module->outputCount}, kMaxChannels); // packed: by value
    for (int k = 0; k < outputs; ++k)
        if (!(blocks[k] = Host.GetCurrentOutputBlock(module->outputConnector[k])))
            return false;
    const uint32_t state = IoState(module) & StateLines(family);
    const WORD used = UsedChannels(family, module);
    for (int k = 0; k < outputs; ++k) {
        const int line = ChannelOfConnection(used, k);
        FillBlock(*blocks[k], Runtime(module), (state >> line) & 1u ? 5.0f : 0.0f);
        Host.NewReleaseOutputBlock(module->outputConnector[k], __FILE__, __LINE__);
    }
    return true;
}

// Output k gets channel k's reading; the output kind has nothing to deliver.
bool DeliverChannelReading(const FamilyDesc& family, ModuleRecord* module) {
    if (family.kind != FamilyKind::Input)
        return true;
    if (OnePerModule(family))
        return DeliverStateBits(family, module);
    const int k = Runtime(module).currentChannel;
    return DeliverValue(family, module, k, CurrentChannelRecord(module).value);
}

bool DeliverReply(const FamilyDesc& family, ModuleRecord* module) {
    const auto deliver = family.hooks.deliverReply;
    return deliver ? deliver(family, module) : DeliverChannelReading(family, module);
}

// Each request begins with a due time that the module, or its current
// output, can still keep; a pass held up mid-way leaves out blocks too, and
// its later outputs go on with the block now due.
void KeepUpWithTime(const FamilyDesc& family, ModuleRecord* module) {
    BasicRuntime& rt = Runtime(module);
    SkipMissedBlocks(BusView(family, module).Port.Port_Number,
                     DueTime(family, module, rt.currentChannel), Now(family, module), rt);
}

// Moves on after a reply; true when the pass over the module's requests is
// complete and the next block is due one block duration later.
bool PassComplete(const FamilyDesc& family, ModuleRecord* module) {
    BasicRuntime& rt = Runtime(module);
    const bool ownDueTimes = family.dueTimes == DueTimes::PerChannel;
    if (!OnePerModule(family)) {
        if (ownDueTimes)
            DueTime(family, module, rt.currentChannel) += rt.blockDuration;
        if (++rt.currentChannel < ChannelCount(family, module))
            return false;
        rt.currentChannel = 0;
    }
    if (!ownDueTimes)
        rt.nextDue += rt.blockDuration;
    return true;
}

// A module whose outputs have their own due times passes over one not yet
// due; false when the pass came back to output 0.
bool NextDueCandidate(const FamilyDesc& family, ModuleRecord* module) {
    BasicRuntime& rt = Runtime(module);
    if (family.dueTimes != DueTimes::PerChannel || OnePerModule(family))
        return false;
    if (++rt.currentChannel < ChannelCount(family, module))
        return true;
    rt.currentChannel = 0;
    return false;
}

// ---- output state of an output family with one request ----

bool WritesOnChange(const FamilyDesc& family) {
    return family.kind == FamilyKind::Output && OnePerModule(family) &&
           family.writePolicy == WritePolicy::OnChange;
}

// The newest sample of each worksheet input sets its line (above 1.5) or
// clears it; an input without a new sample keeps its line. False when a
// change-writing module still waits for an input before its first write.
bool TakeInputLines(const FamilyDesc& family, ModuleRecord* module) {
    uint32_t& state = IoState(module);
    for (int k = 0; k < module->inputCount && k < kMaxChannels; ++k) {
        float value = 0;
        if (!NewestInputSample(module, k, value)) {
            if (WritesOnChange(family) &&
                RuntimeOf<ChangeRuntime>(module).forceWrite == kFirstWrite)
                return false;
            continue;
        }
        const uint32_t line = 1u << HardwareChannel(family, module, k);
        state = value > 1.5f ? state | line : state & ~line;
    }
    // The request's command carries only the module's lines: a line beyond
    // them would make it malformed.
    state &= StateLines(family);
    return true;
}

// ---- output values of an output family with one request per channel ----

bool WritesChangedChannels(const FamilyDesc& family) {
    return family.kind == FamilyKind::Output && !OnePerModule(family) &&
           family.writePolicy == WritePolicy::OnChange;
}

ChangeChannelRuntime& ChangeRecord(ModuleRecord* module) {
    return static_cast<ChangeChannelRuntime&>(CurrentChannelRecord(module));
}

// A due channel of a change-writing module is written when its value differs
// from the last one sent; before its input's first value it holds none to send.
bool ChannelValueOwed(const FamilyDesc& family, ModuleRecord* module) {
    if (!WritesChangedChannels(family))
        return true;
    const ChangeChannelRuntime& channel = ChangeRecord(module);
    return channel.value != channel.lastSent;
}

// A channel with a due time of its own that has no value yet keeps that due
// time: its first value goes out as soon as it comes.
bool WaitsForFirstValue(const FamilyDesc& family, ModuleRecord* module) {
    return WritesChangedChannels(family) && family.dueTimes == DueTimes::PerChannel &&
           ChangeRecord(module).value == kNothingSent;
}

// A change-writing module writes when a used line differs from what the
// module last confirmed, or when a write is owed (the first of a run, or one
// that failed).
bool WriteOwed(const FamilyDesc& family, ModuleRecord* module) {
    if (!WritesOnChange(family))
        return true;
    const ChangeRuntime& rt = RuntimeOf<ChangeRuntime>(module);
    return rt.forceWrite || ((IoState(module) ^ rt.lastState) & UsedChannels(family, module));
}

void WriteBegun(const FamilyDesc& family, ModuleRecord* module) {
    if (WritesChangedChannels(family)) {
        ChangeChannelRuntime& channel = ChangeRecord(module);
        channel.lastSent = channel.value;
        return;
    }
    if (!WritesOnChange(family))
        return;
    ChangeRuntime& rt = RuntimeOf<ChangeRuntime>(module);
    rt.pendingState = IoState(module);
    // Owed until the module confirms it; the inputs no longer hold it back,
    // so the reply is taken even when an input has nothing new.
    if (rt.forceWrite)
        rt.forceWrite = kRewrite;
}

void WriteEnded(const FamilyDesc& family, ModuleRecord* module, bool confirmed) {
    // A channel value the module did not confirm is owed, changed or not;
    // one it confirmed is not, even when it was owed.
    if (WritesChangedChannels(family)) {
        ChangeChannelRuntime& channel = ChangeRecord(module);
        channel.lastSent = confirmed ? channel.value : kNothingSent;
    }
    if (!WritesOnChange(family))
        return;
    ChangeRuntime& rt = RuntimeOf<ChangeRuntime>(module);
    if (confirmed)
        rt.lastState = rt.pendingState;
    // A write the module did not confirm is owed until one is.
    rt.forceWrite = confirmed ? 0 : kRewrite;
}

// An output family with a request per channel writes the value in the
// channel's record: the newest sample of the current channel's input, taken
// while no write is under way, so a resend carries the text the write began
// with (without a new sample the value stays). A sample that is no number is
// never sent: the output keeps its value. The family limits the value to the
// output's range.
void TakeChannelInput(const FamilyDesc& family, ModuleRecord* module, ScanState state) {
    if (family.kind != FamilyKind::Output || OnePerModule(family) || state != SS_IDLE)
        return;
    const int k = Runtime(module).currentChannel;
    float value = 0;
    if (k < 0 || k >= kMaxChannels || !module->channelRuntime[k] ||
        !NewestInputSample(module, k, value) || std::isnan(value) ||
        !DrivesChannel(family, module, k))
        return;
    if (const auto limit = family.hooks.outputValue)
        value = limit(family, module->settings, HardwareChannel(family, module, k), value);
    static_cast<ChannelRuntime*>(module->channelRuntime[k])->value = value;
}

// The current input of an output module with a request per channel names a
// channel the module lacks: its samples are taken and go nowhere.
bool DrivesNothing(const FamilyDesc& family, const ModuleRecord* module) {
    return family.kind == FamilyKind::Output && !OnePerModule(family) &&
           !DrivesChannel(family, module, Runtime(module).currentChannel);
}

// The port's turn passes: not due, pausing, or the pass is complete.
int PassTurn(int com, int result) {
    ScanListNext(com);
    return result;
}

} // namespace

int ProcessModule(const FamilyDesc& family, ModuleRecord* module) {
    const int com = BusView(family, module).Port.Port_Number;
    if (ScanListCurrent(com) != module)
        return 0;
    BasicRuntime& rt = Runtime(module);
    const bool writesState = family.kind == FamilyKind::Output && OnePerModule(family);
    if (writesState && !TakeInputLines(family, module))
        return PassTurn(com, 0);
    for (;;) {
        const ScanState state = ScanStep(com);
        TakeChannelInput(family, module, state);
        switch (state) {
        case SS_IDLE:
            if (!ErrorWaitOver(family, module))
                return PassTurn(com, 0);
            KeepAlive(family, module);
            AnswerLapses(family, module);
            switch (SendQueuedActions(family, module)) {
            case ActionProgress::UnderWay:
                continue; // the same call sends the command
            case ActionProgress::HeldBack:
                return PassTurn(com, 1);
            case ActionProgress::Done:
                break;
            }
            if (DrivesNothing(family, module)) {
                if (PassComplete(family, module))
                    return PassTurn(com, 0);
                continue;
            }
            KeepUpWithTime(family, module);
            if (Now(family, module) < DueTime(family, module, rt.currentChannel) ||
                !WriteOwed(family, module) || WaitsForFirstValue(family, module)) {
                if (family.passOverTrace)
                    Trace(family.passOverTrace);
                if (NextDueCandidate(family, module))
                    continue;
                return PassTurn(com, 0);
            }
            if (!ChannelValueOwed(family, module)) {
                // Served without a write: the channel is due again a block later.
                if (PassComplete(family, module))
                    return PassTurn(com, 0);
                continue;
            }
            switch (ScanBegin(RequestHandle(family, module), module)) {
            case 1:
                WriteBegun(family, module);
                continue; // the same call sends the command
            case SCAN_RESTING:
                return PassTurn(com, 0); // its neighbours go on
            default:
                return 1;
            }
        case SS_READY: {
            // A reply that came only after a time-out ends a silence too.
            if (ScanTimeOuts(com) > 0)
                RequestUnanswered(module);
            // Before WriteEnded: what this reply confirms is no longer owed.
            AnswerSilence(family, module);
            bool complete = false;
            for (;;) {
                if (!DeliverReply(family, module))
                    return 0; // the reply stays ready for a later call
                WriteEnded(family, module, true);
                const int served = rt.currentChannel;
                complete = PassComplete(family, module);
                if (complete || !SharesReply(family, module, served))
                    break;
            }
            ScanRelease(com);
            if (!complete)
                continue;
            return PassTurn(com, 1);
        }
        case SS_ERROR:
            // The failed request is asked again at the next turn; passing the
            // turn first keeps one dead module from starving the others.
            WriteEnded(family, module, false);
            RequestUnanswered(module);
            ScanError(com, &BusView(family, module).Measure, &rt.errorWait, &rt.waitUntil);
            return PassTurn(com, 1);
        default:
            return 1; // busy: the module keeps the turn
        }
    }
}

int ProcessEntry(const FamilyDesc& family, ModuleRecord* module) {
    // Whoever holds the port's turn, and however long its replies take.
    KeepAlive(family, module);
    const auto process = family.hooks.process;
    return process ? process(family, module) : ProcessModule(family, module);
}

} // namespace tmpl
