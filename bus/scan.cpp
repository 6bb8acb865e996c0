#include "bus/scan.h"

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan_kinds.h"
#include "bus/transact.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/measure_params.h"
#include "host/utility.h"
#include "platform/resources.h"
#include "platform/ticks.h"

#include <cstdio>
#include <cstring>

int BusyTimeOut = 1500;
BOOL ReOpenComOnError = FALSE;

namespace {

struct Scheduler {
    ScanRequest* queue = nullptr; // SCAN_QUEUE_SIZE records from the host
    int count = 0;
    ScanState state = SS_IDLE;
    int current = -1;
    ModuleRecord* module = nullptr;
    DWORD startTick = 0;
    int timeOuts = 0;
    int wrongReplies = 0;
    bool reopened = false; // the port of the current request was reopened
    char errorText[256] = "";
    int run = 0; // counts the queues made: one per experiment
};
Scheduler scan;

void note(const char* text) {
    if (MonitorIsOn())
        MonitorLogNote(text);
}

void formatErrorText(UINT id, const ModuleRecord* module, int com, int address) {
    char format[256] = "";
    LoadString(LibraryInstance, id, format, sizeof format);
    // The host's name field need not be terminated.
    char name[sizeof(ModuleRecord::name) + 1] = "";
    if (module)
        std::memcpy(name, module->name, sizeof module->name);
    std::snprintf(scan.errorText, sizeof scan.errorText, format, name, com, address);
}

void setErrorText(UINT id) {
    const ScanRequest& r = scan.queue[scan.current];
    formatErrorText(id, scan.module, r.com, r.address);
}

// A request attempt that ends without its reply leaves a line that may still
// come; the port then takes a reply only once it stands alone.
void giveUpAttempt() {
    if (scan.current >= 0)
        NoteUnansweredCommand(scan.queue[scan.current].com);
}

void failRequest(UINT id) {
    giveUpAttempt();
    setErrorText(id);
    scan.current = -1;
    scan.state = SS_ERROR;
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

bool requestCommand();

// Closes and opens the current request's port; false after the experiment was
// stopped because the port would not open.
bool reopenPort() {
    const ScanRequest& r = scan.queue[scan.current];
    scan.reopened = true;
    note("Reopen COM");
    CloseCom(r.com);
    if (OpenCom(r.com, "Error"))
        return true;
    scan.current = -1;
    scan.state = SS_FATAL;
    Host.StopExperiment();
    Host.ShowWarning("Heavy Error", "Reopen COM failed!\nExperiment stopped!");
    return false;
}

// Sends the current request's command: SS_BUSY, or SS_ERROR when it cannot
// leave. A write that fails is tried once more on a reopened port when the
// settings ask for reopening, unless the port was reopened for this request
// already; it is never retried without end.
bool requestCommand() {
    if (scan.state != SS_IDLE || scan.current < 0)
        return false;
    const ScanRequest& r = scan.queue[scan.current];
    char command[SCAN_COMMAND_SIZE];
    ComResult formatted = FormatScanCommand(r, command);
    if (formatted == COMRES_WRONG_REPLY) {
        scan.state = SS_WRONG_REPLY;
        return false;
    }
    if (formatted != COMRES_OK) {
        failRequest(errorIdOf(formatted));
        return false;
    }
    if (WriteCom(r.com, command, r.checksum)) {
        scan.state = SS_BUSY;
        return true;
    }
    Host.ShowWarning("!", "WriteCom (RequestCommand)");
    if (ReOpenComOnError && !scan.reopened) {
        if (!reopenPort())
            return false;
        scan.startTick = GetTickCount();
        if (WriteCom(r.com, command, r.checksum)) {
            scan.state = SS_BUSY;
            return true;
        }
    }
    failRequest(1402);
    return false;
}

void checkReply(ComResult result, char* reply, char expected) {
    switch (result) {
    case COMRES_OK:
        if (reply[0] != expected)
            scan.state = SS_WRONG_REPLY;
        else if (!DecodeScanReply(scan.queue[scan.current], reply))
            scan.state = SS_WRONG_REPLY;
        else
            scan.state = SS_READY;
        break;
    case COMRES_PENDING:
        break;
    case COMRES_WRONG_REPLY:
        scan.state = SS_WRONG_REPLY;
        break;
    default:
        failRequest(errorIdOf(result));
        break;
    }
}

void requestReply() {
    if (scan.state != SS_BUSY || scan.current < 0)
        return;
    const ScanRequest& r = scan.queue[scan.current];
    char reply[SCAN_REPLY_LIMIT + 1] = "";
    ComResult result = ReadCom(r.com, reply, SCAN_REPLY_LIMIT, r.checksum);
    checkReply(result, reply, ExpectedReply(r));
}

void resend() {
    giveUpAttempt();
    note("Repeat");
    scan.startTick = GetTickCount();
    scan.state = SS_IDLE;
    scan.errorText[0] = '\0';
    requestCommand();
    requestReply();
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

int DefaultBusyTimeOut() {
    return ThisBrand().defaultBusyTimeOut;
}

int EffectiveBusyTimeOut() {
    return BusyTimeOut > 0 ? BusyTimeOut : DefaultBusyTimeOut();
}

int ScanInit() {
    if (scan.queue)
        return 1;
    scan.queue = static_cast<ScanRequest*>(HOST_ALLOC(sizeof(ScanRequest) * SCAN_QUEUE_SIZE));
    if (!scan.queue) {
        ShowWarningIds(1186, 1187);
        return 0;
    }
    scan.count = 0;
    scan.state = SS_IDLE;
    scan.current = -1;
    scan.module = nullptr;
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
    scan.current = -1;
    scan.module = nullptr;
    scan.state = SS_IDLE;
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

int ScanBegin(int handle, ModuleRecord* module) {
    if (!scan.queue || scan.state != SS_IDLE)
        return 0;
    if (handle < 0 || handle >= scan.count) {
        HOST_INTERNAL_ERROR("scan handle");
        return -1;
    }
    scan.startTick = GetTickCount();
    scan.timeOuts = 0;
    scan.wrongReplies = 0;
    scan.reopened = false;
    scan.errorText[0] = '\0';
    scan.current = handle;
    scan.module = module;
    return 1;
}

ScanState ScanStep() {
    if (!scan.queue)
        return scan.state;
    requestCommand();
    requestReply();
    if (scan.state == SS_BUSY && !ReplyLineHeld()) {
        DWORD now = GetTickCount();
        if (now - scan.startTick > static_cast<DWORD>(EffectiveBusyTimeOut())) {
            ++scan.timeOuts;
            giveUpAttempt();
            if (scan.timeOuts == 1) {
                resend();
            } else if (scan.timeOuts == 2 && ReOpenComOnError) {
                if (reopenPort()) {
                    scan.startTick = GetTickCount();
                    scan.state = SS_IDLE;
                    requestCommand();
                    requestReply();
                }
            } else {
                failRequest(1400);
            }
        }
    }
    while (scan.state == SS_WRONG_REPLY) {
        if (++scan.wrongReplies == 1)
            resend();
        else
            failRequest(1402);
    }
    return scan.state;
}

void ScanRelease() {
    scan.current = -1;
    scan.module = nullptr;
    scan.state = SS_IDLE;
}

int ScanError(const MeasureParams* params, BOOL* paused, double* resumeTime) {
    int goesOn = 1;
    if (!params || params->Error_Stop) {
        Host.StopExperiment();
        char caption[30] = "";
        LoadString(LibraryInstance, 1186, caption, sizeof caption);
        Host.ShowWarning(caption, scan.errorText);
        goesOn = 0;
    } else {
        if (params->Error_Set_Var)
            Host.GlStr_Set(static_cast<WORD>(params->Error_Var_Nr), scan.errorText,
                           static_cast<int>(std::strlen(scan.errorText)));
        if (params->Error_Wait_Min > 0) {
            note("Waiting!");
            if (paused)
                *paused = TRUE;
            if (resumeTime)
                *resumeTime = Host.CurrentExperimentTime(1) + params->Error_Wait_Min * 60.0;
        } else {
            note("Continue!");
        }
    }
    ScanRelease();
    return goesOn;
}

void ScanSetCommandError(const ModuleRecord* module, int com, int address, ComResult result) {
    formatErrorText(errorIdOf(result), module, com, address);
}

ScanState ScanCurrentState() {
    return scan.state;
}
const char* ScanErrorText() {
    return scan.errorText;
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
