// Module simulator: plays serial I/O modules on pseudo-terminals. Each port is
// linked as "COMn" into a folder, which the library finds through VNX_COM_DIR.
// The simulator runs on a thread of its own in real time, or in lockstep with
// the code under test on that code's thread and clock.
#pragma once

#include "modsim/faults.h"
#include "modsim/module.h"
#include "modsim/pacing.h"
#include "modsim/presence.h"
#include "modsim/pty.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace modsim {

struct ReceivedLine {
    int com = 0;
    std::string text;          // as received, without the CR
    double ms = 0.0;           // arrival of the CR, since the simulator was made
    Fault fault = Fault::None; // what went wrong with the reply to it
    int lateMs = 0;            // how much later a late or unordered reply left
    // What the module sent for it up to its CR, as a fault left it (lines
    // that collided on the wire arrive spoilt besides); empty when it sent
    // nothing, as while it was still sending a late line of its own.
    std::string reply;
};

class Port;

// What a simulator in lockstep takes from the code under test.
struct Lockstep {
    std::function<uint32_t()> ticks;        // its tick count, read without moving it
    std::function<void(uint32_t)> advance;  // moves that tick count on
    std::function<uint64_t()> bytesWritten; // what it has written to ports so far
};

class Simulator {
  public:
    // Ports are linked into `folder` (made when missing) as "COMn".
    explicit Simulator(std::string folder);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates a pseudo-terminal and links it as COMn. Returns false on failure.
    bool AddPort(int com);
    // The port's line as the program on its other side set it up; none for
    // a port the simulator lacks or has closed.
    std::optional<LineSettings> LineOf(int com) const;
    // Adds a module on a port; the returned pointer stays valid. Change its
    // fields only through Edit, which holds the simulator's lock.
    SimModule* AddModule(int com, const SimModule& module);
    void Edit(const std::function<void()>& change);

    // Line pacing of a port: each character leaves at the end of its wire
    // time at `baud` in `frame` (0 sends at once), and a command is taken as
    // received after its own wire time.
    void SetPacing(int com, int baud, double turnaroundMs, LineFrame frame = {});

    // For Away, `lateMs` is how long the port stays away.
    void InjectFault(int com, int address, Fault fault, int count = 1, int lateMs = 0);
    // The same for the module's replies to the commands beginning with
    // `command` (its text without checksum), the others untouched.
    void InjectFaultOn(int com, int address, const std::string& command, Fault fault, int count = 1,
                       int lateMs = 0);
    // Forgets the faults injected on the port.
    void ClearFaults(int com);
    // When the module is on the line and how late it answers (replaces what
    // was set before).
    void SetPresence(int com, int address, const Presence& presence);
    // Faults at random on every port, besides those injected one by one.
    void SetRandomFaults(const RandomFaults& faults);
    // How many replies went wrong by each kind so far.
    std::vector<std::pair<Fault, uint64_t>> FaultCounts() const;
    // Closes a port's pseudo-terminal and removes its link, or makes a fresh
    // one under the same link. The old terminal is hung up on return.
    void ClosePort(int com);
    bool ReopenPort(int com);
    // Lets only the next `bytes` characters of a port leave until ResumeOutput,
    // so a test decides when the rest of a reply arrives. Held characters count
    // as not sent for WaitIdle.
    void HoldOutputAfter(int com, size_t bytes);
    void ResumeOutput(int com);
    // Bytes that leave a port unasked, now and spread over `overMs`: noise on
    // the line, or a module's line that nobody waits for.
    void SendUnasked(int com, const std::string& bytes, double overMs = 0);

    // Runs the simulator on a thread of its own, in real time.
    void Start();
    // Runs it in lockstep instead: on no thread of its own, its time the
    // code's tick count (only its steps forward count). It works only in Pump,
    // which the code's serial layer calls at each device operation, so the
    // code never looks at a port the simulator has not been given time to
    // serve, however the machine is loaded.
    void StartLockstep(Lockstep lockstep);
    void Stop();
    // In lockstep: takes every command written so far and sends what is due
    // by the tick count as it stands. Each way it waits (real time, bounded)
    // until the bytes have passed through the terminal.
    void Pump();

    std::vector<ReceivedLine> Lines() const;
    // The lines so far, which are then forgotten: a long run keeps no history.
    std::vector<ReceivedLine> TakeLines();
    void ClearLines();
    // Waits (real time) until `count` lines have arrived; false on time-out.
    // In lockstep it pumps once: no more lines come until the code writes.
    bool WaitForLines(size_t count, int timeoutMs = 3000);
    // Waits until every reply queued so far has left the simulator. In
    // lockstep the tick count moves on to each byte's time, at most
    // `timeoutMs`; held output is never waited for.
    bool WaitIdle(int timeoutMs = 3000);
    // Bytes sent by the simulator so far (all ports).
    uint64_t BytesSent() const;
    uint64_t BytesReceived() const;

    const std::string& Folder() const { return folder_; }
    double NowMs() const;

    // The modules' own clock (input schedules, module watchdogs). It follows
    // NowMs until a test holds it at 0; then only AdvanceModuleTime moves it,
    // and a watchdog that falls due trips before that call returns.
    void HoldModuleTime();
    void AdvanceModuleTime(double ms);
    double ModuleTimeMs() const;

  private:
    enum class Mode { Stopped, Thread, Lockstep };

    void Run();
    void Serve();
    void TakeWritten();
    std::optional<double> NextDue() const;
    bool Idle() const;
    void ReadCommands(Port& port);
    void SendDue(Port& port);
    void HandleLine(Port& port, const std::string& line, double arrivalMs);
    Port* FindPort(int com);
    void CloseAndAwaitRelease(Port& port, std::unique_lock<std::mutex>& lock);
    double ModuleTime() const; // with the lock held
    void TickModules();

    std::string folder_;
    std::vector<std::unique_ptr<Port>> ports_;
    mutable std::mutex mutex_;
    std::condition_variable polled_;
    uint64_t pollRounds_ = 0; // polls the simulator thread has come back from
    std::vector<ReceivedLine> lines_;
    std::thread thread_;
    Mode mode_ = Mode::Stopped;
    uint64_t sent_ = 0, received_ = 0;
    std::chrono::steady_clock::time_point origin_;
    Lockstep lockstep_;
    uint64_t unheard_ = 0; // bytes written that never reach this simulator
    // Lockstep time: the tick count's forward steps since it began (one
    // thread only, the code's: kept by NowMs).
    mutable double lockMs_ = 0;
    mutable uint32_t lockTicks_ = 0;
    std::optional<double> heldModuleMs_;
    FaultSource faults_;
};

} // namespace modsim
