#include "modsim/simulator.h"

#include "modsim/dispatch.h"
#include "modsim/line.h"
#include "modsim/port.h"
#include "modsim/registry.h"

#include <algorithm>
#include <poll.h>
#include <sys/stat.h>
#include <utility>

namespace modsim {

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
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_)
        .count();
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
    std::lock_guard lock(mutex_);
    if (Port* p = FindPort(com))
        p->faults.push_back({address, fault, count, lateMs});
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
    if (!running_)
        return;
    uint64_t round = pollRounds_;
    polled_.wait(lock, [&] { return pollRounds_ != round || !running_; });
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
    if (running_)
        return;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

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

std::vector<ReceivedLine> Simulator::TakeLines() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
}

void Simulator::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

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

bool Simulator::WaitIdle(int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        {
            std::lock_guard lock(mutex_);
            bool idle = std::all_of(ports_.begin(), ports_.end(),
                                    [](const auto& p) { return p->line.out.empty(); });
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

bool Simulator::RepliesDue() const {
    std::lock_guard lock(mutex_);
    const double now = NowMs();
    return std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) {
        return p->terminal.IsOpen() && !p->line.Held() && !p->line.out.empty() &&
               p->line.out.front().dueMs <= now;
    });
}

void Simulator::HandleLine(Port& port, const std::string& line, double arrivalMs) {
    lines_.push_back({port.com, line, arrivalMs});
    if (IsKeepAlive(line)) {
        for (auto& module : port.modules)
            module->KeepAlive(ModuleTime());
        return;
    }
    const auto address = AddressOf(line);
    SimModule* m = address ? port.Find(*address) : nullptr;
    if (!m)
        return;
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
    const DrawnFault drawn = faults_.Next(port.faults, m->address);
    lines_.back().fault = drawn.fault;
    lines_.back().lateMs = drawn.fault == Fault::Late ? drawn.lateMs : 0;
    if (drawn.fault == Fault::Silent)
        return;

    double start = port.line.ReplyStart(arrivalMs, line.size());
    if (drawn.fault == Fault::Late)
        start += drawn.lateMs;
    if (drawn.fault == Fault::ClosePort) {
        port.line.out.push_back({start, 0, true, drawn.reopenMs});
        return;
    }

    const Reply reply = Answer(*m, text[0], text.substr(3));
    if (!reply)
        return;
    port.line.Queue(
        ReplyBytes(*reply, m->Addr(), m->checksum, drawn.fault, static_cast<uint32_t>(received_)),
        start, drawn.fault == Fault::Split);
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
    sent_ += port.terminal.Write(due.bytes);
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
            if (!running_)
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
}

} // namespace modsim
