// The modules of one port as the wire model allows them to answer
// (docs/serial.md, "Replies on a polled bus"), played on an in-memory line
// in step with the test clock. Each module answers its own commands in
// order, one line each at most, each line beginning within the longest reply
// time of its send; lines of different modules keep no order. What becomes
// of each line, and when a late one comes, is a choice of the explorer:
//
// - at each send, the fate of its line: on time, late, lost, cut off (no
//   CR), too long, garbled, or a refusal "?AA";
// - at each choice point (after a send, a line, a step of the driver that
//   changed something, or a send's longest wait running out), whether each
//   pending late line comes now, a stray byte comes, the device goes away
//   (for less or more than a second), a module absent so far starts to
//   answer; a late line that is still pending at its last moment comes then;
// - lines that come at the same moment come in either order, or over each
//   other (both spoilt).
//
// A module busy with a late line takes the commands it gets meanwhile and
// answers them after it; one that hears nothing meanwhile is a lost line.
// Every read's line carries the number of its send as its value, so that
// whose line a value was can be told.
#pragma once

#include "bus/reply_reader.h"
#include "platform/serial.h"
#include "platform/ticks.h"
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
    bool waitEnds = true; // a send's longest wait running out is a choice point
    DWORD longestWaitMs = ReplyReader::LongestWaitMs(51); // the port's, at 9600 baud 8N1
    DWORD awayShortMs = 400;
    DWORD awayLongMs = 1500;
};

enum class Presence { Answers, AbsentAtFirst, Dead };

// A command that left, and what became of its line.
struct SendRecord {
    std::string text;
    DWORD at = 0;
    int module = 0;
    int op = -1; // the explorer's step it was sent in
    Fate fate = Fate::OnTime;
    std::string line;     // the whole line it brought to the driver; empty: none
    bool comeNow = false; // a late line chosen to come
    bool delivered = false;
};

// Bytes that came, by whom: a module's line (its send), or a stray byte.
struct Arrival {
    DWORD at;
    int module; // 0: a stray byte
    int send;   // -1: none
};

class WirePeer : public plat::MemoryLine {
  public:
    static constexpr DWORD kTurnaroundMs = 10; // an on-time line begins this long after its send

    explicit WirePeer(Choices& choices) : choices_(choices) {}

    void reset(const PeerSetup& setup, DWORD start) {
        setup_ = setup;
        start_ = start;
        faults_ = setup.faults;
        strays_ = setup.strays;
        aways_ = setup.aways;
        overlaps_ = setup.overlaps;
        modules_.clear();
        sends_.clear();
        arrivals_.clear();
        waitEnds_.clear();
        inbox_.clear();
        wire_.clear();
        away_ = false;
        awayFrom_ = backAt_ = 0;
        lastBack_ = 0;
        events_ = offered_ = 0;
        quiet_ = true;
        op_ = -1;
    }

    void addModule(int address, Presence presence) {
        modules_.push_back({address, presence, presence != Presence::AbsentAtFirst, {}, 0});
    }
    // While quiet (the start), every line comes on time and nothing is chosen.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // The modules set up as dead answer nothing from now on.
    void killDead() {
        for (Module& m : modules_)
            if (m.presence == Presence::Dead)
                m.up = false;
    }
    void setOp(int op) { op_ = op; }
    // The driver did something that may matter to a line's time.
    void event() { ++events_; }

    const std::vector<SendRecord>& sends() const { return sends_; }
    const std::vector<Arrival>& arrivals() const { return arrivals_; }
    bool awayBetween(DWORD from, DWORD to) const {
        return awayFrom_ != 0 && awayFrom_ <= to && (away_ || lastBack_ >= from);
    }
    DWORD lastBack() const { return lastBack_; }
    bool away() const { return away_; }

    // The latest tick to step to from `now`: at most `quantum` on, and no
    // later than the next line due, late line's last moment, device back or
    // longest wait running out.
    DWORD nextWake(DWORD now, DWORD quantum) const {
        DWORD wake = now + quantum;
        for (const Module& m : modules_) {
            if (m.jobs.empty())
                continue;
            const SendRecord& s = sends_[static_cast<size_t>(m.jobs.front())];
            const DWORD due = s.fate == Fate::Late ? s.at + lastMomentMs()
                                                   : std::max(s.at + kTurnaroundMs, m.freeAt);
            wake = std::min(wake, std::max(due, m.freeAt));
        }
        if (away_)
            wake = std::min(wake, backAt_);
        for (DWORD end : waitEnds_)
            wake = std::min(wake, end);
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
        if (!quiet_ && events_ != offered_) {
            offered_ = events_;
            offer(now);
        }
        deliverDue(now);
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

  private:
    struct Module {
        int address;
        Presence presence;
        bool up;              // answers what it hears
        std::deque<int> jobs; // sends whose lines are still to come, in order
        DWORD freeAt;         // its last line is over
    };

    static DWORD lastMomentMs() { return ReplyReader::kLongestReplyMs - 1; }

    static int addressOf(const std::string& command) {
        return command.size() >= 3
                   ? static_cast<int>(std::strtol(command.substr(1, 2).c_str(), nullptr, 16))
                   : -1;
    }

    Module* moduleAt(int address) {
        for (Module& m : modules_)
            if (m.address == address)
                return &m;
        return nullptr;
    }

    // The line a module answers a command with. Modules of one port are of
    // different models: their names differ in length, so that what the
    // reader learns of one module's lines cannot pass for another's.
    static std::string lineFor(const std::string& command, int send) {
        char text[40];
        const std::string address = command.substr(1, 2);
        if (command[0] == '#')
            std::snprintf(text, sizeof text, ">+%05d.000", send);
        else if (command == "$" + address + "M")
            std::snprintf(text, sizeof text, "!%s5019%.*s", address.c_str(),
                          static_cast<int>(std::strtol(address.c_str(), nullptr, 16) % 3), "PP");
        else if (command == "$" + address + "2")
            std::snprintf(text, sizeof text, "!%s080600", address.c_str());
        else
            std::snprintf(text, sizeof text, "!%s", address.c_str());
        return text;
    }

    void heard(const std::string& command, DWORD now) {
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
        // Sends close together run out together: one choice point for them.
        const DWORD end = now + setup_.longestWaitMs + 2;
        if (setup_.waitEnds && !quiet_ && (waitEnds_.empty() || end - waitEnds_.back() > 50))
            waitEnds_.push_back(end);
        Module* m = moduleAt(address);
        choices_.note(at(now) + "  wrote " + command + "  (send " + std::to_string(index) + ")");
        if (!m || !m->up) {
            s.fate = Fate::Lost;
            sends_.push_back(s);
            return;
        }
        if (!quiet_ && faults_ > 0) {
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
        if (s.fate != Fate::Lost)
            m->jobs.push_back(index);
    }

    void checkBack(DWORD now) {
        if (away_ && now >= backAt_) {
            away_ = false;
            lastBack_ = now;
            ++events_;
            choices_.note(at(now) + "  device back");
        }
    }

    // The choices this moment offers.
    void offer(DWORD now) {
        for (Module& m : modules_)
            if (m.presence == Presence::AbsentAtFirst && !m.up &&
                choices_.choose(2, [&](int taken) {
                    return std::string(taken ? "module " : "not yet: module ") +
                           std::to_string(m.address) + " starts answering";
                }) == 1)
                m.up = true;
        for (Module& m : modules_) {
            if (m.jobs.empty())
                continue;
            SendRecord& s = sends_[static_cast<size_t>(m.jobs.front())];
            if (s.fate != Fate::Late || s.comeNow)
                continue;
            s.comeNow = choices_.choose(2, [&](int taken) {
                return std::string(taken ? "late line of " : "not yet: late line of ") + s.text +
                       " (send " + std::to_string(m.jobs.front()) + ") comes now";
            }) == 1;
        }
        if (strays_ > 0 && choices_.choose(2, [](int taken) {
                return std::string(taken ? "" : "no ") + "stray byte now";
            }) == 1) {
            --strays_;
            if (!away_)
                wire_ += 'Z';
            arrivals_.push_back({now, 0, -1});
            choices_.note(at(now) + "  stray byte");
        }
        goesAway(now, "now");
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
        awayFrom_ = now;
        backAt_ = now + (c == 1 ? setup_.awayShortMs : setup_.awayLongMs);
        wire_.clear(); // what the device held goes with it
        choices_.note(at(now) + "  device away until " + at(backAt_));
        return true;
    }

    bool due(const Module& m, DWORD now) const {
        if (m.jobs.empty() || m.freeAt > now)
            return false;
        const SendRecord& s = sends_[static_cast<size_t>(m.jobs.front())];
        if (s.fate == Fate::Late)
            return s.comeNow || now >= s.at + lastMomentMs();
        return now >= s.at + kTurnaroundMs;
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
                    names += " " + std::to_string(m->address);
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
        const std::string line = lineFor(s.text, index);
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

    static DWORD wireMs(size_t bytes) { return static_cast<DWORD>((bytes * 10000 + 9599) / 9600); }

    void came(Module& m, int index, const std::string& bytes, DWORD now) {
        SendRecord& s = sends_[static_cast<size_t>(index)];
        s.delivered = true;
        m.jobs.pop_front();
        m.freeAt = now + wireMs(bytes.size());
        if (away_)
            s.line.clear(); // gone with the device
        else
            arrivals_.push_back({now, m.address, index});
        ++events_;
    }

    void emit(Module& m, DWORD now) {
        const int index = m.jobs.front();
        SendRecord& s = sends_[static_cast<size_t>(index)];
        const std::string bytes = bytesOf(s, index);
        if (!away_)
            wire_ += bytes;
        choices_.note(at(now) + "  line of send " + std::to_string(index) + " (" + s.text + ", " +
                      FateName(s.fate) + ")" + (away_ ? " lost: device away" : "") + ": " +
                      printable(bytes));
        came(m, index, bytes, now);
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
        if (!away_)
            wire_ += mixed;
        choices_.note(at(now) + "  lines of sends " + std::to_string(ia) + " and " +
                      std::to_string(ib) + " over each other: " + printable(mixed));
        came(a, ia, la, now);
        came(b, ib, lb, now);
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
    DWORD start_ = 0;
    int faults_ = 0, strays_ = 0, aways_ = 0, overlaps_ = 0;
    std::vector<Module> modules_;
    std::vector<SendRecord> sends_;
    std::vector<Arrival> arrivals_;
    std::vector<DWORD> waitEnds_; // ticks at which a send's longest wait runs out
    std::string inbox_;           // what the driver wrote, up to its next CR
    std::string wire_;            // what came and was not read yet
    bool away_ = false;
    DWORD awayFrom_ = 0, backAt_ = 0, lastBack_ = 0;
    unsigned events_ = 0, offered_ = 0;
    bool quiet_ = true;
    int op_ = -1;
};

} // namespace explore
