#include "modsim/simulator.h"

#include "modsim/dispatch.h"
#include "modsim/line.h"
#include "modsim/port.h"
#include "modsim/registry.h"

#include <algorithm>
#include <cmath>
#include <poll.h>
#include <sys/stat.h>
#include <utility>

namespace modsim {

namespace {

// How long a pump waits (real time) for bytes to pass through a terminal: far
// longer than the kernel takes, only a bound against hanging.
constexpr int kPassBoundMs = 2000;

// When a reply that leaves at its own time begins: `lateMs` after its normal
// start, not before the module's own line still leaving has ended (a module
// answers in order), and, when it waits for that line or every reply of its
// module is late, never later than the longest reply time after its command
// began: there the wait gives way, and the two lines meet on the wire.
double OwnTimeStart(const Port& port, int address, double normalMs, double lateMs, bool bounded) {
    double start = normalMs + lateMs;
    if (auto own = port.ownLines.find(address); own != port.ownLines.end())
        start = std::max(start, own->second.endMs + port.line.turnaroundMs);
    if (bounded)
        start = std::max(normalMs, std::min(start, port.line.rxFirstMs + kLongestReplyMs));
    return start;
}

} // namespace

Simulator::Simulator(std::string folder) : folder_(std::move(folder)) {
    origin_ = std::chrono::steady_clock::now();
    mkdir(folder_.c_str(), 0755);
}

Simulator::~Simulator() {
    Stop();
    for (auto& p : ports_) {
        p->Close();
        p->terminal.Unlink();
    }
}

double Simulator::NowMs() const {
    if (mode_ != Mode::Lockstep)
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_)
            .count();
    // A test may set its clock anywhere, back or across the wrap: only steps
    // forward count, so the modules' time never runs back.
    const uint32_t ticks = lockstep_.ticks();
    const auto step = static_cast<int32_t>(ticks - lockTicks_);
    lockTicks_ = ticks;
    if (step > 0)
        lockMs_ += step;
    return lockMs_;
}

double Simulator::ModuleTime() const {
    return heldModuleMs_ ? *heldModuleMs_ : NowMs();
}

double Simulator::ModuleTimeMs() const {
    std::lock_guard lock(mutex_);
    return ModuleTime();
}

void Simulator::HoldModuleTime() {
    std::lock_guard lock(mutex_);
    heldModuleMs_ = 0.0;
    TickModules();
}

void Simulator::AdvanceModuleTime(double ms) {
    std::lock_guard lock(mutex_);
    if (!heldModuleMs_)
        return;
    *heldModuleMs_ += ms;
    TickModules();
}

void Simulator::TickModules() {
    double now = ModuleTime();
    for (auto& p : ports_)
        for (auto& m : p->modules) {
            m->Tick(now);
            const SeriesTable* series = SeriesOf(*m);
            if (series && series->tick)
                series->tick(*m, now);
        }
}

Port* Simulator::FindPort(int com) {
    for (auto& p : ports_)
        if (p->com == com)
            return p.get();
    return nullptr;
}

bool Simulator::AddPort(int com) {
    std::lock_guard lock(mutex_);
    if (FindPort(com))
        return true;
    auto p = std::make_unique<Port>(com, folder_ + "/COM" + std::to_string(com));
    if (!p->Open())
        return false;
    ports_.push_back(std::move(p));
    return true;
}

SimModule* Simulator::AddModule(int com, const SimModule& module) {
    std::lock_guard lock(mutex_);
    Port* p = FindPort(com);
    if (!p)
        return nullptr;
    p->modules.push_back(std::make_unique<SimModule>(module));
    return p->modules.back().get();
}

void Simulator::Edit(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
}

void Simulator::SetPacing(int com, int baud, double turnaroundMs, LineFrame frame) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com)) {
        p->line.charMs = CharacterMs(baud, frame);
        p->line.turnaroundMs = turnaroundMs;
    }
}

void Simulator::InjectFault(int com, int address, Fault fault, int count, int lateMs) {
    InjectFaultOn(com, address, "", fault, count, lateMs);
}

void Simulator::InjectFaultOn(int com, int address, const std::string& command, Fault fault,
                              int count, int lateMs) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->faults.push_back({address, fault, count, lateMs, command});
}

void Simulator::ClearFaults(int com) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->faults.clear();
}

void Simulator::SetRandomFaults(const RandomFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_.SetRandom(faults);
}

std::vector<std::pair<Fault, uint64_t>> Simulator::FaultCounts() const {
    std::lock_guard lock(mutex_);
    return faults_.Counts();
}

// A terminal the simulator thread is polling stays open until that poll ends,
// and only then is the library's side hung up: wait for it, so that a closed
// port is gone when the caller goes on.
void Simulator::CloseAndAwaitRelease(Port& port, std::unique_lock<std::mutex>& lock) {
    port.Close();
    if (mode_ != Mode::Thread)
        return;
    uint64_t round = pollRounds_;
    polled_.wait(lock, [&] { return pollRounds_ != round || mode_ != Mode::Thread; });
}

void Simulator::ClosePort(int com) {
    std::unique_lock lock(mutex_);
    if (Port* p = FindPort(com)) {
        CloseAndAwaitRelease(*p, lock);
        p->terminal.Unlink();
    }
}

bool Simulator::ReopenPort(int com) {
    std::unique_lock lock(mutex_);
    Port* p = FindPort(com);
    if (!p)
        return false;
    CloseAndAwaitRelease(*p, lock);
    return p->Open();
}

void Simulator::HoldOutputAfter(int com, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->line.allowance = bytes;
}

void Simulator::ResumeOutput(int com) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->line.allowance.reset();
}

void Simulator::SendUnasked(int com, const std::string& bytes, double overMs) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->line.QueueUnasked(bytes, NowMs(), overMs);
}

void Simulator::Start() {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Stopped)
        return;
    mode_ = Mode::Thread;
    thread_ = std::thread([this] { Run(); });
}

void Simulator::StartLockstep(Lockstep lockstep) {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Stopped)
        return;
    lockMs_ = NowMs(); // the time so far goes on from here
    lockstep_ = std::move(lockstep);
    lockTicks_ = lockstep_.ticks();
    const uint64_t written = lockstep_.bytesWritten();
    unheard_ = written > received_ ? written - received_ : 0; // others' bytes, earlier
    mode_ = Mode::Lockstep;
}

void Simulator::Stop() {
    {
        std::lock_guard lock(mutex_);
        const Mode was = std::exchange(mode_, Mode::Stopped);
        if (was != Mode::Thread)
            return;
    }
    polled_.notify_all();
    thread_.join();
}

void Simulator::Pump() {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Lockstep)
        return;
    TakeWritten();
    Serve();
}

// What the code wrote reaches this side of the terminals a little later: the
// kernel passes it on. Waits until every byte written has come, or would come
// to a port no more.
void Simulator::TakeWritten() {
    const uint64_t written = lockstep_.bytesWritten();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPassBoundMs);
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        for (auto& p : ports_)
            if (p->terminal.IsOpen()) {
                ReadCommands(*p);
                fds.push_back({p->terminal.Fd(), POLLIN, 0});
            }
        if (received_ + unheard_ >= written)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (fds.empty() || left <= 0) {
            unheard_ = written - received_;
            return;
        }
        poll(fds.data(), fds.size(), static_cast<int>(left));
    }
}

std::vector<ReceivedLine> Simulator::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<ReceivedLine> Simulator::TakeLines() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
}

void Simulator::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool Simulator::WaitForLines(size_t count, int timeoutMs) {
    if (mode_ == Mode::Lockstep) {
        Pump();
        std::lock_guard lock(mutex_);
        return lines_.size() >= count;
    }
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

std::optional<LineSettings> Simulator::LineOf(int com) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : ports_)
        if (LineSettings line; p->com == com && p->terminal.Settings(line))
            return line;
    return std::nullopt;
}

bool Simulator::Idle() const {
    return std::all_of(ports_.begin(), ports_.end(),
                       [](const auto& p) { return p->line.out.empty(); });
}

// The time the next byte may leave, held output and closed ports aside.
std::optional<double> Simulator::NextDue() const {
    std::optional<double> next;
    for (const auto& p : ports_)
        if (p->terminal.IsOpen() && !p->line.Held() && !p->line.out.empty())
            next = std::min(next.value_or(p->line.out.front().dueMs), p->line.out.front().dueMs);
    return next;
}

bool Simulator::WaitIdle(int timeoutMs) {
    if (mode_ == Mode::Lockstep) {
        const double until = NowMs() + timeoutMs;
        for (;;) {
            Pump();
            std::unique_lock lock(mutex_);
            if (Idle())
                return true;
            const std::optional<double> next = NextDue();
            if (!next || *next > until)
                return false;
            const double wait = std::max(1.0, std::ceil(*next - NowMs()));
            lock.unlock();
            lockstep_.advance(static_cast<uint32_t>(wait));
        }
    }
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        {
            std::lock_guard lock(mutex_);
            if (Idle())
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

void Simulator::SetPresence(int com, int address, const Presence& presence) {
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->presence[address] = presence;
}

void Simulator::HandleLine(Port& port, const std::string& line, double arrivalMs) {
    lines_.push_back({port.com, line, arrivalMs, Fault::None, 0, {}});
    const auto hears = [&](int address) {
        const auto presence = port.presence.find(address);
        return presence == port.presence.end() || presence->second.Hears(arrivalMs);
    };
    if (IsKeepAlive(line)) {
        for (auto& module : port.modules)
            if (hears(module->address))
                module->KeepAlive(ModuleTime());
        return;
    }
    const auto address = AddressOf(line);
    SimModule* m = address ? port.Find(*address) : nullptr;
    if (!m || !hears(m->address))
        return;
    // A module still sending a line of its own at its own time either hears
    // nothing meant for it (unordered) or answers after that line (queued).
    bool behind = false;
    if (auto own = port.ownLines.find(m->address); own != port.ownLines.end()) {
        if (arrivalMs >= own->second.endMs)
            port.ownLines.erase(own);
        else if (!own->second.takesCommands)
            return;
        else
            behind = true;
    }
    std::string_view text = line;
    if (m->checksum) {
        // A module that expects checksums ignores a line without a good one,
        // or says so.
        const auto checked = WithoutChecksum(line);
        if (!checked) {
            if (m->questionOnBadChecksum)
                port.line.Queue("?" + m->Addr() + "\r",
                                port.line.ReplyStart(arrivalMs, line.size()), false);
            return;
        }
        text = *checked;
    }
    const DrawnFault drawn = faults_.Next(port.faults, m->address, text);
    lines_.back().fault = drawn.fault;
    lines_.back().lateMs = ComesLate(drawn.fault) ? drawn.lateMs : 0;
    if (drawn.fault == Fault::Silent)
        return;

    const double normal = port.line.ReplyStart(arrivalMs, line.size());
    const int lateMs = ComesLate(drawn.fault) ? drawn.lateMs : 0;
    const auto presence = port.presence.find(m->address);
    const int moduleLateMs =
        presence == port.presence.end() ? 0 : presence->second.LateMsAt(arrivalMs);
    const bool queued = drawn.fault == Fault::Queued || behind || moduleLateMs > 0;
    const bool ownTime = queued || drawn.fault == Fault::Unordered;
    // A late module answers that much after the command, and no earlier than
    // the line is free: its lateness does not add to the lines before it.
    double start = normal;
    if (lateMs > 0)
        start = std::max(normal, port.line.ReplyStart(arrivalMs, line.size(), false) + lateMs);
    if (queued) {
        start = OwnTimeStart(port, m->address, normal, lateMs + moduleLateMs,
                             behind || moduleLateMs > 0);
        lines_.back().lateMs = static_cast<int>(std::lround(start - normal));
    }
    if (drawn.fault == Fault::ClosePort || drawn.fault == Fault::Away) {
        port.line.QueueClose(start, drawn.reopenMs);
        return;
    }

    const Reply reply = Answer(*m, text[0], text.substr(3));
    if (!reply)
        return;
    const std::string bytes =
        ReplyBytes(*reply, m->Addr(), m->checksum, drawn.fault, static_cast<uint32_t>(received_));
    lines_.back().reply = bytes.substr(0, bytes.find('\r'));
    const double end = port.line.Queue(bytes, start, drawn.fault == Fault::Split, ownTime);
    if (ownTime) {
        Port::OwnLine& own = port.ownLines[m->address];
        own.endMs = std::max(own.endMs, end);
        own.takesCommands = drawn.fault != Fault::Unordered;
    }
}

void Simulator::ReadCommands(Port& port) {
    char buffer[512];
    for (;;) {
        ssize_t n = port.terminal.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        double now = NowMs();
        for (ssize_t i = 0; i < n; ++i) {
            ++received_;
            if (port.rx.empty())
                port.line.rxFirstMs = now;
            if (buffer[i] == '\r') {
                std::string line = port.rx;
                port.rx.clear();
                HandleLine(port, line, now);
            } else if (port.rx.size() < 4096) {
                port.rx += buffer[i];
            }
        }
    }
}

void Simulator::SendDue(Port& port) {
    const double now = NowMs();
    const DueOutput due = port.line.TakeDue(now);
    const int waiting = port.terminal.WaitingThere();
    const size_t written = port.terminal.Write(due.bytes);
    sent_ += written;
    // In lockstep the code looks at its side next: the bytes must be there.
    if (mode_ == Mode::Lockstep && written > 0)
        port.terminal.AwaitThere(waiting + static_cast<int>(written), kPassBoundMs);
    if (due.close) {
        port.Close();
        port.terminal.Unlink();
        if (due.reopenMs >= 0)
            port.reopenAtMs = now + due.reopenMs;
    }
}

void Simulator::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        double timeout = 5.0;
        fds.clear();
        {
            std::lock_guard lock(mutex_);
            if (mode_ != Mode::Thread)
                return;
            double now = NowMs();
            for (auto& p : ports_) {
                if (!p->terminal.IsOpen()) {
                    if (p->reopenAtMs >= 0)
                        timeout = std::min(timeout, std::max(0.0, p->reopenAtMs - now));
                    continue;
                }
                fds.push_back({p->terminal.Fd(), POLLIN, 0});
                if (!p->line.out.empty() && !p->line.Held())
                    timeout = std::min(timeout, std::max(0.0, p->line.out.front().dueMs - now));
            }
        }
        int waitMs = static_cast<int>(timeout);
        if (fds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs > 0 ? waitMs : 1));
        else
            poll(fds.data(), fds.size(), waitMs);

        std::lock_guard lock(mutex_);
        // Files closed during the poll were released on the way back from it.
        ++pollRounds_;
        polled_.notify_all();
        Serve();
    }
}

// One round of work, with the lock held: module time, ports back after a
// fault, commands taken, replies due sent.
void Simulator::Serve() {
    TickModules();
    for (auto& p : ports_) {
        if (!p->terminal.IsOpen() && p->reopenAtMs >= 0 && NowMs() >= p->reopenAtMs) {
            p->reopenAtMs = -1;
            p->Open();
        }
        if (!p->terminal.IsOpen())
            continue;
        ReadCommands(*p);
        SendDue(*p);
    }
}

} // namespace modsim
