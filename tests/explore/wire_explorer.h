// The wire model explored exhaustively at a small scope: a few requests to
// two or three modules on one port, run through the real scheduler
// (ScanBegin/ScanStep/ScanRelease), the real blocking transaction
// (TransactCom) and the port's reply reader on the test clock, against
// modules that answer in every way the model allows (tests/explore/
// wire_peer.h). Every schedule starts afresh and follows its own choices;
// each ends checked:
//
// - no value or reply is another send's line than its own request's;
// - each request ends within the bound docs/serial.md gives it;
// - a request's command leaves once nothing can be owed by the model: the
//   longest reply time, the longest line at the port's rate and a reply's
//   time after the last send before it (and a reply's time after a stray
//   byte, a retry's time after the device came back);
// - a request whose module answered each of its sends on time, with no
//   other byte on the line meanwhile, delivers.
#pragma once

#include "bus/com_port.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "tests/explore/choices.h"
#include "tests/explore/wire_peer.h"
#include "vnxhost/host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace explore {

// One step of a schedule: a scheduled read of a channel, a blocking query
// ("$AAM" or "$AA2") as a module's start sends it, or a new experiment.
struct Op {
    enum class Kind { Read, Query, NewExperiment };
    Kind kind = Kind::Read;
    int address = 1;
    int which = 0; // Read: the channel; Query: 0 "$AAM", 1 "$AA2"

    std::string command() const {
        char text[8];
        if (kind == Kind::Read)
            std::snprintf(text, sizeof text, "#%02X%X", address, which);
        else
            std::snprintf(text, sizeof text, "$%02X%c", address, which ? '2' : 'M');
        return text;
    }
};
inline Op Read(int address, int channel) {
    return {Op::Kind::Read, address, channel};
}
inline Op Query(int address, int which) {
    return {Op::Kind::Query, address, which};
}
inline Op NewExperiment() {
    return {Op::Kind::NewExperiment, 0, 0};
}

struct Scenario {
    std::string name{};
    std::vector<int> modules{};       // answer, and are asked their queries at the start
    std::vector<int> unheard{};       // answer, but are not asked at the start
    std::vector<int> absentAtFirst{}; // answer from a choice point on
    std::vector<int> dead{};          // asked at the start, then never answer
    int warmReads = 0; // reads of each module at the start, so its usual time is known
    std::vector<Op> ops{};
    PeerSetup peer{};
    int busyTimeOut = 300;
};

struct Violation {
    std::string kind;
    std::string what;
};

// How the driver is stepped: the scheduler at each line, choice point and
// time-out boundary the peer knows, else at least every `quantum` ms.
struct Stepping {
    DWORD quantum = 25;
};

class Explorer {
  public:
    static constexpr DWORD kStart = 100000;
    static constexpr int kCom = 1;

    Explorer() : peer_(choices_) {}

    // One schedule, from a fresh start, following `choices_`.
    std::vector<Violation> run(const Scenario& sc, const Stepping& stepping) {
        violations_.clear();
        stepping_ = stepping;
        begin(sc);
        if (OpenCom(kCom, "explore") && ScanInit()) {
            setUp(sc);
            for (size_t i = 0; i < sc.ops.size() && violations_.empty(); ++i) {
                peer_.setOp(static_cast<int>(i));
                if (sc.ops[i].kind == Op::Kind::Read)
                    read(sc, static_cast<int>(i));
                else if (sc.ops[i].kind == Op::Kind::Query)
                    query(sc, static_cast<int>(i));
                else
                    newExperiment(sc, static_cast<int>(i));
            }
        } else {
            violations_.push_back({"set-up", "the port did not open"});
        }
        end();
        return violations_;
    }

    Choices& choices() { return choices_; }

  private:
    void begin(const Scenario& sc) {
        static bool bound = false;
        if (!bound) {
            vnxhost::Reset();
            HostLookup(vnxhost::MainWindow());
            bound = true;
        }
        Brand = BRAND_QARL;
        LowestModuleAddress = 1;
        BusyTimeOut = sc.busyTimeOut;
        ReOpenComOnError = FALSE;
        FlowControl = 0;
        plat::clock::UseTestClock(kStart, 1);
        ForgetOwedLines();
        PeerSetup setup = sc.peer;
        peer_.reset(setup, kStart);
        for (int a : sc.modules)
            peer_.addModule(a, Presence::Answers);
        for (int a : sc.unheard)
            peer_.addModule(a, Presence::Answers);
        for (int a : sc.dead)
            peer_.addModule(a, Presence::Dead);
        for (int a : sc.absentAtFirst)
            peer_.addModule(a, Presence::AbsentAtFirst);
        plat::SetMemoryLine("COM1", &peer_);
        plat::SetSerialPump([this] { peer_.pump(); });
        NumComPorts = 0;
        ComPortConfig config{kCom, 3, 8, 1, 0, 1, {}};
        PutPortConfig(&config);
        values_.clear();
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
        values_.resize(64);
        for (const Op& op : sc.ops)
            if (op.kind == Op::Kind::Read)
                handleOf(op);
        std::vector<int> asked = sc.modules;
        asked.insert(asked.end(), sc.dead.begin(), sc.dead.end());
        for (int a : asked)
            for (int which : {1, 0}) {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%s", Query(a, which).command().c_str());
                TransactCom(kCom, buffer, sizeof buffer, FALSE, 0);
            }
        for (int a : asked)
            for (int r = 0; r < sc.warmReads; ++r) {
                const int h = handleOf(Read(a, 7));
                ScanBegin(h, &record_);
                stepUntilEnd(plat::clock::Now(), "warm-up");
                ScanRelease(kCom);
            }
        peer_.killDead();
        peer_.setQuiet(false);
    }

    int handleOf(const Op& op) {
        const std::string c = op.command();
        if (auto it = handles_.find(c); it != handles_.end())
            return it->second;
        const int h = ScanAddReadAi(kCom, op.address, op.which,
                                    &values_[static_cast<size_t>(ScanRequestCount())], FALSE);
        handles_[c] = h;
        return h;
    }

    ScanState stepUntilEnd(DWORD began, const std::string& what) {
        ScanState s = ScanStep(kCom);
        int timeOuts = 0;
        while (s == SS_BUSY) {
            if (plat::clock::Now() - began > kHangMs) {
                violations_.push_back({"hang", what + " still busy after 120 s"});
                break;
            }
            const DWORD now = plat::clock::Now();
            const DWORD wake = peer_.nextWake(now, stepping_.quantum);
            plat::clock::Advance(wake - now);
            s = ScanStep(kCom);
            if (ScanTimeOuts(kCom) != timeOuts || s != SS_BUSY) {
                timeOuts = ScanTimeOuts(kCom);
                peer_.event();
            }
        }
        return s;
    }

    // ---- the steps ----

    void read(const Scenario& sc, int index) {
        const Op& op = sc.ops[static_cast<size_t>(index)];
        float& value = values_[static_cast<size_t>(handleOf(op))];
        value = NAN;
        const DWORD began = plat::clock::Now();
        choices_.note(peer_.at(began) + "  step " + std::to_string(index) + ": read " +
                      op.command() + " begins");
        if (ScanBegin(handleOf(op), &record_) != 1) {
            violations_.push_back({"lane busy", op.command() + " could not begin"});
            return;
        }
        const ScanState s = stepUntilEnd(began, op.command());
        const DWORD ended = plat::clock::Now();
        char text[96];
        std::snprintf(text, sizeof text, "  step %d: read %s ends %s", index, op.command().c_str(),
                      s == SS_READY ? "with " : ScanErrorText(kCom));
        std::string what = peer_.at(ended) + text;
        if (s == SS_READY)
            what += std::to_string(value);
        choices_.note(what);
        ScanRelease(kCom);
        peer_.event();
        if (s == SS_READY)
            judgeValue(op, index, value);
        judgeTimes(op, index, began, ended, s == SS_READY, readBoundMs(sc));
    }

    // The experiment stops and another starts on the same port: what the
    // last one's sends may still bring is still owed.
    void newExperiment(const Scenario& sc, int index) {
        choices_.note(peer_.at(plat::clock::Now()) + "  step " + std::to_string(index) +
                      ": a new experiment");
        ScanExit();
        ScanInit();
        handles_.clear();
        for (const Op& op : sc.ops)
            if (op.kind == Op::Kind::Read)
                handleOf(op);
        peer_.event();
    }

    void query(const Scenario& sc, int index) {
        const Op& op = sc.ops[static_cast<size_t>(index)];
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s", op.command().c_str());
        const DWORD began = plat::clock::Now();
        choices_.note(peer_.at(began) + "  step " + std::to_string(index) + ": blocking " +
                      op.command() + " begins");
        const ComResult r = TransactCom(kCom, buffer, sizeof buffer, FALSE, 0);
        const DWORD ended = plat::clock::Now();
        peer_.event();
        choices_.note(
            peer_.at(ended) + "  step " + std::to_string(index) + ": blocking " + op.command() +
            " ends " +
            (r == COMRES_OK ? "with " + std::string(buffer) : "result " + std::to_string(r)));
        if (r == COMRES_OK)
            judgeReply(op, index, buffer);
        judgeTimes(op, index, began, ended, r == COMRES_OK, queryBoundMs());
    }

    // ---- the oracle ----

    // A read's line that carries `value`.
    static bool brings(const SendRecord& s, float value) {
        return !s.line.empty() && s.line[0] == '>' &&
               static_cast<float>(std::strtod(s.line.c_str() + 1, nullptr)) == value;
    }

    // The send whose line was taken (by its value, else by its text); -1:
    // no module sent it.
    int senderOf(float value, const std::string& line) const {
        const auto& sends = peer_.sends();
        for (size_t i = 0; i < sends.size(); ++i)
            if (line.empty() ? brings(sends[i], value) : sends[i].line == line)
                return static_cast<int>(i);
        return -1;
    }

    // What was taken instead: another command's line, or an earlier
    // request's of the same command; and whose it was, for the trace.
    void wrong(const char* what, const Op& op, int index, const std::string& taken, int sender) {
        std::string kind = "a line no module sent", owner = kind;
        if (sender >= 0) {
            const SendRecord& s = peer_.sends()[static_cast<size_t>(sender)];
            kind = s.text == op.command() ? "an earlier request's line" : "another command's line";
            owner = "the line of send " + std::to_string(sender) + " (" + s.text + " at " +
                    peer_.at(s.at) + ", step " + std::to_string(s.op) + ")";
        }
        violations_.push_back(
            {std::string(what) + " (" + kind + ")",
             op.command() + " (step " + std::to_string(index) + ") took " + taken + ", " + owner});
    }

    void judgeValue(const Op& op, int index, float value) {
        for (const SendRecord& s : peer_.sends())
            if (s.op == index && s.text == op.command() && brings(s, value))
                return;
        wrong("wrong value", op, index, std::to_string(value), senderOf(value, ""));
    }

    void judgeReply(const Op& op, int index, const std::string& reply) {
        for (const SendRecord& s : peer_.sends())
            if (s.op == index && s.text == op.command() && s.line == reply)
                return;
        wrong("wrong reply", op, index, reply, senderOf(0, reply));
    }

    // The longest a scheduled read may take (docs/serial.md): it is sent at
    // most three times (a time-out and a wrong reply each asked again once),
    // each send waiting at most the longest settling (three longest waits)
    // to leave and the longest wait for its line; a device away costs at
    // most the busy time-out and a reply's time more, each time.
    DWORD readBoundMs(const Scenario& sc) const {
        const DWORD wait = LongestWaitMs(kCom);
        return 3 * (4 * wait + CommandGapMs()) +
               static_cast<DWORD>(sc.peer.aways) *
                   (static_cast<DWORD>(sc.busyTimeOut) + ReplySettleMs(kCom) + kPortRetryMs) +
               kSlackMs + stepping_.quantum;
    }
    // A blocking command: settling (three longest waits), its line (the
    // longest wait), and once more after a device that came back within a
    // second.
    DWORD queryBoundMs() const {
        return 2 * (4 * LongestWaitMs(kCom) + AwayWaitMs(kCom, LongestWaitMs(kCom))) + kSlackMs;
    }

    void judgeTimes(const Op& op, int index, DWORD began, DWORD ended, bool delivered,
                    DWORD bound) {
        const std::string name = op.command() + " (step " + std::to_string(index) + ")";
        if (ended - began > bound)
            violations_.push_back(
                {"request past its bound", name + " took " + std::to_string(ended - began) +
                                               " ms, bound " + std::to_string(bound)});
        const auto& sends = peer_.sends();
        // When its command left, and the last send before it began.
        DWORD firstSend = 0, lastBefore = 0;
        bool sent = false, onTime = true;
        for (const SendRecord& s : sends) {
            if (s.at <= began)
                lastBefore = std::max(lastBefore, s.at);
            if (s.op == index && s.text == op.command()) {
                if (!sent)
                    firstSend = s.at;
                sent = true;
                onTime = onTime && s.fate == Fate::OnTime && !s.line.empty();
            }
        }
        const DWORD left = sent ? firstSend : ended;
        DWORD lastStray = 0;
        bool foreign = false;
        for (const Arrival& a : peer_.arrivals()) {
            if (a.module == 0 && a.at <= left)
                lastStray = a.at;
            const bool own = a.send >= 0 && sends[static_cast<size_t>(a.send)].op == index &&
                             sends[static_cast<size_t>(a.send)].text == op.command();
            foreign = foreign || (a.at >= began && a.at <= ended && !own);
        }
        const bool away = peer_.awayBetween(began, ended);
        // The model's bound: nothing can be owed once the longest reply
        // time, the longest line at the port's rate and a reply's time have
        // passed since the last send.
        const DWORD settle = ReplySettleMs(kCom);
        const DWORD longestLine = static_cast<DWORD>(ReplyReader::kMaxLine) * 10000 / 9600;
        DWORD free =
            std::max(began, lastBefore + ReplyReader::kLongestReplyMs + longestLine + settle);
        if (lastStray)
            free = std::max(free, lastStray + settle);
        if (peer_.lastBack())
            free = std::max(free, peer_.lastBack() + kPortRetryMs);
        free += stepping_.quantum + CommandGapMs() + kSlackMs;
        if (!peer_.away() && left > free && (sent || !delivered))
            violations_.push_back(
                {"port held past the model's bound (" +
                     std::string(peer_.lastBack()         ? "after the device was away"
                                 : lastStray > lastBefore ? "after a stray byte"
                                                          : "after modules' lines") +
                     ")",
                 name +
                     (sent ? " left at " + peer_.at(firstSend)
                           : " never left, ended at " + peer_.at(ended)) +
                     "; the last send before it at " + peer_.at(lastBefore) +
                     ", so nothing was owed after " + peer_.at(free)});
        if (sent && onTime && !delivered && !foreign && !away)
            violations_.push_back({"on-time module not read",
                                   name + " failed though each of its sends was answered on "
                                          "time and nothing else came"});
    }

    static constexpr DWORD kHangMs = 120000;
    static constexpr DWORD kSlackMs = 20;

    Choices choices_;
    WirePeer peer_;
    Stepping stepping_;
    std::vector<Violation> violations_;
    std::vector<float> values_;
    std::map<std::string, int> handles_;
    ModuleRecord record_{};
};

// What exploring a scenario found.
struct Findings {
    long schedules = 0;
    bool complete = true; // the whole tree was run
    bool diverged = false;
    double seconds = 0;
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
    char head[200];
    std::snprintf(head, sizeof head, "%s: %ld schedules%s in %.1f s, %zu kinds of violation\n",
                  sc.name.c_str(), found.schedules, found.complete ? "" : " (cut short)",
                  found.seconds, found.kinds.size());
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
