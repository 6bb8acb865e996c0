// The host's actions on a module: offered, described, queued in the module's
// ring, and sent through the port's scheduler at its next idle turn.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace tmpl {

namespace {

constexpr int kRingSize = 3;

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

// Which module's button put a code into a ring. A ring may serve several
// worksheet modules (the function modules of one hardware module share
// their master's); what is told of the code names the one the user pressed.
struct Press {
    const ActionRing* ring = nullptr;
    int code = 0;
    ModuleRecord* module = nullptr;
};
std::array<Press, kScanListCapacity * kRingSize> presses;

void NotePress(const ActionRing* ring, int code, ModuleRecord* module) {
    Press* free = nullptr;
    for (Press& p : presses) {
        if (p.module && p.ring == ring && p.code == code) {
            p.module = module;
            return;
        }
        if (!p.module && !free)
            free = &p;
    }
    if (free)
        *free = {ring, code, module};
}

// The module that pressed `code` into `ring`, or `owner` (the ring's own).
ModuleRecord* PressedOn(const ActionRing* ring, int code, ModuleRecord* owner) {
    for (const Press& p : presses)
        if (p.module && p.ring == ring && p.code == code)
            return p.module;
    return owner;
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
    NotePress(ring, row->code, module);
    if (row->queued)
        row->queued(family, module, wParam);
    return 1;
}

// The commands of the code a module's ring is sending, each sent through
// the port's turn like a request, so that a reply lost or late holds up only
// the module's own port.
struct CodeUnderWay {
    const FamilyDesc* family = nullptr;
    ModuleRecord* module = nullptr;    // the module whose ring it is
    ModuleRecord* pressedOn = nullptr; // the module whose button queued the code
    int run = 0;                       // the experiment it belongs to (ScanRun)
    int code = 0;
    std::array<std::array<char, MAX_COMMAND_TEXT + 1>, 4> commands{};
    int count = 0;
    int next = 0;
    bool inFlight = false;
    // A failed command's error reaction stopped the experiment or paused
    // the module: the rest of the code is dropped, and the turn passes.
    bool heldBack = false;
};
// A module holds an entry only while it sends in a run, and only modules
// that hold the turn send: the ScanList's modules.
std::array<CodeUnderWay, kScanListCapacity> underWay;

CodeUnderWay* underWayOf(const ModuleRecord* module) {
    for (CodeUnderWay& u : underWay)
        if (u.module == module)
            return &u;
    return nullptr;
}

// The module's entry in this experiment; what an earlier one left never ends.
CodeUnderWay* currentUnderWay(const ModuleRecord* module) {
    CodeUnderWay* u = underWayOf(module);
    if (u && u->run != ScanRun()) {
        *u = CodeUnderWay{};
        return nullptr;
    }
    return u;
}

CodeUnderWay* claimUnderWay(const FamilyDesc& family, ModuleRecord* module) {
    if (CodeUnderWay* u = currentUnderWay(module))
        return u;
    CodeUnderWay* u = underWayOf(nullptr);
    if (u)
        *u = {&family, module, module, ScanRun()};
    return u;
}

// A write that went out without its confirmation has left the module's
// outputs unknown: the user is told which, also when the experiment goes on,
// under the name of the module whose button it was.
void WarnUnconfirmed(const CodeUnderWay& u, const char* why, const char* after = "") {
    const ActionRow* row = RowWith(*u.family, &ActionRow::code, u.code);
    char text[400];
    std::snprintf(text, sizeof text, "%s%sAction \"%s\" not confirmed.%s", why, *why ? " " : "",
                  row ? row->name : "?", after);
    Host.ShowWarning(NameText(u.pressedOn ? u.pressedOn : u.module).data(), text);
}

// A command of the code ended. A failure takes the module's error reaction
// with the module's own error text (the port's lane holds it).
void CommandDone(ModuleRecord* module, int com, bool confirmed) {
    CodeUnderWay* u = underWayOf(module);
    if (!u)
        return;
    u->inFlight = false;
    ++u->next;
    if (confirmed)
        return;
    // A slave's command goes to its master's module, and a failure pauses
    // the master, whose cycle serves them both, by the master's reaction.
    ModuleRecord* bus = BusModule(*u->family, module);
    StandardView s = View(*u->family, bus);
    BasicRuntime& rt = Runtime(bus);
    if (s.Measure.Error_Stop == 0)
        WarnUnconfirmed(*u, ScanErrorText(com));
    const bool goesOn = ScanError(com, &s.Measure, &rt.errorWait, &rt.waitUntil);
    if (!goesOn || rt.errorWait) {
        u->heldBack = true;
        u->next = u->count;
        // A stop drops what still waits; a pause keeps it for the pause's end.
        if (ActionRing* ring = !goesOn && !rt.errorWait ? RingOf(*u->family, module) : nullptr)
            *ring = ActionRing{};
    }
}

// The next command of the code goes out through the port's turn. Each
// attempt awaits its reply as long as a blocking command would.
bool BeginCommand(CodeUnderWay& u) {
    ModuleRecord* bus = BusModule(*u.family, u.module);
    const StandardView s = View(*u.family, bus);
    const int com = s.Port.Port_Number;
    if (ScanBeginCommand(com, u.module, s.Module_Address(), u.commands[u.next].data(),
                         Runtime(bus).checksum, '!', CommandDone, TRANSACT_TIMEOUT_MS) != 1)
        return false;
    u.inFlight = true;
    return true;
}

} // namespace

namespace {

constexpr const char* kSentAgain = " It is sent again at the next start.";

// The code whose command was under way: told, and back at the front of a
// ring kept for the next run (it was taken before every code that waits).
void KeepUnderWay(const CodeUnderWay& left, ActionRing* kept) {
    if (!kept || (!Waiting(*kept, left.code) && kept->count >= kRingSize)) {
        WarnUnconfirmed(left, "");
        return;
    }
    WarnUnconfirmed(left, "", kSentAgain);
    if (Waiting(*kept, left.code))
        return;
    kept->readIndex = (kept->readIndex + kRingSize - 1) % kRingSize;
    kept->codes[kept->readIndex] = left.code;
    ++kept->count;
}

} // namespace

void KeepUnconfirmedActions(const FamilyDesc& family, ModuleRecord* module) {
    // Whether the module did it is unknown, whatever the next run does.
    ActionRing* ring = RingOf(family, module);
    ActionRing* kept = family.actions.keptForNextRun ? ring : nullptr;
    CodeUnderWay* u = underWayOf(module);
    const CodeUnderWay left = u ? *u : CodeUnderWay{};
    if (u)
        *u = CodeUnderWay{};
    const bool leftUnsent =
        u && left.next < left.count && RowWith(family, &ActionRow::code, left.code);
    if (leftUnsent)
        KeepUnderWay(left, kept);
    // Codes pressed and never sent, each told by the module whose button it
    // was (a shared ring is stopped once per module).
    for (int i = 0, at = ring ? ring->readIndex : 0; ring && i < ring->count;
         ++i, at = (at + 1) % kRingSize) {
        const int code = ring->codes[at];
        if ((leftUnsent && code == left.code) || !RowWith(family, &ActionRow::code, code) ||
            PressedOn(ring, code, module) != module)
            continue;
        WarnUnconfirmed({&family, module, module, ScanRun(), code}, "", kept ? kSentAgain : "");
    }
}

void ForgetActionsUnderWay(const ModuleRecord* module) {
    if (CodeUnderWay* u = underWayOf(module))
        *u = CodeUnderWay{};
    for (Press& p : presses)
        if (p.module == module)
            p = Press{};
    for (CodeUnderWay& u : underWay)
        if (u.pressedOn == module)
            u.pressedOn = u.module;
}

void EmptyActionRing(const FamilyDesc& family, ModuleRecord* module) {
    if (ActionRing* ring = family.actions.ring ? family.actions.ring(family, module) : nullptr)
        *ring = ActionRing{};
    ForgetActionsUnderWay(module);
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
    CodeUnderWay* u = claimUnderWay(family, module);
    if (!u || u->count >= static_cast<int>(u->commands.size()) || !command ||
        std::strlen(command) > MAX_COMMAND_TEXT)
        return false;
    std::snprintf(u->commands[static_cast<size_t>(u->count++)].data(), MAX_COMMAND_TEXT + 1, "%s",
                  command);
    return true;
}

ActionProgress SendQueuedActions(const FamilyDesc& family, ModuleRecord* module) {
    ActionRing* ring = RingOf(family, module);
    CodeUnderWay* u = currentUnderWay(module);
    if (!u && ring && ring->count > 0)
        u = claimUnderWay(family, module);
    if (!u)
        return ActionProgress::Done;
    if (u->heldBack) {
        u->heldBack = false;
        return ActionProgress::HeldBack;
    }
    if (u->inFlight)
        return ActionProgress::UnderWay;
    for (;;) {
        if (u->next < u->count)
            return BeginCommand(*u) ? ActionProgress::UnderWay : ActionProgress::Done;
        if (!ring || ring->count == 0) {
            *u = CodeUnderWay{}; // all sent: the entry is free for another module
            return ActionProgress::Done;
        }
        u->count = u->next = 0;
        u->code = ring->codes[ring->readIndex];
        u->pressedOn = PressedOn(ring, u->code, module);
        ring->readIndex = (ring->readIndex + 1) % kRingSize;
        --ring->count;
        // The code's commands are made now: an output pattern as it stands.
        if (family.actions.send)
            family.actions.send(family, module, u->code);
    }
}

} // namespace tmpl
