#include "bus/scan.h"

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/port_modules.h"
#include "bus/reply_text.h"
#include "bus/scan_kinds.h"
#include "bus/transact.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/measure_params.h"
#include "host/utility.h"
#include "platform/resources.h"
#include "platform/ticks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

BOOL ReOpenComOnError = FALSE;
// The reader waits out a module's line as long as the longest it reads.
static_assert(SCAN_REPLY_LIMIT == ReplyReader::kLongestLine);

namespace {

// A command that is no registered request (a module's action), sent and
// awaited through the port's turn like one.
struct Asked {
    char text[MAX_COMMAND_TEXT + 1] = "";
    int address = 0;
    BOOL checksum = FALSE;
    char expected = '!';
    ScanCommandDone done = nullptr;
    DWORD replyWaitMs = 0; // the shortest wait of each attempt
};

// One port's request: each port carries one request at a time, and the ports
// work side by side, so a module that is slow to answer holds up only its
// own port.
struct Lane {
    ScanState state = SS_IDLE;
    int current = -1; // the request's handle, or kAsked
    ModuleRecord* module = nullptr;
    Asked asked;
    DWORD startTick = 0;
    // The attempt's command has left; until it has, the request waits for
    // its port to be settled, and why it waits is kept.
    bool sent = false;
    HeldUp held;
    // The request the port's reader booked the command's sends under, once
    // one of them left: asked again, the command is that request's.
    int request = 0;
    // A half-card write's read-back, once taken; the write's own attempts
    // then begin.
    KeptHalf kept{};
    // The request of a module that stopped answering: one attempt only,
    // and first its kept query where the reader keeps one (a probe).
    DWORD begunAt = 0;
    bool once = false;
    bool probing = false;
    char probe[8] = "";
    BOOL probeChecksum = FALSE;
    int attempts = 0; // commands sent for the request
    int timeOuts = 0;
    int wrongReplies = 0;
    bool reopened = false; // the port of the current request was reopened
    // The port's device went away: it is tried ten times a second until it is back.
    bool away = false;
    DWORD awaySince = 0;
    DWORD lastReopen = 0;
    char errorText[256] = "";
    // A port whose requests go on while none of them brings data is noted in
    // the monitor, whatever the cause, once per such spell.
    DWORD dataEveryMs = 0; // the longest sample period of its modules
    DWORD lastData = 0;    // tick of the last reply taken, or of the first request after it
    int requestsSinceData = 0;
    bool silenceNoted = false;
};

constexpr int kAsked = -2;

struct Scheduler {
    ScanRequest* queue = nullptr; // SCAN_QUEUE_SIZE records from the host
    int count = 0;
    std::array<Lane, MAX_COM_PORTS> lanes{};
    int run = 0; // counts the queues made: one per experiment
};
Scheduler scan;
// What a COM number outside the table reaches: never a request.
Lane noLane;

Lane& laneOf(int com) {
    if (com < 1 || com > MAX_COM_PORTS) {
        noLane = {};
        return noLane;
    }
    return scan.lanes[static_cast<size_t>(com - 1)];
}

int comOf(const Lane& lane) {
    const auto index = &lane - scan.lanes.data();
    return index >= 0 && index < MAX_COM_PORTS ? static_cast<int>(index) + 1 : 0;
}

void note(const Lane& lane, const char* text) {
    if (MonitorIsOn())
        MonitorLogPortNote(comOf(lane), text);
}

void formatErrorText(char (&text)[256], UINT id, const ModuleRecord* module, int com, int address) {
    char format[256] = "";
    LoadString(LibraryInstance, id, format, sizeof format);
    std::snprintf(text, sizeof text, format, NameText(module).data(), com, address);
}

// A step's tick is read once, before the command it may send starts its
// attempt's time: a time that ends before it began is none.
using replytext::after;

// ---- the current request, registered or asked ----

bool hasRequest(const Lane& lane) {
    return lane.current >= 0 || lane.current == kAsked;
}

bool asked(const Lane& lane) {
    return lane.current == kAsked;
}

const ScanRequest& currentRequest(const Lane& lane) {
    return scan.queue[lane.current];
}

int addressOf(const Lane& lane) {
    return asked(lane) ? lane.asked.address : currentRequest(lane).address;
}

BOOL checksumOf(const Lane& lane) {
    if (lane.probing)
        return lane.probeChecksum;
    return asked(lane) ? lane.asked.checksum : currentRequest(lane).checksum;
}

// A half-card write reads the card first, as a command of its own request:
// a lost read-back costs only its port's time.
bool readingBack(const Lane& lane) {
    return !asked(lane) && lane.kept[0] == '\0' && ReadsBackFirst(currentRequest(lane));
}

ComResult commandOf(const Lane& lane, char (&command)[SCAN_COMMAND_SIZE]) {
    if (lane.probing) {
        std::snprintf(command, sizeof command, "%s", lane.probe);
        return COMRES_OK;
    }
    if (readingBack(lane)) {
        FormatReadBack(currentRequest(lane), command);
        return COMRES_OK;
    }
    if (!asked(lane))
        return FormatScanCommand(currentRequest(lane), lane.kept, command);
    std::snprintf(command, sizeof command, "%s", lane.asked.text);
    return COMRES_OK;
}

char expectedOf(const Lane& lane) {
    if (lane.probing)
        return '!';
    if (readingBack(lane))
        return '>';
    return asked(lane) ? lane.asked.expected : ExpectedReply(currentRequest(lane));
}

bool decoded(const Lane& lane, char* reply) {
    return asked(lane) || DecodeScanReply(currentRequest(lane), reply);
}

void setErrorText(Lane& lane, UINT id) {
    formatErrorText(lane.errorText, id, lane.module, comOf(lane), addressOf(lane));
}

// A request attempt that ends without its reply leaves a line that may still
// come; another command waits until the port is settled.
void giveUpAttempt(const Lane& lane, DWORD now) {
    if (hasRequest(lane))
        GiveUpReply(comOf(lane), now);
}

void failRequest(Lane& lane, UINT id) {
    setErrorText(lane, id);
    lane.current = -1;
    lane.state = SS_ERROR;
}

UINT errorIdOf(ComResult result) {
    switch (result) {
    case COMRES_TIMEOUT:
        return 1400;
    case COMRES_CHECKSUM:
        return 1401;
    default:
        return 1402;
    }
}

// ---- a port away ----

// A port whose device went away (an adapter re-plugged) is tried again ten
// times a second, whatever the settings, and used again once it is back;
// meanwhile the other ports go on. With ReOpenComOnError the experiment stops
// once it has been away this long.
constexpr DWORD kLongestAwayMs = 10000;

// The request stays busy and is sent at a later step.
void sendLater(Lane& lane) {
    lane.state = SS_BUSY;
    lane.sent = false;
}

void markAway(Lane& lane, DWORD now) {
    if (!lane.away) {
        lane.away = true;
        lane.awaySince = now;
    }
}

// Whether a request found the port's device gone: a command's write, a
// fence's, the keep-alive's or a read. The user is told once for the spell.
bool lostDevice(Lane& lane, DWORD now) {
    if (!PortLost(comOf(lane)))
        return false;
    if (!lane.away)
        Host.ShowWarning("!", "WriteCom (RequestCommand)");
    markAway(lane, now);
    return true;
}

// Closes and opens the current request's port: true when it is open again.
// While the device is away, only its return is noted.
bool reopenPort(Lane& lane, DWORD now) {
    const int com = comOf(lane);
    lane.reopened = true;
    lane.lastReopen = now;
    if (!lane.away)
        note(lane, "Reopen COM");
    if (TryReopenCom(com)) {
        if (lane.away)
            note(lane, "Reopen COM");
        lane.away = false;
        return true;
    }
    markAway(lane, now);
    return false;
}

// True after the experiment was stopped for a port away too long.
bool awayTooLong(Lane& lane, DWORD now) {
    if (!ReOpenComOnError || now - lane.awaySince < kLongestAwayMs)
        return false;
    lane.current = -1;
    lane.state = SS_FATAL;
    Host.StopExperiment();
    Host.ShowWarning("Heavy Error", "Reopen COM failed!\nExperiment stopped!");
    return true;
}

DWORD attemptTimeOut(int com, const Lane& lane);

// A request on a port that is away waits for it, the port tried meanwhile,
// as long as an attempt waits for its reply: a device gone for a moment
// costs only its time. Longer, the request ends with an error. False while
// the port is not back.
bool portBack(Lane& lane, DWORD now) {
    if (!lane.away)
        return true;
    if (now - lane.lastReopen >= kPortRetryMs && reopenPort(lane, now))
        return true;
    if (awayTooLong(lane, now))
        return false;
    const int com = comOf(lane);
    if (after(lane.startTick, now) > AwayWaitMs(com, attemptTimeOut(com, lane))) {
        failRequest(lane, 1402);
        return false;
    }
    sendLater(lane);
    return false;
}

// ---- an attempt ----

// The attempt's time runs from the command's end on the wire: no module
// answers before, and at a low rate a command takes a good part of a short
// time-out.
void sent(Lane& lane, DWORD wireMs) {
    lane.state = SS_BUSY;
    lane.sent = true;
    ++lane.attempts;
    lane.startTick = GetTickCount() + wireMs; // the command left after the Brand's gap
}

// An attempt begins: its time, and the time its command may wait to leave.
void startAttempt(Lane& lane, DWORD now) {
    lane.startTick = now;
    lane.held = HeldUp{.since = now};
}

// The command leaves; what of it left is booked under its request.
bool write(Lane& lane, int com, const char* command) {
    const CommandSent written = SendCom(com, command, checksumOf(lane));
    if (written.request != 0)
        lane.request = written.request;
    if (written.whole)
        sent(lane, written.wireMs);
    return written.whole;
}

// Sends the current request's command: SS_BUSY, or SS_ERROR when it cannot
// leave. While the port may still bring a line of another command, the
// request waits (SS_BUSY, not yet sent) and its time starts when it leaves.
// A write that fails is tried once more on a reopened port when the settings
// ask for reopening, unless the port was reopened for this request already;
// it is never retried without end.
bool requestCommand(Lane& lane, DWORD now) {
    const bool waiting = lane.state == SS_BUSY && !lane.sent;
    if ((lane.state != SS_IDLE && !waiting) || !hasRequest(lane))
        return false;
    if (!portBack(lane, now))
        return false;
    const int com = comOf(lane);
    char command[SCAN_COMMAND_SIZE];
    ComResult formatted = commandOf(lane, command);
    if (formatted == COMRES_OK) {
        const ReplyReader::Blocked why =
            PortReadyFor(com, command, lane.request, now, expectedOf(lane));
        NoteHeldUp(lane.held, why, now);
        if (why != ReplyReader::Blocked::No)
            formatted = COMRES_PENDING;
    }
    if (formatted == COMRES_PENDING) {
        lostDevice(lane, now); // a fence's write can find it gone too
        sendLater(lane);
        return false;
    }
    if (formatted != COMRES_OK) {
        failRequest(lane, errorIdOf(formatted));
        return false;
    }
    if (write(lane, com, command))
        return true;
    // The device went away: tried again at once; else the request waits
    // for its port. Where a part of the line left, it may bring a line, and
    // the command leaves as its request's again.
    lostDevice(lane, now);
    if (reopenPort(lane, now) &&
        PortReadyFor(com, command, lane.request, now, expectedOf(lane)) ==
            ReplyReader::Blocked::No &&
        write(lane, com, command))
        return true;
    sendLater(lane);
    return false;
}

// A command's attempts begin: a request's, or a half-card write's after its
// read-back.
void firstAttempt(Lane& lane, DWORD now) {
    startAttempt(lane, now);
    lane.request = 0;
    lane.attempts = 0;
    lane.timeOuts = 0;
    lane.wrongReplies = 0;
}

// The card's state is kept: the write goes out at the next step, as its
// request's first attempt.
void readBackTaken(Lane& lane, DWORD now) {
    firstAttempt(lane, now);
    sendLater(lane);
}

// The module answered its probe: the request's own command follows at the
// next step, as its first attempt.
void probeAnswered(Lane& lane, DWORD now) {
    lane.probing = false;
    lane.once = false;
    firstAttempt(lane, now);
    sendLater(lane);
}

void checkReply(Lane& lane, ComResult result, char* reply, DWORD now) {
    switch (result) {
    case COMRES_OK:
        if (lane.probing) {
            probeAnswered(lane, now);
        } else if (readingBack(lane)) {
            if (KeepReadBack(currentRequest(lane), reply, lane.kept))
                readBackTaken(lane, now);
            else
                lane.state = SS_WRONG_REPLY;
        } else if (reply[0] != expectedOf(lane) || !decoded(lane, reply))
            lane.state = SS_WRONG_REPLY;
        else
            lane.state = SS_READY;
        break;
    case COMRES_PENDING:
        break;
    case COMRES_WRONG_REPLY:
        lane.state = SS_WRONG_REPLY;
        break;
    default:
        failRequest(lane, errorIdOf(result));
        break;
    }
}

void attemptLost(Lane& lane, DWORD now);

void requestReply(Lane& lane, DWORD now) {
    if (lane.state != SS_BUSY || !lane.sent || !hasRequest(lane))
        return;
    const int com = comOf(lane);
    char reply[SCAN_REPLY_LIMIT + 1] = "";
    ComResult result = ReadComAt(com, reply, SCAN_REPLY_LIMIT, checksumOf(lane), now);
    if (lostDevice(lane, now)) {
        attemptLost(lane, now);
        return;
    }
    checkReply(lane, result, reply, now);
}

void sendAgain(Lane& lane, DWORD now) {
    startAttempt(lane, now);
    lane.state = SS_IDLE;
    lane.sent = false;
    requestCommand(lane, now);
    requestReply(lane, now);
}

// The attempt was given up already (time-out) or ended with a module's line
// that was not the reply looked for (wrong reply), which owes nothing.
void resend(Lane& lane, DWORD now) {
    note(lane, "Repeat");
    lane.errorText[0] = '\0';
    sendAgain(lane, now);
}

// The request's command could not leave: nothing of this attempt was sent,
// so nothing is given up and nothing asked again. A module never asked is
// not said to be silent: the port could not carry its request. The text
// names the module whose sends held the port.
void heldUp(Lane& lane) {
    failRequest(lane, lane.timeOuts > 0 ? 1400 : 1402);
    const int com = comOf(lane);
    const int holder = PortHeldUpBy(com);
    if (holder == 0)
        return;
    const ModuleRecord* record = portmodules::RecordOf(com, holder);
    char format[160] = "";
    LoadString(LibraryInstance, 1420, format, sizeof format);
    const size_t used = std::strlen(lane.errorText);
    std::snprintf(lane.errorText + used, sizeof lane.errorText - used, format, com,
                  record ? NameText(record).data() : "?", holder);
}

// The request ends unanswered: where none of its module's lines came, the
// module may rest.
void failUnanswered(Lane& lane, DWORD now) {
    portmodules::Unanswered(comOf(lane), addressOf(lane), lane.begunAt, now);
    failRequest(lane, 1400);
}

// A request is asked again after its first attempt ended without a line,
// and after its second where the port is reopened then.
bool mayAskAgain(const Lane& lane) {
    return !lane.once && (lane.timeOuts == 1 || (lane.timeOuts == 2 && ReOpenComOnError));
}

void timeOut(Lane& lane, DWORD now) {
    ++lane.timeOuts;
    giveUpAttempt(lane, now);
    if (!mayAskAgain(lane)) {
        failUnanswered(lane, now);
    } else if (lane.timeOuts == 1) {
        resend(lane, now);
    } else if (reopenPort(lane, now)) {
        sendAgain(lane, now);
    } else if (!awayTooLong(lane, now)) {
        failUnanswered(lane, now);
    }
}

// The attempt ended with its device, its line lost with it: it counts as
// an attempt timed out, so that a device that keeps going away cannot make
// a request ask again without end. Asked again once the port is back.
void attemptLost(Lane& lane, DWORD now) {
    ++lane.timeOuts;
    if (!mayAskAgain(lane)) {
        failRequest(lane, 1402);
        return;
    }
    startAttempt(lane, now);
    sendLater(lane);
}

int addRequest(int kind, int com, int address, int slot, int channel, void* data, BOOL checksum) {
    if (!scan.queue)
        return -1;
    if (scan.count >= SCAN_QUEUE_SIZE) {
        Host.StopExperiment();
        ShowWarningIds(1186, 1179);
        return -1;
    }
    scan.queue[scan.count] = ScanRequest{kind, com, address, channel, slot, checksum, data};
    return scan.count++;
}

} // namespace

int ScanInit() {
    if (scan.queue)
        return 1;
    scan.queue = static_cast<ScanRequest*>(HOST_ALLOC(sizeof(ScanRequest) * SCAN_QUEUE_SIZE));
    if (!scan.queue) {
        ShowWarningIds(1186, 1187);
        return 0;
    }
    scan.count = 0;
    scan.lanes = {};
    portmodules::Forget();
    BeginExperimentOnPorts();
    ++scan.run;
    return 1;
}

int ScanRun() {
    return scan.queue ? scan.run : 0;
}

void ScanExit() {
    if (scan.queue)
        HOST_FREE(scan.queue);
    scan.queue = nullptr;
    scan.count = 0;
    scan.lanes = {};
}

int ScanAddRequest(int kind, int com, int address, int channel, void* data, BOOL checksum) {
    return addRequest(kind, com, address, 0, channel, data, checksum);
}

int ScanAddSlotRequest(int kind, int com, int address, int slot, int channel, void* data,
                       BOOL checksum) {
    if (!ThisBuild().hasSlotField) {
        HOST_INTERNAL_ERROR("slot request");
        return -1;
    }
    return addRequest(kind, com, address, slot, channel, data, checksum);
}

namespace {

// The attempt's time-out: the busy time-out, or longer for a module whose
// lines have come later than that, so that it is awaited rather than asked
// again; an asked command's reply is awaited as long as a blocking one's.
DWORD attemptTimeOut(int com, const Lane& lane) {
    return std::max(AttemptTimeOutMs(com),
                    ReplyWaitMs(com, asked(lane) ? lane.asked.replyWaitMs : 0));
}

constexpr DWORD kSilentPeriods = 10;

bool timedOut(int com, const Lane& lane, DWORD now) {
    return AttemptOver(com, after(lane.startTick, now), attemptTimeOut(com, lane), now);
}

void watchSilence(int com, Lane& lane, DWORD now) {
    if (lane.requestsSinceData++ == 0)
        lane.lastData = now;
    if (lane.silenceNoted || lane.dataEveryMs == 0 || lane.requestsSinceData < 2)
        return;
    const DWORD silent = now - lane.lastData;
    if (silent < kSilentPeriods * lane.dataEveryMs)
        return;
    lane.silenceNoted = true;
    char text[32];
    std::snprintf(text, sizeof text, "COM%d silent for %lu s", com,
                  static_cast<unsigned long>(silent / 1000));
    note(lane, text);
}

void dataTaken(Lane& lane) {
    lane.requestsSinceData = 0;
    lane.silenceNoted = false;
}

// The request becomes current on its lane; sent by the next step. A module
// that stopped answering is asked once, its kept query first.
void beginRequest(Lane& lane, int current, ModuleRecord* module, DWORD now) {
    firstAttempt(lane, now);
    lane.begunAt = now;
    lane.sent = false;
    lane.kept = {};
    lane.reopened = false;
    lane.errorText[0] = '\0';
    lane.current = current;
    lane.module = module;
    const int com = comOf(lane);
    const int address = addressOf(lane);
    portmodules::Seen(com, address, module);
    lane.once = !asked(lane) && portmodules::Probed(com, address);
    lane.probing = lane.once && KeptQueryOf(com, address, lane.probe, lane.probeChecksum);
}

// An asked command has ended: its sender learns how, and the lane is free
// again once the sender has applied its error reaction.
void endAsked(int com, Lane& lane) {
    const bool confirmed = lane.state == SS_READY;
    ModuleRecord* module = lane.module;
    const ScanCommandDone done = lane.asked.done;
    lane.asked = {};
    if (confirmed)
        ScanRelease(com);
    if (done)
        done(module, com, confirmed);
    if (lane.state == SS_ERROR)
        ScanRelease(com);
}

} // namespace

void ScanExpectDataEvery(int com, double seconds) {
    Lane& lane = laneOf(com);
    const double ms = seconds * 1000.0;
    if (ms > lane.dataEveryMs && ms < 86400000.0)
        lane.dataEveryMs = static_cast<DWORD>(ms);
}

int ScanBegin(int handle, ModuleRecord* module) {
    if (!scan.queue)
        return 0;
    if (handle < 0 || handle >= scan.count) {
        HOST_INTERNAL_ERROR("scan handle");
        return -1;
    }
    const int com = scan.queue[handle].com;
    Lane& lane = laneOf(com);
    if (lane.state != SS_IDLE || &lane == &noLane)
        return 0;
    const DWORD now = GetTickCount();
    if (portmodules::Resting(com, scan.queue[handle].address))
        return SCAN_RESTING;
    beginRequest(lane, handle, module, now);
    watchSilence(com, lane, now);
    return 1;
}

int ScanBeginCommand(int com, ModuleRecord* module, int address, const char* command, BOOL checksum,
                     char expected, ScanCommandDone done, DWORD replyWaitMs) {
    Lane& lane = laneOf(com);
    if (!scan.queue || lane.state != SS_IDLE || &lane == &noLane || !command ||
        std::strlen(command) > MAX_COMMAND_TEXT)
        return 0;
    beginRequest(lane, kAsked, module, GetTickCount());
    std::snprintf(lane.asked.text, sizeof lane.asked.text, "%s", command);
    lane.asked.address = address;
    lane.asked.checksum = checksum;
    lane.asked.expected = expected;
    lane.asked.done = done;
    lane.asked.replyWaitMs = replyWaitMs;
    return 1;
}

ScanState ScanStep(int com) {
    Lane& lane = laneOf(com);
    if (!scan.queue)
        return lane.state;
    // One reading of the clock serves the whole step.
    const DWORD now = GetTickCount();
    const bool wasAsked = asked(lane);
    requestCommand(lane, now);
    requestReply(lane, now);
    if (lane.state == SS_BUSY && lane.sent && timedOut(com, lane, now))
        timeOut(lane, now);
    else if (lane.state == SS_BUSY && !lane.sent && !lane.away &&
             HeldUpTooLong(com, lane.held, attemptTimeOut(com, lane), now))
        heldUp(lane);
    while (lane.state == SS_WRONG_REPLY) {
        if (++lane.wrongReplies == 1)
            resend(lane, now);
        else
            failRequest(lane, 1402);
    }
    if (wasAsked && (lane.state == SS_READY || lane.state == SS_ERROR))
        endAsked(com, lane);
    else if (lane.state == SS_READY)
        dataTaken(lane);
    return lane.state;
}

void ScanRelease(int com) {
    Lane& lane = laneOf(com);
    lane.current = -1;
    lane.module = nullptr;
    lane.state = SS_IDLE;
}

int ScanError(int com, const MeasureParams* params, BOOL* paused, double* resumeTime) {
    const char* errorText = laneOf(com).errorText;
    int goesOn = 1;
    if (!params || params->Error_Stop) {
        Host.StopExperiment();
        char caption[30] = "";
        LoadString(LibraryInstance, 1186, caption, sizeof caption);
        Host.ShowWarning(caption, errorText);
        goesOn = 0;
    } else {
        if (params->Error_Set_Var)
            Host.GlStr_Set(static_cast<WORD>(params->Error_Var_Nr), errorText,
                           static_cast<int>(std::strlen(errorText)));
        if (params->Error_Wait_Min > 0) {
            note(laneOf(com), "Waiting!");
            if (paused)
                *paused = TRUE;
            if (resumeTime)
                *resumeTime = Host.CurrentExperimentTime(1) + params->Error_Wait_Min * 60.0;
        } else {
            note(laneOf(com), "Continue!");
        }
    }
    ScanRelease(com);
    return goesOn;
}

void ScanSetCommandError(const ModuleRecord* module, int com, int address, ComResult result) {
    formatErrorText(laneOf(com).errorText, errorIdOf(result), module, com, address);
}

ScanState ScanCurrentState(int com) {
    return laneOf(com).state;
}
bool ScanPortAway(int com) {
    return laneOf(com).away;
}
const char* ScanErrorText(int com) {
    return laneOf(com).errorText;
}
int ScanTimeOuts(int com) {
    return laneOf(com).timeOuts;
}
int ScanRequestCount() {
    return scan.queue ? scan.count : 0;
}
const ScanRequest* ScanRequestAt(int handle) {
    return scan.queue && handle >= 0 && handle < scan.count ? &scan.queue[handle] : nullptr;
}

int ScanAddReadAi(int com, int address, int channel, float* data, BOOL checksum) {
    return ScanAddRequest(REQ_READ_AI, com, address, channel, data, checksum);
}
int ScanAddWriteAo(int com, int address, int channel, float* data, BOOL checksum) {
    return ScanAddRequest(REQ_WRITE_AO, com, address, channel, data, checksum);
}
int ScanAddWriteExcitation(int com, int address, int channel, float* data, BOOL checksum) {
    return ScanAddRequest(REQ_WRITE_EXCITATION, com, address, channel, data, checksum);
}
int ScanAddWriteAoCh(int com, int address, int channel, float* data, BOOL checksum) {
    return ScanAddRequest(REQ_WRITE_AO_CH, com, address, channel, data, checksum);
}
int ScanAddReadCounter(int com, int address, int channel, float* data, BOOL checksum) {
    return ScanAddRequest(REQ_READ_COUNTER, com, address, channel, data, checksum);
}
int ScanAddWriteSlotDo(int com, int address, int slot, BYTE* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_WRITE_SLOT_DO, com, address, slot, -1, data, checksum);
}
int ScanAddWriteSlotDo16(int com, int address, int slot, WORD* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_WRITE_SLOT_DO16, com, address, slot, -1, data, checksum);
}

#define VNX_SCAN_WRAPPER(name, kind, type)                                                         \
    int name(int com, int address, type* data, BOOL checksum) {                                    \
        return ScanAddRequest(kind, com, address, -1, data, checksum);                             \
    }
VNX_SCAN_WRAPPER(ScanAddReadDiAt3, REQ_READ_DI_AT3, BYTE)
VNX_SCAN_WRAPPER(ScanAddWriteDo, REQ_WRITE_DO, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadDiAt1, REQ_READ_DI_AT1, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadDi16, REQ_READ_DI16, WORD)
VNX_SCAN_WRAPPER(ScanAddReadDio, REQ_READ_DIO, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadEvent, REQ_READ_EVENT, WORD)
VNX_SCAN_WRAPPER(ScanAddReadDioAt4, REQ_READ_DIO_AT4, BYTE)
VNX_SCAN_WRAPPER(ScanAddWriteDoT16, REQ_WRITE_DO_T16, WORD)
VNX_SCAN_WRAPPER(ScanAddReadDi32, REQ_READ_DI32, DWORD)
VNX_SCAN_WRAPPER(ScanAddWriteDoT24, REQ_WRITE_DO_T24, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadAoDi, REQ_READ_AO_DI, BYTE)
VNX_SCAN_WRAPPER(ScanAddWriteDo1x, REQ_WRITE_DO1X, BYTE)
VNX_SCAN_WRAPPER(ScanAddWriteDo0x, REQ_WRITE_DO0X, BYTE)
VNX_SCAN_WRAPPER(ScanAddWriteDo0xKr2027, REQ_WRITE_DO0X, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadEventKr2085, REQ_READ_EVENT_KR2085, WORD)
VNX_SCAN_WRAPPER(ScanAddReadEventKr2027, REQ_READ_EVENT_KR2027, WORD)
VNX_SCAN_WRAPPER(ScanAddReadDi16Kr2049i, REQ_READ_DI16_KR2049I, WORD)
VNX_SCAN_WRAPPER(ScanAddWriteDoAt16Kr2076o, REQ_WRITE_DO_AT16_KR2076O, WORD)
VNX_SCAN_WRAPPER(ScanAddWriteDoAt16, REQ_WRITE_DO_AT16, WORD)
VNX_SCAN_WRAPPER(ScanAddWriteDo4, REQ_WRITE_DO4, BYTE)
VNX_SCAN_WRAPPER(ScanAddReadDioAt3, REQ_READ_DIO_AT3, BYTE)
#undef VNX_SCAN_WRAPPER
