// The host's actions on a module: offered, described, queued in the module's
// ring, and sent with blocking commands at its next idle turn.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"

#include <cstdio>
#include <cstring>

namespace tmpl {

namespace {

constexpr int kRingSize = 3;
constexpr int kActionReplyLimit = 400;

int ActionNumberAt(LPARAM lParam) {
    const auto* record = reinterpret_cast<const int32_t*>(lParam);
    return record ? *record : -1;
}

// The row whose `field` holds `value` (the host's number, or the code queued).
const ActionRow* RowWith(const FamilyDesc& family, int ActionRow::*field, int value) {
    for (const ActionRow& row : family.actions.rows)
        if (row.*field == value)
            return &row;
    return nullptr;
}

const ActionRow* RowOf(const FamilyDesc& family, int number) {
    return RowWith(family, &ActionRow::number, number);
}

bool Offered(const FamilyDesc& family, const ModuleRecord* module, WPARAM index) {
    const auto offered = family.actions.offered;
    return !offered || offered(family, module, index);
}

// The ring as a record from the host may hold it: indexes outside the ring
// would reach beyond it, so such a ring starts empty.
ActionRing* RingOf(const FamilyDesc& family, ModuleRecord* module) {
    ActionRing* ring = family.actions.ring ? family.actions.ring(family, module) : nullptr;
    if (!ring)
        return nullptr;
    if (ring->count < 0 || ring->count > kRingSize || ring->readIndex < 0 ||
        ring->readIndex >= kRingSize || ring->writeIndex < 0 || ring->writeIndex >= kRingSize)
        *ring = ActionRing{};
    return ring;
}

int QueryAction(const FamilyDesc& family, const ModuleRecord* module, UINT message, WPARAM wParam,
                LPARAM lParam) {
    if (message != MODMSG_ACTION_QUERY || !Offered(family, module, wParam))
        return 0;
    const int number = ActionNumberAt(lParam);
    return number == 0 || RowOf(family, number) ? 1 : 0;
}

int DescribeAction(const FamilyDesc& family, const ModuleRecord* module, WPARAM wParam,
                   LPARAM lParam) {
    auto* desc = reinterpret_cast<ActionDesc*>(lParam);
    if (!desc || !Offered(family, module, wParam))
        return 0;
    const ActionRow* row = RowOf(family, desc->action);
    if (!row)
        return 0;
    desc->instance = LibraryInstance;
    // The host keeps the first 20 characters, without an end mark when all are used.
    const std::size_t length = strnlen(row->name, sizeof desc->actionName);
    std::memcpy(desc->actionName, row->name, length);
    if (length < sizeof desc->actionName)
        desc->actionName[length] = '\0';
    desc->zero28 = 0;
    desc->textId = row->textId;
    desc->zero36 = 0;
    desc->zero52 = 0;
    return 1;
}

bool Waiting(const ActionRing& ring, int code) {
    for (int i = 0, at = ring.readIndex; i < ring.count; ++i, at = (at + 1) % kRingSize)
        if (ring.codes[at] == code)
            return true;
    return false;
}

// A code already waiting serves the press too: its command is made when it
// is sent (an output pattern as it stands then). A press the ring cannot
// take is answered 0 and changes nothing.
int ExecuteAction(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                  LPARAM lParam) {
    if (message != MODMSG_ACTION_EXECUTE)
        return 0;
    const ActionRow* row = RowOf(family, ActionNumberAt(lParam));
    if (!row)
        return 1;
    if (row->accepts && !row->accepts(family, module, wParam))
        return 0;
    ActionRing* ring = RingOf(family, module);
    if (!ring)
        return 0;
    if (!Waiting(*ring, row->code)) {
        if (ring->count >= kRingSize)
            return 0;
        ring->codes[ring->writeIndex] = row->code;
        ring->writeIndex = (ring->writeIndex + 1) % kRingSize;
        ++ring->count;
    }
    if (row->queued)
        row->queued(family, module, wParam);
    return 1;
}

// While a module's ring is sent: set when a failed action's error reaction
// stopped the experiment or paused the module, so nothing more of it goes out.
struct Sending {
    bool active = false;
    bool heldBack = false;
    int code = 0; // the action whose commands go out
};
Sending sending;

// A write that went out without its confirmation has left the module's
// outputs unknown: the user is told which, also when the experiment goes on.
void WarnUnconfirmed(const FamilyDesc& family, const ModuleRecord* module, int com) {
    const ActionRow* row =
        sending.active ? RowWith(family, &ActionRow::code, sending.code) : nullptr;
    char name[sizeof module->name + 1] = "";
    std::memcpy(name, module->name, sizeof module->name);
    char text[400];
    std::snprintf(text, sizeof text, "%s Action \"%s\" not confirmed.", ScanErrorText(com),
                  row ? row->name : "?");
    Host.ShowWarning(name, text);
}

} // namespace

void EmptyActionRing(const FamilyDesc& family, ModuleRecord* module) {
    if (ActionRing* ring = family.actions.ring ? family.actions.ring(family, module) : nullptr)
        *ring = ActionRing{};
}

LRESULT ActionMessage(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    if (family.actions.rows.empty()) {
        const bool answersOne = message != MODMSG_ACTION_QUERY && message != MODMSG_ACTION_119 &&
                                message != MODMSG_ACTION_DESCRIBE;
        return answersOne ? 1 : 0;
    }
    switch (message) {
    case MODMSG_ACTION_QUERY:
    case MODMSG_ACTION_119:
        return QueryAction(family, module, message, wParam, lParam);
    case MODMSG_ACTION_DESCRIBE:
        return DescribeAction(family, module, wParam, lParam);
    default:
        return ExecuteAction(family, module, message, wParam, lParam);
    }
}

bool SendActionCommand(const FamilyDesc& family, ModuleRecord* module, const char* command) {
    if (sending.active && sending.heldBack)
        return false;
    // A slave's command goes to its master's module, and a failure pauses
    // the master, whose cycle serves them both, by the master's reaction.
    ModuleRecord* bus = BusModule(family, module);
    StandardView s = View(family, bus);
    BasicRuntime& rt = Runtime(bus);
    char buffer[kActionReplyLimit + 1];
    std::snprintf(buffer, sizeof buffer, "%s", command);
    // An action's write sets the same outputs each time: a reply lost or
    // garbled is asked for once more, each send awaited as a request is, so
    // that the host and the other ports wait no longer than that.
    const int com = s.Port.Port_Number;
    const DWORD replyWait =
        AttemptTimeOutMs(com, static_cast<DWORD>(EffectiveBusyTimeOut())) + ReplySettleMs(com);
    ComResult result =
        TransactComOnceMore(com, buffer, kActionReplyLimit, rt.checksum, replyWait, '!');
    if (result == COMRES_OK && buffer[0] == '!')
        return true;
    if (result == COMRES_OK)
        result = COMRES_WRONG_REPLY;
    // The text names this module, not what the scheduler's last request left.
    ScanSetCommandError(module, com, s.Module_Address(), result);
    const bool stops = s.Measure.Error_Stop != 0;
    if (!stops)
        WarnUnconfirmed(family, module, com);
    const bool goesOn = ScanError(com, &s.Measure, &rt.errorWait, &rt.waitUntil);
    sending.heldBack = !goesOn || rt.errorWait;
    return false;
}

bool SendQueuedActions(const FamilyDesc& family, ModuleRecord* module) {
    ActionRing* ring = RingOf(family, module);
    if (!ring)
        return true;
    sending = {true, false};
    // A blocking command would hold every port up while this one may still
    // bring a line of a command given up: the actions wait for a later turn.
    const int com = View(family, BusModule(family, module)).Port.Port_Number;
    while (ring->count > 0 && !sending.heldBack && PortFree(com)) {
        const int code = ring->codes[ring->readIndex];
        ring->readIndex = (ring->readIndex + 1) % kRingSize;
        --ring->count;
        sending.code = code;
        if (family.actions.send)
            family.actions.send(family, module, code);
    }
    // A stop drops what still waits; a pause keeps it for the pause's end.
    const bool goesOn = !sending.heldBack;
    if (!goesOn && !Runtime(BusModule(family, module)).errorWait)
        *ring = ActionRing{};
    sending = {};
    return goesOn;
}

} // namespace tmpl
