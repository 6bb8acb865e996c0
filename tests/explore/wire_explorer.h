// The wire model explored exhaustively at a small scope: a few requests to
// two or three modules on one port, run through the real scheduler
// (ScanBegin/ScanStep/ScanRelease), the real blocking transaction
// (TransactCom) and the port's reply reader on the test clock, against
// modules that answer in every way the model allows (tests/explore/
// wire_peer.h). Every schedule starts afresh and follows its own choices;
// each request is judged as it ends, each turn passed resting as it passes
// (tests/explore/oracle.h).
#pragma once

#include "bus/com_port.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "tests/explore/bounds.h"
#include "tests/explore/choices.h"
#include "tests/explore/oracle.h"
#include "tests/explore/scenario.h"
#include "tests/explore/wire_peer.h"
#include "vnxhost/host.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace explore {

// How the driver is stepped: the scheduler at each line, choice point and
// time-out boundary the peer knows, else at least every `quantum` ms.
struct Stepping {
    DWORD quantum = 25;
};

class Explorer {
  public:
    static constexpr DWORD kStart = 100000;
    static constexpr int kCom = 1;

    Explorer() : peer_(choices_), oracle_(peer_) {}

    // One schedule, from a fresh start, following `choices_`.
    std::vector<Violation> run(const Scenario& sc, const Stepping& stepping) {
        violations_.clear();
        begin(sc, stepping);
        if (violations_.empty() && OpenCom(kCom, "explore") && ScanInit()) {
            setUp(sc);
            // A schedule runs to its end: a violation may hide others behind it.
            for (size_t i = 0; i < sc.ops.size(); ++i) {
                const int index = static_cast<int>(i);
                peer_.setOp(index);
                switch (sc.ops[i].kind) {
                case Op::Kind::Read:
                case Op::Kind::ReadAll:
                case Op::Kind::ReadDigital:
                    read(sc, index);
                    break;
                case Op::Kind::Query:
                    query(sc, index);
                    break;
                case Op::Kind::NewExperiment:
                    newExperiment(sc, index);
                    break;
                case Op::Kind::Idle:
                    idle(sc, index);
                    break;
                }
            }
            oracle_.finish(violations_);
        } else if (violations_.empty()) {
            violations_.push_back({"set-up", "the port did not open"});
        }
        end();
        return violations_;
    }

    Choices& choices() { return choices_; }
    // Of the schedule that ran: the most sends whose lines might still come.
    int mostOwed() const { return peer_.mostOwed(); }
    // Of the schedule that ran: the longest a module back after a silence
    // went unread.
    DWORD worstReturnMs() const { return oracle_.worstReturnMs(); }

  private:
    // The port's Baud_Rate index of a rate.
    static int baudIndex(int baud) {
        constexpr std::array<int, 7> kRates{1200, 2400, 4800, 9600, 19200, 38400, 115200};
        for (size_t i = 0; i < kRates.size(); ++i)
            if (kRates[i] == baud)
                return static_cast<int>(i);
        return -1;
    }

    void begin(const Scenario& sc, const Stepping& stepping) {
        static bool bound = false;
        if (!bound) {
            vnxhost::Reset();
            HostLookup(vnxhost::MainWindow());
            bound = true;
        }
        Brand = BRAND_QARL;
        LowestModuleAddress = 1;
        BusyTimeOut = sc.busyTimeOut;
        ReOpenComOnError = sc.reopen ? TRUE : FALSE;
        FlowControl = 0;
        bounds_ = BoundsAt(sc.baud, sc.busyTimeOut);
        // Steps closer than a reply's time, so that a line in progress is
        // seen as one at every rate.
        quantum_ = std::min(stepping.quantum, bounds_.settleMs() / 2);
        plat::clock::UseTestClock(kStart, 1);
        ForgetOwedLines();
        peer_.reset(sc.peer, bounds_, kStart);
        const auto add = [&](const std::vector<int>& addresses, Presence presence) {
            for (int a : addresses) {
                ModulePlay play{.address = a};
                for (const ModulePlay& p : sc.plays)
                    if (p.address == a)
                        play = p;
                play.presence = presence;
                peer_.addModule(play);
            }
        };
        add(sc.modules, Presence::Answers);
        add(sc.unheard, Presence::Answers);
        add(sc.dead, Presence::Dead);
        add(sc.absentAtFirst, Presence::AbsentAtFirst);
        plat::SetMemoryLine("COM1", &peer_);
        plat::SetSerialPump([this] { peer_.pump(); });
        NumComPorts = 0;
        const int index = baudIndex(sc.baud);
        ComPortConfig config{kCom, index, 8, 1, 0, 1, {}};
        PutPortConfig(&config);
        if (index < 0 || BaudRateOf(index) != static_cast<DWORD>(sc.baud))
            violations_.push_back({"set-up", "no port rate " + std::to_string(sc.baud)});
        oracle_.reset(sc, bounds_, quantum_, CommandGapMs());
        handles_.clear();
    }

    void end() {
        CloseCom(kCom);
        ScanExit();
        plat::SetSerialPump(nullptr);
        plat::SetMemoryLine("COM1", nullptr);
        plat::clock::UseRealClock();
    }

    // The start: each module's configuration and name query, answered on
    // time, and its warm-up reads.
    void setUp(const Scenario& sc) {
        registerReads(sc);
        std::vector<int> asked = sc.modules;
        asked.insert(asked.end(), sc.dead.begin(), sc.dead.end());
        for (int a : asked)
            for (int which : {1, 0}) {
                char buffer[Bounds::kQueryLimit];
                std::snprintf(buffer, sizeof buffer, "%s", Query(a, which).command().c_str());
                TransactCom(kCom, buffer, sizeof buffer, FALSE, 0);
            }
        for (int a : asked)
            for (int r = 0; r < sc.warmReads; ++r) {
                ScanBegin(handleOf(Read(a, 7)), &record_);
                stepUntilEnd(plat::clock::Now(), "warm-up");
                ScanRelease(kCom);
            }
        peer_.killDead();
        peer_.setQuiet(false);
    }

    // Every read of the scenario and the warm-up's, registered as the
    // module frame registers them; each its own value.
    void registerReads(const Scenario& sc) {
        handles_.clear();
        for (const Op& op : sc.ops)
            if (op.scheduled())
                handleOf(op);
    }

    int handleOf(const Op& op) {
        const std::string c = op.command();
        if (auto it = handles_.find(c); it != handles_.end())
            return it->second;
        const auto at = static_cast<size_t>(ScanRequestCount());
        if (at >= values_.size())
            return -1;
        int h = -1;
        if (op.kind == Op::Kind::ReadDigital)
            h = ScanAddReadDi16(kCom, op.address, &words_[at], FALSE);
        else
            h = ScanAddReadAi(kCom, op.address, op.kind == Op::Kind::ReadAll ? -1 : op.which,
                              &values_[at], FALSE);
        handles_[c] = h;
        return h;
    }

    // What the read's request delivered: the number its line carries.
    double valueOf(const Op& op) {
        const auto h = static_cast<size_t>(handleOf(op));
        return op.kind == Op::Kind::ReadDigital ? words_[h] : values_[h];
    }

    // Steps the port's request to its end; `timeOuts`, when given, gets
    // the tick of each step that ended an attempt at its time-out.
    ScanState stepUntilEnd(DWORD began, const std::string& what,
                           std::vector<DWORD>* timeOuts = nullptr) {
        ScanState s = ScanStep(kCom);
        int counted = 0;
        while (s == SS_BUSY) {
            if (plat::clock::Now() - began > kHangMs) {
                violations_.push_back({"hang", what + " still busy after 120 s"});
                break;
            }
            const DWORD now = plat::clock::Now();
            const DWORD wake = peer_.nextWake(now, quantum_);
            plat::clock::Advance(wake - now);
            s = ScanStep(kCom);
            if (ScanTimeOuts(kCom) > counted && timeOuts)
                timeOuts->push_back(wake);
            if (ScanTimeOuts(kCom) != counted || s != SS_BUSY) {
                counted = ScanTimeOuts(kCom);
                peer_.event();
            }
        }
        return s;
    }

    // ---- the steps ----

    // The module's turn: 1 when its request began, SCAN_RESTING when the
    // module rests and the turn passes. (The scheduler of b72a2d7 left the
    // rest to the module frame, which asked ScanResting before ScanBegin.)
    int beginTurn(int handle) { return ScanBegin(handle, &record_); }

    void read(const Scenario& sc, int index) {
        Request r{.index = index, .op = sc.ops[static_cast<size_t>(index)]};
        const int h = handleOf(r.op);
        values_[static_cast<size_t>(h)] = NAN;
        words_[static_cast<size_t>(h)] = 0xFFFF;
        r.began = plat::clock::Now();
        const std::string step = "  step " + std::to_string(index) + ": read " + r.op.command();
        const int turn = beginTurn(h);
        if (turn == SCAN_RESTING) {
            choices_.note(peer_.at(r.began) + step + " passes: the module rests");
            r.ended = r.began;
            r.end = Request::End::Skipped;
            oracle_.skipped(r, violations_);
            return;
        }
        choices_.note(peer_.at(r.began) + step + " begins");
        if (turn != 1) {
            violations_.push_back({"lane busy", r.op.command() + " could not begin"});
            return;
        }
        const ScanState s = stepUntilEnd(r.began, r.op.command(), &r.timeOuts);
        r.ended = plat::clock::Now();
        r.end = s == SS_READY ? Request::End::Delivered : Request::End::Failed;
        r.value = s == SS_READY ? valueOf(r.op) : 0;
        choices_.note(
            peer_.at(r.ended) + step + " ends " +
            (s == SS_READY ? "with " + std::to_string(r.value) : std::string(ScanErrorText(kCom))));
        ScanRelease(kCom);
        peer_.event();
        oracle_.ended(r, violations_);
    }

    // The experiment stops and another starts on the same port: what the
    // last one's sends may still bring is still owed.
    void newExperiment(const Scenario& sc, int index) {
        choices_.note(peer_.at(plat::clock::Now()) + "  step " + std::to_string(index) +
                      ": a new experiment");
        ScanExit();
        ScanInit();
        registerReads(sc);
        oracle_.newExperiment();
        peer_.event();
    }

    // Time passes until the next pass: the driver is not stepped, the
    // modules' lines come meanwhile.
    void idle(const Scenario& sc, int index) {
        const DWORD ms = static_cast<DWORD>(sc.ops[static_cast<size_t>(index)].which);
        const DWORD until = plat::clock::Now() + ms;
        choices_.note(peer_.at(plat::clock::Now()) + "  step " + std::to_string(index) + ": " +
                      std::to_string(ms) + " ms until the next pass");
        for (DWORD now = plat::clock::Now(); now < until; now = plat::clock::Now()) {
            plat::clock::Advance(std::min(peer_.nextWake(now, quantum_), until) - now);
            peer_.pump();
        }
        peer_.event();
    }

    void query(const Scenario& sc, int index) {
        Request r{.index = index, .op = sc.ops[static_cast<size_t>(index)]};
        char buffer[Bounds::kQueryLimit];
        std::snprintf(buffer, sizeof buffer, "%s", r.op.command().c_str());
        r.began = plat::clock::Now();
        const std::string step = "  step " + std::to_string(index) + ": blocking " + r.op.command();
        choices_.note(peer_.at(r.began) + step + " begins");
        const ComResult result = TransactCom(kCom, buffer, sizeof buffer, FALSE, 0);
        r.ended = plat::clock::Now();
        r.end = result == COMRES_OK ? Request::End::Delivered : Request::End::Failed;
        r.reply = result == COMRES_OK ? buffer : "";
        peer_.event();
        choices_.note(
            peer_.at(r.ended) + step + " ends " +
            (result == COMRES_OK ? "with " + r.reply : "result " + std::to_string(result)));
        oracle_.ended(r, violations_);
    }

    static constexpr DWORD kHangMs = 120000;

    Choices choices_;
    WirePeer peer_;
    Oracle oracle_;
    Bounds bounds_;
    DWORD quantum_ = 25;
    std::vector<Violation> violations_;
    std::array<float, 64> values_{};
    std::array<WORD, 64> words_{};
    std::map<std::string, int> handles_;
    ModuleRecord record_{};
};

// What exploring a scenario found.
struct Findings {
    long schedules = 0;
    bool complete = true; // the whole tree was run
    bool diverged = false;
    double seconds = 0;
    int mostOwed = 0;      // the most sends owed at once, over every schedule
    DWORD worstReturn = 0; // the longest a module back went unread
    struct Kind {
        long schedules = 0;
        std::vector<int> firstPath;
        std::string firstWhat;
    };
    std::map<std::string, Kind> kinds;
};

inline Findings Explore(Explorer& explorer, const Scenario& sc, const Stepping& stepping,
                        long mostSchedules) {
    Findings found;
    const auto started = std::chrono::steady_clock::now();
    std::vector<int> prefix;
    Choices& choices = explorer.choices();
    for (;;) {
        choices.start(prefix, false);
        const std::vector<Violation> v = explorer.run(sc, stepping);
        ++found.schedules;
        found.mostOwed = std::max(found.mostOwed, explorer.mostOwed());
        found.worstReturn = std::max(found.worstReturn, explorer.worstReturnMs());
        found.diverged = found.diverged || choices.diverged();
        std::map<std::string, bool> seen;
        for (const Violation& one : v) {
            if (seen[one.kind])
                continue;
            seen[one.kind] = true;
            Findings::Kind& k = found.kinds[one.kind];
            if (k.schedules++ == 0) {
                k.firstPath = choices.path();
                k.firstWhat = one.what;
            }
        }
        if (!choices.next(prefix))
            break;
        if (found.schedules >= mostSchedules) {
            found.complete = false;
            break;
        }
    }
    found.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return found;
}

// The readable trace of one schedule: its events and choices.
inline std::vector<std::string> Trace(Explorer& explorer, const Scenario& sc,
                                      const Stepping& stepping, const std::vector<int>& path) {
    explorer.choices().start(path, true);
    const std::vector<Violation> v = explorer.run(sc, stepping);
    std::vector<std::string> lines = explorer.choices().trace();
    for (const Violation& one : v)
        lines.push_back("  => " + one.kind + ": " + one.what);
    return lines;
}

inline std::string Report(Explorer& explorer, const Scenario& sc, const Stepping& stepping,
                          const Findings& found, int traces) {
    char head[240];
    char back[48] = "";
    if (found.worstReturn > 0)
        std::snprintf(back, sizeof back, ", a module back read within %lu ms",
                      static_cast<unsigned long>(found.worstReturn));
    std::snprintf(
        head, sizeof head,
        "%s: %ld schedules%s in %.1f s, at most %d sends owed%s, %zu kinds of violation\n",
        sc.name.c_str(), found.schedules, found.complete ? "" : " (cut short)", found.seconds,
        found.mostOwed, back, found.kinds.size());
    std::string text = head;
    int traced = 0;
    for (const auto& [kind, k] : found.kinds) {
        text += "  " + kind + ": " + std::to_string(k.schedules) +
                " schedules; first: " + k.firstWhat + "\n    replay: --only \"" + sc.name +
                "\" --path " + PathText(k.firstPath) + "\n";
        if (traced++ < traces)
            for (const std::string& line : Trace(explorer, sc, stepping, k.firstPath))
                text += "    " + line + "\n";
    }
    return text;
}

} // namespace explore
