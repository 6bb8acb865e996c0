// The modules of one port as the wire model allows them to answer
// (docs/serial.md, "Replies on a polled bus"), played on an in-memory line
// in step with the test clock. Each module answers its own commands in
// order, one line each at most, each line beginning within the longest reply
// time of its send; lines of different modules keep no order. A line's bytes
// come one by one at the port's character pace, and lines take the wire one
// after the other (or over each other, a choice). What becomes of each line,
// and when a late one comes, is a choice of the explorer:
//
// - at each send, the fate of its line: on time (the command on the wire and
//   a turnaround), late, lost, cut off (no CR), too long, garbled, or a
//   refusal "?AA";
// - at each choice point (after a send, a line, a step of the driver that
//   changed something, or a send's longest wait running out), whether each
//   pending late line comes now, a stray byte comes, the device goes away
//   (for less or more than a second), a module absent so far starts to
//   answer; a late line that is still pending at its last moment comes then;
// - where the scenario asks, a late line may begin just before or just after
//   its send's busy time-out;
// - lines due at the same moment come in either order, or over each other
//   (both spoilt).
//
// Some modules answer every command a fixed time late, or fall silent at one
// of the explorer's steps; such a module answers again from a later step
// on, the first of its commands it answers being a choice. A module busy
// with a late line takes the commands it gets meanwhile and answers them
// after it; one that hears nothing meanwhile is a lost line. Every data line
// carries the number of its send, so that whose line a value was can be told.
#pragma once

#include "platform/serial.h"
#include "platform/ticks.h"
#include "tests/explore/bounds.h"
#include "tests/explore/choices.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace explore {

enum class Fate { OnTime, Late, Lost, Cut, TooLong, Garbled, Refused };

inline const char* FateName(Fate f) {
    switch (f) {
    case Fate::OnTime:
        return "on time";
    case Fate::Late:
        return "late";
    case Fate::Lost:
        return "lost";
    case Fate::Cut:
        return "cut off";
    case Fate::TooLong:
        return "too long";
    case Fate::Garbled:
        return "garbled";
    case Fate::Refused:
        return "refused";
    }
    return "?";
}

// What the explorer may do to the wire in one schedule.
struct PeerSetup {
    std::vector<Fate> fates{Fate::Late, Fate::Lost}; // besides on time
    int faults = 2;                                  // lines that are not on time
    int strays = 0;                                  // stray bytes
    int aways = 0;                                   // the device going away
    int overlaps = 0;                                // lines coming over each other
    bool waitEnds = true;     // a send's longest wait running out is a choice point
    bool nearTimeOut = false; // a late line may begin just before or after its time-out
    DWORD awayShortMs = 400;
    DWORD awayLongMs = 1500;
};

enum class Presence { Answers, AbsentAtFirst, Dead };

// A module silent from one of the explorer's steps on, answering again at a
// moment chosen from another step on.
struct Silence {
    int from = -1;
    int backFrom = -1;
};
// How one module plays, beyond the choices: every line this late (0: as
// chosen), and its silences.
struct ModulePlay {
    int address = 1;
    Presence presence = Presence::Answers;
    DWORD lateMs = 0;
    std::vector<Silence> silences{};
};

// A command that left, and what became of its line.
struct SendRecord {
    std::string text;
    DWORD at = 0;
    int module = 0;
    int op = -1; // the explorer's step it was sent in
    Fate fate = Fate::OnTime;
    std::string line;     // the whole line it brought to the driver; empty: none
    bool comeNow = false; // a late line chosen to come
    int arrival = -1;     // its bytes on the wire (arrivals()), -1: none yet
};

// Bytes that came: a module's line (its send), or a stray byte. A spoilt
// arrival spoils what comes after it within `spoilsMs` too: a stray or a
// cut line leaves the reader in a line until the longest wait, a spoilt
// line drops what comes within a reply's time.
struct Arrival {
    DWORD at;       // its first byte
    DWORD end;      // its last byte
    int module = 0; // 0: a stray byte
    int send = -1;  // -1: none
    bool spoilt = false;
    bool refusal = false;
    DWORD spoilsMs = 0;
    bool ended = true;  // its CR came: the reader ends its line there
    bool begun = false; // its first byte came to the port
};

class WirePeer : public plat::MemoryLine {
  public:
    static constexpr DWORD kTurnaroundMs = 10; // an on-time line begins this long after its command

    explicit WirePeer(Choices& choices) : choices_(choices) {}

    void reset(const PeerSetup& setup, const Bounds& bounds, DWORD start) {
        setup_ = setup;
        bounds_ = bounds;
        start_ = start;
        faults_ = setup.faults;
        strays_ = setup.strays;
        aways_ = setup.aways;
        overlaps_ = setup.overlaps;
        modules_.clear();
        sends_.clear();
        arrivals_.clear();
        waitEnds_.clear();
        near_.clear();
        inbox_.clear();
        wire_.clear();
        stream_.clear();
        wireFree_ = 0;
        away_ = false;
        deviceBackAt_ = 0;
        lastBack_ = 0;
        spells_.clear();
        events_ = offered_ = 0;
        mostOwed_ = 0;
        quiet_ = true;
        op_ = -1;
    }

    void addModule(const ModulePlay& play) {
        modules_.push_back(
            {play, play.presence != Presence::AbsentAtFirst, false, 0, {}, 0, 0, 0, 0});
    }
    // While quiet (the start), every line comes on time and nothing is chosen.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // The modules set up as dead answer nothing from now on.
    void killDead() {
        for (Module& m : modules_)
            if (m.play.presence == Presence::Dead)
                m.up = false;
    }
    void setOp(int op) {
        op_ = op;
        for (Module& m : modules_)
            for (size_t i = 0; i < m.play.silences.size(); ++i) {
                if (op == m.play.silences[i].from) {
                    m.silent = true;
                    m.silence = i;
                }
                if (op == m.play.silences[i].backFrom)
                    m.mayBackAt = plat::clock::Now();
            }
    }
    // When the module, silent so far, answered again; 0: not (yet).
    DWORD backAt(int address) const {
        const Module* m = moduleAt(address);
        return m ? m->backAt : 0;
    }
    // The driver did something that may matter to a line's time.
    void event() { ++events_; }

    const std::vector<SendRecord>& sends() const { return sends_; }
    const std::vector<Arrival>& arrivals() const { return arrivals_; }
    // The device was away at some time from `from` to `to`.
    bool awayBetween(DWORD from, DWORD to) const {
        for (const auto& [gone, back] : spells_)
            if (gone <= to && back >= from)
                return true;
        return false;
    }
    DWORD lastBack() const { return lastBack_; }
    // The device's spells away: from, back at (as planned when it went).
    const std::vector<std::pair<DWORD, DWORD>>& spells() const { return spells_; }
    // The most sends whose lines might still come, at any send of the schedule.
    int mostOwed() const { return mostOwed_; }

    // Sends whose line may still come at `now`, as far as the wire tells:
    // sent within the longest wait, and no line of their module come since.
    int owedAt(DWORD now) const {
        int owed = 0;
        for (size_t j = 0; j < sends_.size(); ++j) {
            const SendRecord& s = sends_[j];
            bool proven = now - s.at >= bounds_.longestWaitMs();
            for (const Arrival& a : arrivals_)
                proven = proven ||
                         (a.module == s.module && a.send >= static_cast<int>(j) && a.at <= now);
            owed += proven ? 0 : 1;
        }
        return owed;
    }
    bool away() const { return away_; }

    // The send's line came whole, within the model, nothing over it or
    // spoiling it: the driver can read it.
    bool clean(int send) const {
        const SendRecord& s = sends_[static_cast<size_t>(send)];
        return (s.fate == Fate::OnTime || s.fate == Fate::Late) && whole(send);
    }
    // The send's line, or its refusal, came whole with nothing over it or
    // spoiling it: the reader reads it as a line.
    bool whole(int send) const {
        const SendRecord& s = sends_[static_cast<size_t>(send)];
        if (s.arrival < 0 || s.line.empty())
            return false;
        const Arrival& mine = arrivals_[static_cast<size_t>(s.arrival)];
        return !mine.spoilt && !spoiltBetween(mine.at, mine.end, s.arrival, false);
    }
    // Bytes came from `from` to `to` that spoil a line (a stray byte, a
    // spoilt line), or spoil what comes then; or, with `refusals`, a refusal,
    // which is no reply either.
    bool spoiltBetween(DWORD from, DWORD to, int except = -1, bool refusals = true) const {
        for (size_t i = 0; i < arrivals_.size(); ++i) {
            const Arrival& a = arrivals_[i];
            if (static_cast<int>(i) != except && (a.spoilt || (refusals && a.refusal)) &&
                a.at <= to && a.end + a.spoilsMs >= from)
                return true;
        }
        return false;
    }
    // The module answers what it hears now.
    bool answering(int address) const {
        const Module* m = moduleAt(address);
        return m && m->up && !m->silent;
    }
    // The send's line began, its first byte come, within `ms` of its send
    // (no less than its line takes to begin at all), and its CR came: the
    // attempt ends with a line, right or wrong, not at its time-out.
    bool lineBy(int send, DWORD ms) const {
        const SendRecord& s = sends_[static_cast<size_t>(send)];
        if (s.arrival < 0)
            return false;
        const Arrival& a = arrivals_[static_cast<size_t>(s.arrival)];
        const DWORD least =
            ms > bounds_.earliestLineMs(s.text.size()) ? ms : bounds_.earliestLineMs(s.text.size());
        return a.ended && a.at + bounds_.wireMs(1) < s.at + least;
    }
    // Bytes came from `from` to `to`, whatever they were.
    bool arrivedBetween(DWORD from, DWORD to) const {
        for (const Arrival& a : arrivals_)
            if (a.at <= to && a.end >= from)
                return true;
        return false;
    }
    // Bytes of the module came from `from` to `to`.
    bool arrivedFrom(int module, DWORD from, DWORD to) const {
        for (const Arrival& a : arrivals_)
            if (a.module == module && a.end >= from && a.at <= to)
                return true;
        return false;
    }
    // When the send's line began; 0: it did not come.
    DWORD lineAt(int send) const {
        const int a = sends_[static_cast<size_t>(send)].arrival;
        return a < 0 ? 0 : arrivals_[static_cast<size_t>(a)].at;
    }
    DWORD lineEnd(int send) const {
        const int a = sends_[static_cast<size_t>(send)].arrival;
        return a < 0 ? 0 : arrivals_[static_cast<size_t>(a)].end;
    }

    // The latest tick to step to from `now`: at most `quantum` on, and no
    // later than the next line due or beginning, late line's last moment,
    // device back, longest wait running out or moment near a time-out.
    DWORD nextWake(DWORD now, DWORD quantum) const {
        DWORD wake = now + quantum;
        for (const Module& m : modules_)
            if (!m.jobs.empty())
                wake = std::min(wake, std::max(dueAt(m.jobs.front()), m.freeAt));
        for (const Byte& b : stream_)
            if (b.first)
                wake = std::min(wake, b.at);
        if (away_)
            wake = std::min(wake, deviceBackAt_);
        for (DWORD end : waitEnds_)
            wake = std::min(wake, end);
        for (const Near& n : near_)
            wake = std::min(wake, n.at);
        return std::max(wake, now + 1);
    }

    // The serial layer's pump: what is due comes.
    void pump() {
        const DWORD now = plat::clock::Now();
        checkBack(now);
        while (!waitEnds_.empty() && waitEnds_.front() <= now) {
            waitEnds_.erase(waitEnds_.begin());
            ++events_;
        }
        offerNear(now);
        if (!quiet_ && events_ != offered_) {
            offered_ = events_;
            offer(now);
        }
        deliverDue(now);
        while (!stream_.empty() && stream_.front().at <= now) {
            const Byte& b = stream_.front();
            if (b.arrival >= 0)
                arrivals_[static_cast<size_t>(b.arrival)].begun = true;
            wire_ += b.c;
            stream_.pop_front();
        }
    }

    bool Present() override {
        checkBack(plat::clock::Now());
        return !away_;
    }
    bool Written(const char* bytes, DWORD count) override {
        if (!quiet_ && goesAway(plat::clock::Now(), "as a line is written"))
            return false;
        inbox_.append(bytes, count);
        for (size_t cr; (cr = inbox_.find('\r')) != std::string::npos;) {
            const std::string command = inbox_.substr(0, cr);
            inbox_.erase(0, cr + 1);
            heard(command, plat::clock::Now());
        }
        return true;
    }
    DWORD Take(char* buffer, DWORD count) override {
        const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(wire_.size()));
        wire_.copy(buffer, n);
        wire_.erase(0, n);
        return n;
    }
    DWORD Waiting() override { return static_cast<DWORD>(wire_.size()); }

    std::string at(DWORD tick) const {
        char text[24];
        std::snprintf(text, sizeof text, "%+7ld ms", static_cast<long>(tick - start_));
        return text;
    }

    // The line a module answers a command with, carrying its send's number:
    // a channel's value ">+000NN.000"; all eight channels' values, the first
    // the number (57 characters); a digital read's "!NNNN00"; its name or
    // configuration. Modules of one port are of different models: their
    // names differ in length, so that what the reader learns of one
    // module's lines cannot pass for another's.
    static std::string LineFor(const std::string& command, int send) {
        char text[80];
        const std::string address = command.substr(1, 2);
        if (command[0] == '#' && command.size() == 3) {
            std::snprintf(text, sizeof text, ">+%02d.000", send % 100);
            std::string line = text;
            for (int channel = 1; channel < 8; ++channel) {
                std::snprintf(text, sizeof text, "+%02d.000", channel);
                line += text;
            }
            return line;
        }
        if (command[0] == '#')
            std::snprintf(text, sizeof text, ">+%05d.000", send);
        else if (command == "$" + address + "6")
            std::snprintf(text, sizeof text, "!%04X00", send);
        else if (command == "$" + address + "M")
            std::snprintf(text, sizeof text, "!%s5019%.*s", address.c_str(),
                          static_cast<int>(std::strtol(address.c_str(), nullptr, 16) % 3), "PP");
        else if (command == "$" + address + "2")
            std::snprintf(text, sizeof text, "!%s080600", address.c_str());
        else
            std::snprintf(text, sizeof text, "!%s", address.c_str());
        return text;
    }

  private:
    struct Module {
        ModulePlay play;
        bool up;              // answers what it hears
        bool silent;          // for a while
        size_t silence;       // which of its silences
        std::deque<int> jobs; // sends whose lines are still to come, in order
        DWORD freeAt;         // its last line is over
        DWORD backAt;         // it answered again after a silence
        DWORD mayBackAt;      // it may answer again from then on
        DWORD heardAt;        // it heard its last command
    };
    // A byte on its way, at its tick; `first`: a line begins with it.
    struct Byte {
        DWORD at;
        char c;
        int arrival;
        bool first;
    };
    // A moment near a send's busy time-out at which its late line may begin
    // (or, `wake`, only a step of the driver, for the time-out to end first).
    struct Near {
        DWORD at;
        int send;
        bool before;
        bool wake;
    };

    static DWORD lastMomentMs() { return Bounds::kLongestReplyMs - 1; }

    static int addressOf(const std::string& command) {
        return command.size() >= 3
                   ? static_cast<int>(std::strtol(command.substr(1, 2).c_str(), nullptr, 16))
                   : -1;
    }

    Module* moduleAt(int address) {
        for (Module& m : modules_)
            if (m.play.address == address)
                return &m;
        return nullptr;
    }
    const Module* moduleAt(int address) const {
        return const_cast<WirePeer*>(this)->moduleAt(address);
    }

    // When the send's line is due: its fixed lateness, the last moment of a
    // late line, or on time.
    DWORD dueAt(int index) const {
        const SendRecord& s = sends_[static_cast<size_t>(index)];
        if (s.fate != Fate::Late)
            return s.at + bounds_.commandMs(s.text.size()) + kTurnaroundMs;
        const Module* m = moduleAt(s.module);
        if (m && m->play.lateMs > 0)
            return s.at + m->play.lateMs;
        return s.comeNow ? 0 : s.at + lastMomentMs();
    }

    void heard(const std::string& command, DWORD now) {
        // A line that has begun as a command leaves is cut: what came of it
        // is dropped with the input, the rest is noise.
        for (Arrival& a : arrivals_)
            if (a.begun && now < a.end) {
                a.spoilt = true;
                a.spoilsMs = bounds_.settleMs();
                a.ended = false;
                if (a.send >= 0)
                    sends_[static_cast<size_t>(a.send)].line.clear();
            }
        if (command.rfind("~**", 0) == 0)
            return; // the keep-alive, which no module answers
        const int address = addressOf(command);
        SendRecord s;
        s.text = command;
        s.at = now;
        s.module = address;
        s.op = op_;
        const int index = static_cast<int>(sends_.size());
        ++events_;
        mostOwed_ = std::max(mostOwed_, owedAt(now) + 1);
        // Sends close together run out together: one choice point for them.
        const DWORD end = now + bounds_.longestWaitMs() + 2;
        if (setup_.waitEnds && !quiet_ && (waitEnds_.empty() || end - waitEnds_.back() > 50))
            waitEnds_.push_back(end);
        Module* m = moduleAt(address);
        choices_.note(at(now) + "  wrote " + command + "  (send " + std::to_string(index) + ")");
        if (m)
            answersAgain(*m, now);
        if (!m || !m->up || m->silent) {
            s.fate = Fate::Lost;
            sends_.push_back(s);
            return;
        }
        if (m->play.lateMs > 0 && !quiet_) {
            s.fate = Fate::Late;
        } else if (!quiet_ && faults_ > 0) {
            const int options = 1 + static_cast<int>(setup_.fates.size());
            const int c = choices_.choose(options, [&](int taken) {
                return "send " + std::to_string(index) + " " + command + ": line " +
                       FateName(taken == 0 ? Fate::OnTime
                                           : setup_.fates[static_cast<size_t>(taken - 1)]);
            });
            if (c > 0) {
                s.fate = setup_.fates[static_cast<size_t>(c - 1)];
                --faults_;
            }
        }
        sends_.push_back(s);
        if (s.fate == Fate::Lost)
            return;
        m->jobs.push_back(index);
        if (s.fate == Fate::Late && m->play.lateMs == 0 && setup_.nearTimeOut) {
            // Its first byte just before the time-out; or the time-out ends
            // first (a step of the driver) and the line begins right after.
            const DWORD timeOut = now + bounds_.attemptFloorMs(command.size());
            near_.push_back({timeOut - 2 - bounds_.wireMs(1), index, true, false});
            near_.push_back({timeOut + 3, index, false, true});
            near_.push_back({timeOut + 4, index, false, false});
            std::sort(near_.begin(), near_.end(),
                      [](const Near& a, const Near& b) { return a.at < b.at; });
        }
    }

    // A silent module may answer again from a step on: what tells when is
    // the first of its commands it answers, so the choice is made at each
    // of them; it came back, at the latest, right after the one before.
    void answersAgain(Module& m, DWORD now) {
        const bool may = m.silent && !quiet_ && op_ >= m.play.silences[m.silence].backFrom;
        if (may && choices_.choose(2, [&](int taken) {
                return std::string(taken ? "module " : "not yet: module ") +
                       std::to_string(m.play.address) + " answers again";
            }) == 1) {
            m.silent = false;
            m.backAt = std::max(m.heardAt + 1, m.mayBackAt);
            choices_.note(at(m.backAt) + "  module " + std::to_string(m.play.address) +
                          " answers again");
        }
        m.heardAt = now;
    }

    void checkBack(DWORD now) {
        if (away_ && now >= deviceBackAt_) {
            away_ = false;
            lastBack_ = now;
            ++events_;
            choices_.note(at(now) + "  device back");
        }
    }

    // A late line that is its module's next and may begin now.
    SendRecord* pendingLate(Module& m, DWORD now) {
        if (m.jobs.empty() || m.play.lateMs > 0 || m.freeAt > now)
            return nullptr;
        SendRecord& s = sends_[static_cast<size_t>(m.jobs.front())];
        return s.fate == Fate::Late && !s.comeNow ? &s : nullptr;
    }

    // The moments near a time-out that have come: the late line of that
    // send may begin now (the other moments' choices are not offered).
    void offerNear(DWORD now) {
        while (!near_.empty() && near_.front().at <= now) {
            const Near n = near_.front();
            near_.erase(near_.begin());
            if (n.wake || quiet_)
                continue;
            const SendRecord& ns = sends_[static_cast<size_t>(n.send)];
            Module* m = moduleAt(ns.module);
            SendRecord* s = m ? pendingLate(*m, now) : nullptr;
            if (!s || s != &ns)
                continue;
            s->comeNow = choices_.choose(2, [&](int taken) {
                return std::string(taken ? "" : "not ") + "late line of " + s->text + " (send " +
                       std::to_string(n.send) + ") just " + (n.before ? "before" : "after") +
                       " its time-out";
            }) == 1;
        }
    }

    // The choices this moment offers.
    void offer(DWORD now) {
        for (Module& m : modules_)
            if (m.play.presence == Presence::AbsentAtFirst && !m.up &&
                choices_.choose(2, [&](int taken) {
                    return std::string(taken ? "module " : "not yet: module ") +
                           std::to_string(m.play.address) + " starts answering";
                }) == 1)
                m.up = true;

        for (Module& m : modules_) {
            SendRecord* s = pendingLate(m, 0xFFFFFFFFu);
            if (!s)
                continue;
            s->comeNow = choices_.choose(2, [&](int taken) {
                return std::string(taken ? "late line of " : "not yet: late line of ") + s->text +
                       " (send " + std::to_string(m.jobs.front()) + ") comes now";
            }) == 1;
        }
        if (strays_ > 0 && choices_.choose(2, [](int taken) {
                return std::string(taken ? "" : "no ") + "stray byte now";
            }) == 1) {
            --strays_;
            stray(now);
        }
        goesAway(now, "now");
    }

    // A stray byte, over whatever is on the wire.
    void stray(DWORD now) {
        choices_.note(this->at(now) + "  stray byte");
        if (away_)
            return;
        const DWORD end = now + bounds_.wireMs(1);
        arrivals_.push_back({now, end, 0, -1, true, false, bounds_.longestWaitMs()});
        const auto at = std::find_if(stream_.begin(), stream_.end(),
                                     [end](const Byte& b) { return b.at > end; });
        stream_.insert(at, {end, 'Z', static_cast<int>(arrivals_.size()) - 1, false});
    }

    // The device goes away (or stays), for less or more than a second.
    bool goesAway(DWORD now, const char* when) {
        if (aways_ == 0 || away_)
            return false;
        const int c = choices_.choose(3, [&](int taken) {
            return taken == 0 ? std::string("device stays ") + when
                   : taken == 1
                       ? "device away " + std::to_string(setup_.awayShortMs) + " ms " + when
                       : "device away " + std::to_string(setup_.awayLongMs) + " ms " + when;
        });
        if (c == 0)
            return false;
        --aways_;
        away_ = true;
        deviceBackAt_ = now + (c == 1 ? setup_.awayShortMs : setup_.awayLongMs);
        spells_.push_back({now, deviceBackAt_});
        // What the device held, and what was on its way, goes with it.
        wire_.clear();
        for (const Byte& b : stream_)
            if (b.arrival >= 0)
                cut(arrivals_[static_cast<size_t>(b.arrival)]);
        stream_.clear();
        choices_.note(at(now) + "  device away until " + at(deviceBackAt_));
        return true;
    }

    void cut(Arrival& a) {
        a.spoilt = true;
        a.spoilsMs = bounds_.longestWaitMs();
        a.ended = false;
        if (a.send >= 0)
            sends_[static_cast<size_t>(a.send)].line.clear();
    }

    bool due(const Module& m, DWORD now) const {
        return !m.jobs.empty() && m.freeAt <= now && dueAt(m.jobs.front()) <= now;
    }

    void deliverDue(DWORD now) {
        std::vector<Module*> batch;
        for (Module& m : modules_)
            if (due(m, now))
                batch.push_back(&m);
        if (batch.empty())
            return;
        bool over = false;
        if (batch.size() > 1 && !quiet_) {
            const int options = 2 + (overlaps_ > 0 ? 1 : 0);
            const int c = choices_.choose(options, [&](int taken) {
                std::string names;
                for (const Module* m : batch)
                    names += " " + std::to_string(m->play.address);
                return std::string(taken == 0   ? "lines in order of"
                                   : taken == 1 ? "lines in reverse order of"
                                                : "lines over each other of") +
                       names;
            });
            if (c == 1)
                std::reverse(batch.begin(), batch.end());
            if (c == 2) {
                --overlaps_;
                over = true;
            }
        }
        if (over) {
            overlap(*batch[0], *batch[1], now);
            batch.erase(batch.begin(), batch.begin() + 2);
        }
        for (Module* m : batch)
            emit(*m, now);
    }

    // The bytes of a send's line as its fate makes them, and the whole line
    // the driver may take (empty: none).
    static std::string bytesOf(SendRecord& s, int index) {
        const std::string line = LineFor(s.text, index);
        switch (s.fate) {
        case Fate::OnTime:
        case Fate::Late:
            s.line = line;
            return line + "\r";
        case Fate::Refused:
            s.line = "?" + s.text.substr(1, 2);
            return s.line + "\r";
        case Fate::Cut:
            return line.substr(0, line.size() - 3);
        case Fate::TooLong:
            return line + std::string(130, '0') + "\r";
        case Fate::Garbled:
            return line.substr(0, 3) + '\x01' + line.substr(3) + "\r";
        case Fate::Lost:
            break;
        }
        return "";
    }

    // What a line of this fate spoils behind it: a cut line keeps the
    // reader in a line for the longest wait; a spoilt one, a reply's time.
    DWORD spoilsMs(Fate f) const {
        if (f == Fate::Cut)
            return bounds_.longestWaitMs();
        return f == Fate::TooLong || f == Fate::Garbled ? bounds_.settleMs() : 0;
    }

    // Puts the bytes on the wire from `now` (or once the line before them
    // is over), one character's time each; the tick the last one comes.
    DWORD onWire(const std::string& bytes, int arrival, DWORD now, DWORD& begins) {
        begins = std::max(now, wireFree_);
        DWORD last = begins;
        for (size_t i = 0; i < bytes.size(); ++i) {
            last = begins + bounds_.wireMs(static_cast<int>(i) + 1);
            if (!away_)
                stream_.push_back({last, bytes[i], arrival, i == 0});
        }
        wireFree_ = last;
        return last;
    }

    void came(Module& m, int index, DWORD ends) {
        m.jobs.pop_front();
        m.freeAt = ends;
        ++events_;
        if (away_)
            sends_[static_cast<size_t>(index)].line.clear(); // gone with the device
    }

    void emit(Module& m, DWORD now) {
        const int index = m.jobs.front();
        SendRecord& s = sends_[static_cast<size_t>(index)];
        const std::string bytes = bytesOf(s, index);
        const int arrival = static_cast<int>(arrivals_.size());
        const bool spoilt =
            s.fate != Fate::OnTime && s.fate != Fate::Late && s.fate != Fate::Refused;
        arrivals_.push_back({now, now, m.play.address, index, spoilt || away_,
                             s.fate == Fate::Refused, spoilsMs(s.fate),
                             s.fate != Fate::Cut && !away_});
        DWORD begins = now;
        const DWORD ends = onWire(bytes, arrival, now, begins);
        arrivals_.back().at = begins;
        arrivals_.back().end = ends;
        s.arrival = arrival;
        choices_.note(at(begins) + "  line of send " + std::to_string(index) + " (" + s.text +
                      ", " + FateName(s.fate) + ")" + (away_ ? " lost: device away" : "") + ": " +
                      printable(bytes));
        came(m, index, ends);
    }

    // Two lines at once: each character of both, in turn; neither is whole.
    void overlap(Module& a, Module& b, DWORD now) {
        const int ia = a.jobs.front(), ib = b.jobs.front();
        std::string la = bytesOf(sends_[static_cast<size_t>(ia)], ia);
        std::string lb = bytesOf(sends_[static_cast<size_t>(ib)], ib);
        sends_[static_cast<size_t>(ia)].line.clear();
        sends_[static_cast<size_t>(ib)].line.clear();
        std::string mixed;
        for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
            if (i < la.size() && la[i] != '\r')
                mixed += la[i];
            if (i < lb.size() && lb[i] != '\r')
                mixed += lb[i];
        }
        mixed += '\r';
        const int arrival = static_cast<int>(arrivals_.size());
        arrivals_.push_back({now, now, a.play.address, ia, true, false, bounds_.settleMs()});
        arrivals_.push_back({now, now, b.play.address, ib, true, false, bounds_.settleMs()});
        DWORD begins = now;
        const DWORD ends = onWire(mixed, arrival, now, begins);
        for (int i : {arrival, arrival + 1}) {
            arrivals_[static_cast<size_t>(i)].at = begins;
            arrivals_[static_cast<size_t>(i)].end = ends;
        }
        sends_[static_cast<size_t>(ia)].arrival = arrival;
        sends_[static_cast<size_t>(ib)].arrival = arrival + 1;
        choices_.note(at(begins) + "  lines of sends " + std::to_string(ia) + " and " +
                      std::to_string(ib) + " over each other: " + printable(mixed));
        came(a, ia, ends);
        came(b, ib, ends);
    }

    static std::string printable(const std::string& bytes) {
        std::string out;
        for (char c : bytes) {
            if (c == '\r')
                out += "<CR>";
            else if (static_cast<unsigned char>(c) < 0x20)
                out += "<" + std::to_string(static_cast<int>(c)) + ">";
            else
                out += c;
        }
        return out.size() > 40
                   ? out.substr(0, 24) + "...(" + std::to_string(bytes.size()) + " bytes)"
                   : out;
    }

    Choices& choices_;
    PeerSetup setup_;
    Bounds bounds_;
    DWORD start_ = 0;
    int faults_ = 0, strays_ = 0, aways_ = 0, overlaps_ = 0;
    std::vector<Module> modules_;
    std::vector<SendRecord> sends_;
    std::vector<Arrival> arrivals_;
    std::vector<DWORD> waitEnds_; // ticks at which a send's longest wait runs out
    std::vector<Near> near_;      // moments near a time-out, in order
    std::string inbox_;           // what the driver wrote, up to its next CR
    std::string wire_;            // what came and was not read yet
    std::deque<Byte> stream_;     // what is on its way, in order
    DWORD wireFree_ = 0;          // the last line on the wire is over
    bool away_ = false;
    DWORD deviceBackAt_ = 0, lastBack_ = 0;
    std::vector<std::pair<DWORD, DWORD>> spells_; // away from, back at
    unsigned events_ = 0, offered_ = 0;
    int mostOwed_ = 0;
    bool quiet_ = true;
    int op_ = -1;
};

} // namespace explore
