/*
 * Runs the simulator: each COM port is a pseudo-terminal whose slave side is symlinked into a
 * folder, and one background thread polls every master, assembles CR-ended lines, answers them and
 * writes reply bytes when their due times come. Ports, received lines, counters and fault draws
 * sit under mutex_, which public methods take and the thread gives up only while it polls; model
 * rules have their own lock. A line goes HandleLine, fault choice, ReplyStart, dispatch, then
 * Queue, which turns the reply into timed OutByte entries. Run later writes the due entries,
 * honouring output holds and close markers.
 */
#include "modsim/modsim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace modsim {

namespace {

// Model rules are shared by every Simulator and guarded by this lock, not by any simulator's
// mutex_.
std::mutex& rulesMutex() {
    static std::mutex m;
    return m;
}
std::map<int, std::vector<CommandRule>>& modelRules() {
    static std::map<int, std::vector<CommandRule>> rules;
    return rules;
}

// Masks to the low byte, so 0x1234 prints as "34"; the multi-byte digital-in replies below rely on
// that after shifting.
std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Signed, zero-padded to seven characters with three decimals: 1.5 gives "+01.500", -12.25 gives
// "-12.250".
std::string value7(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%+07.3f", v);
    return b;
}

// Only upper-case hex digits count; a lower-case letter gives -1 and makes an address or checksum
// unreadable.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The rules every simulated input module answers: probe, name, and the reads
// of the scheduler's request kinds; writes are acknowledged and remembered.
const std::vector<CommandRule>& commonRules() {
    // A fourth field of true makes a rule exact, so "$2" answers only the body "2", while "$7",
    // "@DO" and the empty-prefix '@', '#' and '%' rules take any tail and lose to any longer
    // match.
    static const std::vector<CommandRule> rules = {
        {'$', "2",
         [](SimModule& m, std::string_view) {
             return std::optional<std::string>("!" + m.Addr() + m.configReply);
         },
         true},
        {'$', "M",
         [](SimModule& m, std::string_view) {
             return std::optional<std::string>("!" + m.Addr() + std::to_string(m.model));
         },
         true},
        {'$', "6",
         [](SimModule& m, std::string_view) {
             uint32_t d = m.digitalIn;
             // For digitalIn 0x1234: At1 gives "!340000", Word16 "!123400", Dword32 "!0034120000",
             // and At3 falls through to "!003400".
             switch (m.di6) {
             case Di6Layout::At1:
                 return std::optional<std::string>("!" + hex2(d) + "0000");
             case Di6Layout::Word16:
                 return std::optional<std::string>("!" + hex2(d >> 8) + hex2(d) + "00");
             case Di6Layout::Dword32:
                 return std::optional<std::string>("!00" + hex2(d) + hex2(d >> 8) + hex2(d >> 16) +
                                                   hex2(d >> 24));
             case Di6Layout::At3:
                 break;
             }
             return std::optional<std::string>("!00" + hex2(d) + "00");
         },
         true},
        {'$', "I",
         [](SimModule& m, std::string_view) {
             // The low four bits of digitalIn become one hex digit; 0x1B gives "B".
             return std::optional<std::string>("!" + m.Addr() +
                                               "0123456789ABCDEF"[m.digitalIn & 15]);
         },
         true},
        {'$', "7",
         [](SimModule& m, std::string_view rest) {
             m.lastWrite = "7" + std::string(rest);
             return std::optional<std::string>("!" + m.Addr());
         }},
        {'@', "DI",
         [](SimModule& m, std::string_view) {
             return std::optional<std::string>("!" + m.Addr() + m.alarmMode + hex2(m.digitalOut) +
                                               hex2(m.digitalIn));
         },
         true},
        {'@', "RE",
         [](SimModule& m, std::string_view) {
             char b[16];
             std::snprintf(b, sizeof b, "%05d", m.eventCount);
             return std::optional<std::string>("!" + m.Addr() + b);
         },
         true},
        {'@', "DO",
         [](SimModule& m, std::string_view rest) {
             m.lastWrite = "DO" + std::string(rest);
             return std::optional<std::string>("!" + m.Addr());
         }},
        {'@', "",
         [](SimModule& m, std::string_view rest) {
             m.lastWrite = std::string(rest);
             return std::optional<std::string>(">");
         }},
        {'#', "",
         [](SimModule& m, std::string_view rest) {
             // "#AA" alone reads every channel, seven characters each after ">"; a single
             // upper-case hex digit reads that channel; anything else is kept as a write and
             // acknowledged.
             if (rest.empty()) {
                 std::string all = ">";
                 for (int c = 0; c < m.channels; ++c)
                     all += value7(m.ReadChannel(c));
                 return std::optional<std::string>(all);
             }
             if (rest.size() == 1 && hexDigit(rest[0]) >= 0)
                 return std::optional<std::string>(">" + value7(m.ReadChannel(hexDigit(rest[0]))));
             m.lastWrite = std::string(rest);
             return std::optional<std::string>(">");
         }},
        {'%', "",
         [](SimModule& m, std::string_view) { return std::optional<std::string>("!" + m.Addr()); }},
    };
    return rules;
}

// Within the lists one call considers, the longest prefix wins; on equal length the first one seen
// stays, since only a strictly longer prefix replaces it.
std::optional<std::string> dispatch(SimModule& m, char lead, std::string_view body) {
    const CommandRule* best = nullptr;
    auto consider = [&](const std::vector<CommandRule>& rules) {
        for (const auto& r : rules) {
            if (r.lead != lead)
                continue;
            // An exact rule needs the whole body to equal its prefix; otherwise the body need only
            // begin with it.
            bool match = r.exact ? body == r.prefix : body.substr(0, r.prefix.size()) == r.prefix;
            if (match && (!best || r.prefix.size() > best->prefix.size()))
                best = &r;
        }
    };
    {
        std::lock_guard lock(rulesMutex());
        auto it = modelRules().find(m.model);
        if (it != modelRules().end())
            consider(it->second);
        // A matching model rule wins outright, and its handler runs while the rules lock is held;
        // controller and common rules are not consulted.
        if (best) {
            auto h = best->handler;
            auto size = best->prefix.size();
            return h(m, body.substr(size));
        }
    }
    // Controller and common rules compete by length together, so a longer common prefix beats a
    // shorter controller one.
    if (m.controller)
        consider(SlotControllerRules());
    consider(commonRules());
    if (best)
        return best->handler(m, body.substr(best->prefix.size()));
    // No rule matched: the module answers "?" and its address.
    return "?" + m.Addr();
}

// One byte on a port's output queue with the time it may leave; a close entry carries no byte and
// stops the port at that point.
struct OutByte {
    double dueMs;
    char byte;
    bool close = false;   // the port goes away at this point instead
    double reopenMs = -1; // and comes back that much later (negative: never)
};

// The kinds this file names, looks up and returns from AllFaults, in this order.
constexpr std::pair<Fault, const char*> kFaultNames[] = {
    {Fault::Silent, "silent"},    {Fault::Question, "question"}, {Fault::WrongChecksum, "checksum"},
    {Fault::Split, "split"},      {Fault::Overlong, "overlong"}, {Fault::Garbage, "garbage"},
    {Fault::Late, "late"},        {Fault::ClosePort, "close"},   {Fault::Truncated, "truncated"},
    {Fault::NoiseBurst, "noise"},
};

// An injected fault on a port, for the next count replies of address; a negative count applies to
// all of them.
struct FaultState {
    int address;
    Fault fault;
    int count;
    int lateMs;
};

} // namespace

// One simulated serial line: the pty master the thread reads and writes, its modules, injected
// faults, and the output queue with its pacing state; the simulator works on it under mutex_.
class Port {
  public:
    int com = 0;
    int master = -1;
    int slaveKeep = -1; // held so the master never sees a closed slave side
    std::string link;
    // Bytes of the line being received, up to its CR.
    std::string rx;
    // Arrival time of rx's first byte, used to estimate when the command ended on the wire.
    double rxFirstMs = 0;
    double charMs = 0; // wire time of one character; 0: no pacing
    double turnaroundMs = 0;
    double lineFreeMs = 0;  // the simulated wire is busy sending until then
    double reopenAtMs = -1; // a port closed by a fault comes back then

    std::vector<std::unique_ptr<SimModule>> modules;
    std::vector<FaultState> faults;
    std::deque<OutByte> out;
    std::optional<size_t> allowance; // characters that may still leave while held

    // Makes a new pty, sets the slave raw, points the link at it and keeps the slave open; on
    // failure it closes what it opened and leaves master and slaveKeep as they were.
    bool Open() {
        int m = posix_openpt(O_RDWR | O_NOCTTY);
        if (m < 0)
            return false;
        if (grantpt(m) != 0 || unlockpt(m) != 0) {
            close(m);
            return false;
        }
        const char* name = ptsname(m);
        if (!name) {
            close(m);
            return false;
        }
        std::string slavePath = name;
        int s = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (s < 0) {
            close(m);
            return false;
        }
        termios t{};
        if (tcgetattr(s, &t) == 0) {
            // Raw mode passes CRs and binary reply bytes unchanged, and CLOCAL keeps modem lines
            // from mattering.
            cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            tcsetattr(s, TCSANOW, &t);
        }
        // A non-blocking master lets Run drain reads and writes until they would block instead of
        // stalling its thread.
        fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
        // symlink fails on an existing name, so a link left from an earlier open is removed first.
        unlink(link.c_str());
        if (symlink(slavePath.c_str(), link.c_str()) != 0) {
            close(s);
            close(m);
            return false;
        }
        master = m;
        slaveKeep = s;
        // Partial input from before a reopen is discarded.
        rx.clear();
        return true;
    }

    // Drops queued output and partial input too, so replies queued before a close never leave
    // after a reopen.
    void Close() {
        if (master >= 0)
            close(master);
        if (slaveKeep >= 0)
            close(slaveKeep);
        master = slaveKeep = -1;
        out.clear();
        rx.clear();
    }

    SimModule* Find(int address) {
        for (auto& m : modules)
            if (m->address == address)
                return m.get();
        return nullptr;
    }
};

// Returns the current value, then a ramp steps it and wraps to low once past high: low 0, high 1,
// step 0.5 gives 0, 0.5, 1, 0, and so on.
double ValueSource::Next() {
    double v = value;
    if (kind == Kind::Ramp) {
        value += step;
        if (value > high)
            value = low;
    }
    return v;
}

std::string SimModule::Addr() const {
    return hex2(static_cast<unsigned>(address));
}

const char* FaultName(Fault fault) {
    for (const auto& [kind, name] : kFaultNames)
        if (kind == fault)
            return name;
    return "none";
}

std::optional<Fault> FaultNamed(std::string_view name) {
    for (const auto& [kind, text] : kFaultNames)
        if (name == text)
            return kind;
    return std::nullopt;
}

std::vector<Fault> AllFaults() {
    std::vector<Fault> all;
    for (const auto& entry : kFaultNames)
        all.push_back(entry.first);
    return all;
}

// Start bit, data bits, optional parity and stop bits: 9600 baud 8N1 is 10 bits, 1000*10/9600,
// about 1.042 ms; a non-positive baud turns pacing off.
double CharacterMs(int baud, const LineFrame& frame) {
    if (baud <= 0)
        return 0.0;
    const int bits = 1 + frame.dataBits + (frame.parity ? 1 : 0) + frame.stopBits;
    return 1000.0 * bits / baud;
}

// Address 5 channel 3 gives 5.03, so channels below 100 of one module read differently.
double DistinctValue(int address, int channel) {
    return address + channel / 100.0;
}

std::string Noise(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

uint8_t Checksum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<uint8_t>(sum);
}

// Appends to any rules already added for the model; earlier ones stay, and between equal-length
// matches the earlier one wins.
void AddModelCommands(int model, std::vector<CommandRule> rules) {
    std::lock_guard lock(rulesMutex());
    auto& list = modelRules()[model];
    for (auto& r : rules)
        list.push_back(std::move(r));
}

// mkdir's result is ignored, so an existing folder is reused; a folder that cannot be made shows
// up later as AddPort failing at symlink.
Simulator::Simulator(std::string folder) : folder_(std::move(folder)) {
    origin_ = std::chrono::steady_clock::now();
    mkdir(folder_.c_str(), 0755);
    AddAnalogInputCommands();
    AddDigitalModuleCommands();
}

// Stops the thread before closing ports so Run never polls a closed descriptor, then removes each
// link.
Simulator::~Simulator() {
    Stop();
    for (auto& p : ports_) {
        p->Close();
        unlink(p->link.c_str());
    }
}

double Simulator::NowMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_)
        .count();
}

// Wall time since construction, unless held, when it moves only by AdvanceModuleTime; callers hold
// mutex_.
double Simulator::ModuleTime() const {
    return heldModuleMs_ ? *heldModuleMs_ : NowMs();
}

double Simulator::ModuleTimeMs() const {
    std::lock_guard lock(mutex_);
    return ModuleTime();
}

// Holding restarts module time at zero and ticks every module at that time at once.
void Simulator::HoldModuleTime() {
    std::lock_guard lock(mutex_);
    heldModuleMs_ = 0.0;
    TickModules();
}

// Does nothing unless time is held.
void Simulator::AdvanceModuleTime(double ms) {
    std::lock_guard lock(mutex_);
    if (!heldModuleMs_)
        return;
    *heldModuleMs_ += ms;
    TickModules();
}

// Callers hold mutex_.
void Simulator::TickModules() {
    double now = ModuleTime();
    for (auto& p : ports_)
        for (auto& m : p->modules)
            m->Tick(now);
}

Port* Simulator::FindPort(int com) {
    for (auto& p : ports_)
        if (p->com == com)
            return p.get();
    return nullptr;
}

// A COM number already present succeeds without a second port.
bool Simulator::AddPort(int com) {
    std::lock_guard lock(mutex_);
    if (FindPort(com))
        return true;
    auto p = std::make_unique<Port>();
    p->com = com;
    p->link = folder_ + "/COM" + std::to_string(com);
    if (!p->Open())
        return false;
    ports_.push_back(std::move(p));
    return true;
}

// The module is copied; the pointer returned stays valid while the port lives, since modules are
// held by unique_ptr. No port: null.
SimModule* Simulator::AddModule(int com, const SimModule& module) {
    std::lock_guard lock(mutex_);
    Port* p = FindPort(com);
    if (!p)
        return nullptr;
    p->modules.push_back(std::make_unique<SimModule>(module));
    return p->modules.back().get();
}

// Runs change under mutex_ so it sees module state between two rounds of the thread; change must
// not call methods that lock mutex_ again.
void Simulator::Edit(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
}

void Simulator::SetPacing(int com, int baud, double turnaroundMs, LineFrame frame) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com)) {
        p->charMs = CharacterMs(baud, frame);
        p->turnaroundMs = turnaroundMs;
    }
}

void Simulator::InjectFault(int com, int address, Fault fault, int count, int lateMs) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->faults.push_back({address, fault, count, lateMs});
}

// Reseeding and emptying the bag make the random fault sequence repeat for equal seeds and kinds.
void Simulator::SetRandomFaults(const RandomFaults& faults) {
    std::lock_guard lock(mutex_);
    random_ = faults;
    randomEngine_.seed(faults.seed);
    faultBag_.clear();
}

std::vector<std::pair<Fault, uint64_t>> Simulator::FaultCounts() const {
    std::lock_guard lock(mutex_);
    return {faultCounts_.begin(), faultCounts_.end()};
}

// A terminal the simulator thread is polling stays open until that poll ends,
// and only then is the library's side hung up: wait for it, so that a closed
// port is gone when the caller goes on.
void Simulator::CloseAndAwaitRelease(Port& port, std::unique_lock<std::mutex>& lock) {
    port.Close();
    if (!running_)
        return;
    // Waits for the poll counter to move, that is for Run to come back from a poll begun before
    // the close; Stop ends the wait too.
    uint64_t round = pollRounds_;
    polled_.wait(lock, [&] { return pollRounds_ != round || !running_; });
}

void Simulator::ClosePort(int com) {
    std::unique_lock lock(mutex_);
    if (Port* p = FindPort(com)) {
        CloseAndAwaitRelease(*p, lock);
        // The port stays in ports_, closed, so ReopenPort can open it again under the same link.
        unlink(p->link.c_str());
    }
}

// Once bytes more characters have left, output stops until ResumeOutput; held bytes keep their due
// times and leave at once when resumed if already due.
void Simulator::HoldOutputAfter(int com, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->allowance = bytes;
}

void Simulator::ResumeOutput(int com) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->allowance.reset();
}

// Bytes go after whatever is queued, spread evenly over overMs but never faster than the wire: 4
// bytes over 100 ms at 1 ms a character leave at start plus 25, 50, 75 and 100.
void Simulator::SendUnasked(int com, const std::string& bytes, double overMs) {
    std::lock_guard lock(mutex_);
    Port* p = FindPort(com);
    if (!p || bytes.empty())
        return;
    double start = std::max(NowMs(), p->out.empty() ? 0.0 : p->out.back().dueMs);
    double step = std::max(p->charMs, overMs / static_cast<double>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        p->out.push_back({start + static_cast<double>(i + 1) * step, bytes[i]});
    p->lineFreeMs = std::max(p->lineFreeMs, start + static_cast<double>(bytes.size()) * step);
}

// Returns whether a new pty could be made; the link then points at its slave.
bool Simulator::ReopenPort(int com) {
    std::unique_lock lock(mutex_);
    Port* p = FindPort(com);
    if (!p)
        return false;
    CloseAndAwaitRelease(*p, lock);
    return p->Open();
}

// A second Start while running does nothing.
void Simulator::Start() {
    std::lock_guard lock(mutex_);
    if (running_)
        return;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

// running_ is cleared under the lock, waiters in CloseAndAwaitRelease are woken, and the join
// happens outside the lock because Run needs mutex_ to see the flag.
void Simulator::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        running_ = false;
    }
    polled_.notify_all();
    thread_.join();
}

std::vector<ReceivedLine> Simulator::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Simulator::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// Checks about once a millisecond; timeoutMs counts loop turns, so the real wait can run longer by
// lock and sleep overhead.
bool Simulator::WaitForLines(size_t count, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        {
            std::lock_guard lock(mutex_);
            if (lines_.size() >= count)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Idle means no output is queued on any port, held bytes included, so a held port with queued
// bytes keeps this false.
bool Simulator::WaitIdle(int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        {
            std::lock_guard lock(mutex_);
            bool idle = std::all_of(ports_.begin(), ports_.end(),
                                    [](const auto& p) { return p->out.empty(); });
            if (idle)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

uint64_t Simulator::BytesSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

uint64_t Simulator::BytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Called by Run under mutex_. Every line is recorded first, even one no module answers.
void Simulator::HandleLine(Port& port, const std::string& line, double arrivalMs) {
    lines_.push_back({port.com, line, arrivalMs});
    if (line.compare(0, 3, "~**") == 0) {
        for (auto& module : port.modules)
            module->KeepAlive(ModuleTime());
        return;
    }
    if (line.size() < 3)
        return;
    // Lines whose address characters are not upper-case hex, or whose address no module here has,
    // get no reply.
    int hi = hexDigit(line[1]), lo = hexDigit(line[2]);
    if (hi < 0 || lo < 0)
        return;
    SimModule* m = port.Find(hi * 16 + lo);
    if (!m)
        return;
    std::string_view text = line;
    if (m->checksum) {
        // A module that expects checksums ignores a line without a good one,
        // or says so.
        bool good = line.size() >= 5;
        if (good) {
            // The last two characters are the upper-case hex byte sum of the rest: "$012" sums to
            // 0x24+0x30+0x31+0x32 = 0xB7 and is sent as "$012B7".
            int c1 = hexDigit(line[line.size() - 2]), c2 = hexDigit(line[line.size() - 1]);
            text = text.substr(0, line.size() - 2);
            good = c1 >= 0 && c2 >= 0 && Checksum(text) == c1 * 16 + c2;
        }
        if (!good) {
            // This "?AA" is queued directly, without a fault and without being counted.
            if (m->questionOnBadChecksum)
                ScheduleReply(port, "?" + m->Addr() + "\r", arrivalMs, line.size());
            return;
        }
    }
    Fault fault = Fault::None;
    int lateMs = 0;
    // Only the first injected entry for this address with a nonzero count applies, whatever the
    // command.
    for (auto& f : port.faults)
        if (f.address == m->address && f.count != 0) {
            fault = f.fault;
            lateMs = f.lateMs;
            if (f.count > 0)
                --f.count;
            break;
        }
    double reopenMs = -1;
    // The rate is drawn only when no injected fault applied.
    if (fault == Fault::None && !random_.kinds.empty() &&
        std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine_) < random_.rate) {
        // Kinds come out of a shuffled bag, so that a short run meets each.
        if (faultBag_.empty()) {
            faultBag_ = random_.kinds;
            std::shuffle(faultBag_.begin(), faultBag_.end(), randomEngine_);
        }
        fault = faultBag_.back();
        faultBag_.pop_back();
        lateMs = std::uniform_int_distribution<int>(0, std::max(0, random_.lateMs))(randomEngine_);
        // Only a drawn fault sets a reopen time; an injected ClosePort keeps -1, so its port stays
        // closed until reopened by hand.
        reopenMs = random_.reopenMs;
    }
    if (fault != Fault::None) {
        ++faultCounts_[fault];
        lines_.back().fault = fault;
        // The late time is recorded only for Late; other faults show 0.
        lines_.back().lateMs = fault == Fault::Late ? lateMs : 0;
    }
    if (fault == Fault::Silent)
        return;

    double start = ReplyStart(port, arrivalMs, line.size());
    if (fault == Fault::Late)
        start += lateMs;
    // The close marker sits at the reply's start time and the command goes unanswered; Run removes
    // the link when it reaches the marker.
    if (fault == Fault::ClosePort) {
        port.out.push_back({start, 0, true, reopenMs});
        return;
    }

    // text keeps at least three characters here: the lead, then two address characters that the
    // body skips; a checksum line already lost its last two.
    std::optional<std::string> reply = dispatch(*m, text[0], text.substr(3));
    // A handler may give no reply, and then nothing is queued.
    if (!reply)
        return;
    std::string bytes = *reply;
    switch (fault) {
    case Fault::Question:
        bytes = "?" + m->Addr();
        break;
    case Fault::Overlong:
        bytes = ">" + std::string(199, '9');
        break;
    case Fault::Garbage:
        bytes = std::string("\x15\x7F%&garbage", 11);
        break;
    case Fault::NoiseBurst:
        // Seeded from the count of bytes received so far, so successive noise bursts differ.
        bytes = Noise(200, static_cast<uint32_t>(received_));
        break;
    default:
        break;
    }
    const bool noReply = fault == Fault::Garbage || fault == Fault::NoiseBurst;
    if (m->checksum && !noReply)
        bytes += hex2(Checksum(bytes) + (fault == Fault::WrongChecksum ? 1 : 0));
    if (fault != Fault::NoiseBurst)
        bytes += '\r';
    if (fault == Fault::Truncated)
        bytes.resize(bytes.size() / 2);

    Queue(port, bytes, start, fault == Fault::Split);
}

// A command of 8 characters whose first byte came at 100 ms, at 1 ms a character, ends at 109 (its
// CR counts); with turnaround 2 and a free line the reply starts at 111.
double Simulator::ReplyStart(Port& port, double arrivalMs, size_t commandLength) const {
    // The command occupies the wire for its own length; the reply follows after
    // the turnaround, and not before the line is free.
    double commandEnd = std::max(arrivalMs, port.rxFirstMs + (commandLength + 1) * port.charMs);
    return std::max(commandEnd, port.lineFreeMs) + port.turnaroundMs;
}

// A character is in only when its last stop bit is: each byte leaves at the
// end of its own wire time.
void Simulator::Queue(Port& port, const std::string& bytes, double start, bool split) {
    // With charMs 0 every byte gets the same time. A split reply pauses 15 ms before each third: 9
    // bytes pause before bytes 3 and 6.
    double t = start;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (split && i > 0 && i % std::max<size_t>(1, bytes.size() / 3) == 0)
            t += 15; // a pause in the middle of the reply
        t += port.charMs;
        port.out.push_back({t, bytes[i]});
    }
    // The next reply on this port waits for this one's last byte.
    port.lineFreeMs = t;
}

void Simulator::ScheduleReply(Port& port, const std::string& bytes, double arrivalMs,
                              size_t commandLength) {
    Queue(port, bytes, ReplyStart(port, arrivalMs, commandLength), false);
}

// Each round: under the lock, gather open masters and the shortest wait until a due byte or
// reopen, at most 5 ms; poll without the lock; then, locked again, tick modules, reopen due ports,
// read and handle whole lines, and write due bytes.
void Simulator::Run() {
    std::vector<pollfd> fds;
    std::vector<Port*> polled;
    char buffer[512];
    for (;;) {
        double timeout = 5.0;
        fds.clear();
        polled.clear();
        {
            std::lock_guard lock(mutex_);
            if (!running_)
                return;
            double now = NowMs();
            for (auto& p : ports_) {
                if (p->master < 0) {
                    if (p->reopenAtMs >= 0)
                        timeout = std::min(timeout, std::max(0.0, p->reopenAtMs - now));
                    continue;
                }
                fds.push_back({p->master, POLLIN, 0});
                polled.push_back(p.get());
                // A held port with no allowance left does not shorten the wait, since its bytes
                // cannot leave.
                bool held = p->allowance && *p->allowance == 0;
                if (!p->out.empty() && !held)
                    timeout = std::min(timeout, std::max(0.0, p->out.front().dueMs - now));
            }
        }
        // Truncated to whole milliseconds: a wait under 1 ms polls without blocking, and with no
        // open port the sleep is at least 1 ms.
        int waitMs = static_cast<int>(timeout);
        if (fds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs > 0 ? waitMs : 1));
        else
            poll(fds.data(), fds.size(), waitMs);

        std::lock_guard lock(mutex_);
        // Files closed during the poll were released on the way back from it.
        ++pollRounds_;
        polled_.notify_all();
        TickModules();
        for (auto& p : ports_) {
            // A port closed by a fault comes back under the same link once its reopen time has
            // passed.
            if (p->master < 0 && p->reopenAtMs >= 0 && NowMs() >= p->reopenAtMs) {
                p->reopenAtMs = -1;
                p->Open();
            }
            if (p->master < 0)
                continue;
            for (;;) {
                ssize_t n = read(p->master, buffer, sizeof buffer);
                // A non-positive read, including one that would block, ends the drain.
                if (n <= 0)
                    break;
                double now = NowMs();
                for (ssize_t i = 0; i < n; ++i) {
                    ++received_;
                    // The first byte of each new line sets the time ReplyStart measures the
                    // command from.
                    if (p->rx.empty())
                        p->rxFirstMs = now;
                    if (buffer[i] == '\r') {
                        std::string line = p->rx;
                        p->rx.clear();
                        HandleLine(*p, line, now);
                    } else if (p->rx.size() < 4096) {
                        p->rx += buffer[i];
                    }
                }
            }
            double now = NowMs();
            std::string chunk;
            bool close = false;
            double reopenMs = -1;
            // Due bytes leave in order; a close marker ends the chunk, so bytes queued before it
            // still go out first.
            while (!p->out.empty() && p->out.front().dueMs <= now) {
                if (p->out.front().close) {
                    close = true;
                    reopenMs = p->out.front().reopenMs;
                    break;
                }
                if (p->allowance && *p->allowance == 0)
                    break;
                chunk += p->out.front().byte;
                p->out.pop_front();
                if (p->allowance)
                    --*p->allowance;
            }
            size_t done = 0;
            // A write that fails or would block ends the loop; the unsent rest of the chunk was
            // already taken off the queue and is not retried.
            while (done < chunk.size()) {
                ssize_t n = write(p->master, chunk.data() + done, chunk.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            sent_ += done;
            // Close also empties the queue, so replies behind the marker never leave.
            if (close) {
                p->Close();
                unlink(p->link.c_str());
                if (reopenMs >= 0)
                    p->reopenAtMs = now + reopenMs;
            }
        }
    }
}

} // namespace modsim
