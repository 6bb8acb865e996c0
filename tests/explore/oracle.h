// What every schedule must keep, judged from the wire's side (what the
// modules sent and when their bytes came, tests/explore/wire_peer.h)
// against the bounds docs/serial.md states (tests/explore/bounds.h). After
// each request:
//
// - whose line it took (whoseLine, the one place that tells): one of its own
//   sends', whole, come by the time it ended;
// - its sends: at most the first, one after a time-out (or the device gone
//   under an attempt), one after a wrong reply, one after the second
//   time-out with ReOpenComOnError, each only where the wire allowed it (a
//   resting module's request asked once); a blocking command once, twice
//   when its device came back;
// - its time: each send at most the longest settling to leave, its
//   attempt's time-out and the line then in progress read to its end;
// - its command left, or it ended, once nothing can be owed: the longest
//   wait, the longest line (120 characters at the port's rate) and a
//   reply's time after the last send before it left (a fence's too);
// - every request, sent or not, whose sends were each answered in time
//   (whole and clean, the first byte before the busy time-out), with
//   nothing spoilt on the wire and the device there meanwhile, delivered;
// - a module whose requests given up all brought their lines after they
//   ended (at least two) is awaited long enough: its next line within that
//   wait is read, with one send.
//
// At each turn a module passes resting: it rests only when its last two
// requests ended unanswered and no line of it came since the first of them
// began, and no longer than the rest after that many (1 s, 2 s, then 4 s)
// from when the last ended.
#pragma once

#include "tests/explore/bounds.h"
#include "tests/explore/scenario.h"
#include "tests/explore/wire_peer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace explore {

struct Violation {
    std::string kind;
    std::string what;
};

// A request of the schedule, as it ended.
struct Request {
    int index = 0; // its step
    Op op{};
    DWORD began = 0, ended = 0;
    enum class End { Delivered, Failed, Skipped };
    End end = End::Failed;
    double value = 0;              // a read's value: the number of the send whose line it was
    std::string reply{};           // a query's reply
    std::vector<DWORD> timeOuts{}; // when its attempts ended at their time-out
};

class Oracle {
  public:
    explicit Oracle(const WirePeer& peer) : peer_(peer) {}

    void reset(const Scenario& sc, const Bounds& bounds, DWORD quantum, DWORD gap) {
        ops_ = &sc.ops;
        reopen_ = sc.reopen;
        bounds_ = bounds;
        stepMs_ = quantum + gap;
        done_.clear();
        awaited_.clear();
        experiment_ = 0;
        worstReturnMs_ = 0;
    }
    // What was learnt of the modules is forgotten: their rests and waits too.
    void newExperiment() { ++experiment_; }

    // A request ended: every check of one.
    void ended(const Request& r, std::vector<Violation>& out) {
        const std::vector<int> own = ownSends(r);
        const bool spoilt = peer_.spoiltBetween(r.began, r.ended);
        const bool away = peer_.awayBetween(r.began, r.ended);
        if (r.end == Request::End::Delivered)
            judgeLine(r, out);
        judgeSends(r, own, spoilt, away, out);
        judgeTime(r, own, away, out);
        judgeAttempts(r, own, out);
        judgeAway(r, own, out);
        if (r.op.scheduled())
            judgeRestKept(r, out);
        judgePort(r, own, out);
        judgeFenced(r, own, out);
        judgeOnTime(r, own, spoilt, awayExcuses(r), out);
        if (r.op.scheduled())
            judgeLateModule(r, own, spoilt, away);
        if (r.op.scheduled() && r.end == Request::End::Delivered)
            readAfterBack(r);
        done_.push_back({r, experiment_});
    }
    // The longest a module silent for a while went unread once it answered
    // again (0: none came back).
    DWORD worstReturnMs() const { return worstReturnMs_; }

    // The schedule is over: what could be judged only once lines came.
    void finish(std::vector<Violation>& out) const {
        judgeFences(out);
        for (const Awaited& a : awaited_) {
            const Request& r = a.request;
            if (!peer_.clean(a.first) || peer_.spoiltBetween(r.began, r.ended))
                continue;
            const DWORD wait = bounds_.lateModuleWaitMs(a.latest);
            const SendRecord& s = peer_.sends()[static_cast<size_t>(a.first)];
            const DWORD took = peer_.lineAt(a.first) - s.at;
            if (took + stepMs_ + kSlackMs > wait)
                continue;
            if (r.end == Request::End::Delivered && whoseLine(r).send == a.first &&
                commandSends(r) == 1)
                continue;
            out.push_back({"late module not awaited",
                           name(r) + ": its line came " + std::to_string(took) +
                               " ms after its command; " + std::to_string(a.count) +
                               " requests given up brought theirs after they ended, the latest " +
                               std::to_string(a.latest) + " ms late, so it is awaited " +
                               std::to_string(wait) + " ms"});
        }
    }

    // A module's turn passed: it was resting.
    void skipped(const Request& r, std::vector<Violation>& out) {
        const Row row = possibleRow(r.op.address, r.began);
        if (row.length < 2)
            out.push_back({"rest without cause",
                           name(r) + " passed its turn at " + peer_.at(r.began) + ", though " +
                               (row.length == 0 ? "its last request was answered or a line of "
                                                  "its module came since it began"
                                                : "only its last request ended unanswered")});
        else if (r.began > row.lastEnded + Bounds::restMs(row.length) + stepMs_ + kSlackMs)
            out.push_back({"rest past its length",
                           name(r) + " passed its turn at " + peer_.at(r.began) + ", " +
                               std::to_string(row.length) + " requests unanswered, the last " +
                               "ended at " + peer_.at(row.lastEnded) + ": a rest of " +
                               std::to_string(Bounds::restMs(row.length)) + " ms"});
        done_.push_back({r, experiment_});
    }

  private:
    struct Whose {
        enum class Kind { Own, EarlierRequest, OtherCommand, NoModule };
        Kind kind = Kind::NoModule;
        int send = -1;
    };
    struct Done {
        Request request;
        int experiment;
    };
    // A request of a module shown late, its first send, and what showed it.
    struct Awaited {
        Request request;
        int first;
        DWORD count;
        DWORD latest;
    };
    // A module's requests ended unanswered in a row, and when the last ended.
    struct Row {
        int length = 0;
        DWORD lastEnded = 0;
    };

    static std::string name(const Request& r) {
        return r.op.command() + " (step " + std::to_string(r.index) + ")";
    }
    bool isOwn(const SendRecord& s, const Request& r) const {
        return s.op == r.index && s.text == r.op.command();
    }

    // The sends made for the request to its module: its command, a probe,
    // a fence of its own module.
    std::vector<int> ownSends(const Request& r) const {
        std::vector<int> own;
        const auto& sends = peer_.sends();
        for (size_t i = 0; i < sends.size(); ++i)
            if (sends[i].op == r.index && sends[i].module == r.op.address)
                own.push_back(static_cast<int>(i));
        return own;
    }
    int commandSends(const Request& r) const {
        int n = 0;
        for (const SendRecord& s : peer_.sends())
            n += isOwn(s, r) ? 1 : 0;
        return n;
    }

    // The number a send's line carries (an all-channel read's, to two digits).
    static int carried(const SendRecord& s, int send) {
        return s.text.size() == 3 && s.text[0] == '#' ? send % 100 : send;
    }

    // Whose line the request took: the send whose whole line had come by the
    // time it ended and carries its value (a read's) or is its text (a
    // query's); its own where one of its own sends brought that.
    Whose whoseLine(const Request& r) const {
        Whose whose;
        const auto& sends = peer_.sends();
        for (size_t i = 0; i < sends.size(); ++i) {
            const SendRecord& s = sends[i];
            const int send = static_cast<int>(i);
            if (s.line.empty() || peer_.lineEnd(send) == 0 || peer_.lineEnd(send) > r.ended)
                continue;
            const bool brings =
                r.op.kind == Op::Kind::Query
                    ? s.line == r.reply
                    : s.line[0] != '?' && std::fabs(carried(s, send) - r.value) < 0.001;
            if (!brings)
                continue;
            if (isOwn(s, r))
                return {Whose::Kind::Own, send};
            // Of other sends' lines of that text, the last that came.
            if (whose.send < 0 || peer_.lineEnd(send) > peer_.lineEnd(whose.send))
                whose = {s.text == r.op.command() ? Whose::Kind::EarlierRequest
                                                  : Whose::Kind::OtherCommand,
                         send};
        }
        return whose;
    }

    void judgeLine(const Request& r, std::vector<Violation>& out) const {
        const Whose whose = whoseLine(r);
        if (whose.kind == Whose::Kind::Own)
            return;
        const std::string taken = r.op.kind == Op::Kind::Query ? r.reply : std::to_string(r.value);
        std::string kind = "a line no module sent", owner = kind;
        if (whose.send >= 0) {
            const SendRecord& s = peer_.sends()[static_cast<size_t>(whose.send)];
            kind = whose.kind == Whose::Kind::EarlierRequest ? "an earlier request's line"
                                                             : "another command's line";
            owner = "the line of send " + std::to_string(whose.send) + " (" + s.text + " at " +
                    peer_.at(s.at) + ", step " + std::to_string(s.op) + ")";
        }
        out.push_back({std::string(r.op.kind == Op::Kind::Query ? "wrong reply" : "wrong value") +
                           " (" + kind + ")",
                       name(r) + " took " + taken + ", " + owner});
    }

    // Each of the sends was answered in time: its whole line, clean, its
    // first byte come before the attempt's time-out (from its send).
    bool answeredInTime(const std::vector<int>& sends, DWORD attemptMs) const {
        for (int i : sends)
            if (!peer_.clean(i) || !peer_.lineBy(i, attemptMs))
                return false;
        return true;
    }

    // Whether the request was asked once, as a resting module's is: its
    // module's requests went unheard, and no probe of it was answered.
    // `surely`: by the row the rules rest a module for, else by any row they
    // may rest it for.
    bool askedOnce(const Request& r, const std::vector<int>& own, bool surely) const {
        const Row row =
            surely ? certainRow(r.op.address, r.began) : possibleRow(r.op.address, r.began);
        if (row.length < 2)
            return false;
        DWORD probe = 0, command = r.ended;
        for (int i : own) {
            const SendRecord& s = peer_.sends()[static_cast<size_t>(i)];
            if (s.text == r.op.command()) {
                command = std::min(command, s.at);
            } else if (probe == 0) {
                probe = s.at;
            }
        }
        return probe == 0 || probe > command || !lineOfModule(r.op.address, probe, command, false);
    }

    void judgeSends(const Request& r, const std::vector<int>& own, bool spoilt, bool away,
                    std::vector<Violation>& out) const {
        int sent = commandSends(r);
        int bound = 0, least = 0;
        std::string why;
        if (r.op.kind == Op::Kind::Query) {
            bound = Bounds::querySends(away);
            why = away ? "its device away" : "its device there";
        } else {
            std::vector<int> commands;
            for (int i : own)
                if (peer_.sends()[static_cast<size_t>(i)].text == r.op.command())
                    commands.push_back(i);
            // A time-out ends an attempt whose line did not come whole in
            // time (a line spoilt in progress is a burst it does not wait
            // for); a wrong reply, one whose line came and was none.
            bool timedOut = away;
            for (int i : commands)
                timedOut = timedOut || !peer_.whole(i) || !peer_.lineBy(i, bounds_.busyTimeOutMs);
            bound = Bounds::readSends(timedOut, spoilt, reopen_);
            why = std::string(timedOut ? "a time-out" : "no time-out") + ", " +
                  (spoilt ? "a wrong reply" : "no wrong reply") + " possible";
            const bool once = askedOnce(r, own, true);
            if (once && r.timeOuts.size() > 1) {
                bound = 0;
                sent = static_cast<int>(r.timeOuts.size());
                why = "asked once, resting: timed out " + std::to_string(sent) + " times";
            } else if (once && commands.size() == own.size()) {
                bound = spoilt ? 2 : 1;
                why = "asked once, resting";
            }
            // A request whose lines were all lost, nothing else on the wire,
            // uses every send its rules give it.
            const bool silent = !peer_.arrivedBetween(r.began, r.ended) && !away &&
                                peer_.owedAt(r.began) < kMostOwed - 1;
            if (silent && r.end == Request::End::Failed && !commands.empty() && !once)
                least = Bounds::readSends(true, false, reopen_);
        }
        if (sent > bound)
            out.push_back({"request past its bound in sends",
                           name(r) + " sent " + std::to_string(sent) + " times, bound " +
                               std::to_string(bound) + " (" + why + ")"});
        if (sent < least)
            out.push_back({"request short of its sends",
                           name(r) + " failed after " + std::to_string(sent) +
                               " sends, its lines " +
                               "lost and nothing else on the wire: it is sent " +
                               std::to_string(least) + " times"});
    }

    void judgeTime(const Request& r, const std::vector<int>& own, bool away,
                   std::vector<Violation>& out) const {
        const DWORD sends = static_cast<DWORD>(own.size());
        const bool query = r.op.kind == Op::Kind::Query;
        const size_t chars = r.op.command().size();
        DWORD bound = sends * (query ? bounds_.querySendMs(chars) : bounds_.readSendMs(chars)) +
                      (r.end == Request::End::Delivered ? 0 : bounds_.longestSettleMs()) +
                      (sends + 1) * stepMs_ + kSlackMs;
        if (query && away)
            bound += 2 * (bounds_.queryAwayWaitMs() + Bounds::kRetryMs);
        if (r.ended - r.began > bound)
            out.push_back({"request past its bound in time",
                           name(r) + " took " + std::to_string(r.ended - r.began) + " ms with " +
                               std::to_string(sends) + " sends, bound " + std::to_string(bound)});
    }

    // Each attempt that ended at its time-out did so no sooner than its
    // command on the wire and the busy time-out after its send (unless the
    // device went away under it), and no later than its command, the
    // longest attempt and the line then in progress. Where the request is
    // asked again then, its command leaves at once: only its own sends are
    // owed, unless bytes are coming or the device is away.
    void judgeAttempts(const Request& r, const std::vector<int>& own,
                       std::vector<Violation>& out) const {
        const bool query = r.op.kind == Op::Kind::Query;
        const bool once = r.op.scheduled() && askedOnce(r, own, false);
        for (size_t k = 0; k < r.timeOuts.size(); ++k) {
            const DWORD t = r.timeOuts[k];
            int last = -1, next = -1;
            for (int i : own) {
                const SendRecord& s = peer_.sends()[static_cast<size_t>(i)];
                if (s.at <= t)
                    last = i;
                else if (next < 0 && s.text == r.op.command())
                    next = i;
            }
            if (last < 0)
                continue;
            const SendRecord& s = peer_.sends()[static_cast<size_t>(last)];
            const DWORD shortest = bounds_.attemptFloorMs(s.text.size());
            const DWORD longest = (query ? bounds_.queryAttemptMs(s.text.size())
                                         : bounds_.readAttemptMs(s.text.size())) +
                                  bounds_.lineReadMs() + stepMs_ + kSlackMs;
            // The step that found the device gone may have begun just before.
            const bool away = peer_.awayBetween(s.at, t + 2 * stepMs_);
            const bool early = t - s.at + 2 < shortest && !away;
            if (early || t - s.at > longest)
                out.push_back({"attempt past its time-out",
                               name(r) + ": send " + std::to_string(last) + " at " +
                                   peer_.at(s.at) + " timed out at " + peer_.at(t) + ", " +
                                   (early ? "before its attempt's least time"
                                          : "bound " + std::to_string(longest) + " ms")});
            const bool again = !once && (k == 0 || (k == 1 && reopen_));
            const DWORD soon = t + 2 * stepMs_ + kSlackMs;
            if (again && !away && !peer_.arrivedBetween(t - bounds_.settleMs(), soon) &&
                (next < 0 ? r.end != Request::End::Delivered
                          : peer_.sends()[static_cast<size_t>(next)].at > soon))
                out.push_back(
                    {"request not asked again at once",
                     name(r) + " timed out at " + peer_.at(t) + ", nothing coming, " +
                         (next < 0 ? "and was not sent again"
                                   : "and was sent again only at " +
                                         peer_.at(peer_.sends()[static_cast<size_t>(next)].at))});
        }
    }

    // A command whose device went away waits for it as long as its attempt
    // waits for its line, and a reply's time: back later, it has ended by
    // then; back within that, once in the request and before any time-out
    // of it, it is asked again (or was answered).
    void judgeAway(const Request& r, const std::vector<int>& own,
                   std::vector<Violation>& out) const {
        const DWORD wait =
            r.op.kind == Op::Kind::Query ? bounds_.queryAwayWaitMs() : bounds_.readAwayWaitMs();
        int spells = 0;
        for (const auto& [gone, back] : peer_.spells()) {
            if (gone > r.ended || back < r.began)
                continue;
            ++spells;
            const DWORD limit = std::max(gone, r.began) + wait + 2 * stepMs_ + kSlackMs;
            if (back > limit && r.ended > limit)
                out.push_back({"request past its device's wait",
                               name(r) + ": the device away from " + peer_.at(gone) + " to " +
                                   peer_.at(back) + ", it ended only at " + peer_.at(r.ended) +
                                   ", its wait " + std::to_string(wait) + " ms"});
        }
        if (spells != 1 || r.end == Request::End::Delivered ||
            (r.op.scheduled() && askedOnce(r, own, false)))
            return;
        for (const auto& [gone, back] : peer_.spells()) {
            if (gone > r.ended || back < r.began ||
                back + Bounds::kRetryMs + stepMs_ + kSlackMs > std::max(gone, r.began) + wait)
                continue;
            bool timedOut = false, sentAfter = false;
            for (DWORD t : r.timeOuts)
                timedOut = timedOut || t < gone;
            for (int i : own)
                sentAfter = sentAfter || peer_.sends()[static_cast<size_t>(i)].at >= back;
            if (!timedOut && !sentAfter && !peer_.spoiltBetween(r.began, r.ended))
                out.push_back({"request not asked again once its device was back",
                               name(r) + ": the device away from " + peer_.at(gone) + " to " +
                                   peer_.at(back) + ", within its wait of " + std::to_string(wait) +
                                   " ms; it failed at " + peer_.at(r.ended)});
        }
    }

    // A module that rests by its rule is not asked before its rest is over.
    void judgeRestKept(const Request& r, std::vector<Violation>& out) const {
        const Row row = certainRow(r.op.address, r.began);
        if (row.length < 2 ||
            r.began + stepMs_ + kSlackMs >= row.lastEnded + Bounds::restMs(row.length))
            return;
        out.push_back({"rest cut short", name(r) + " began at " + peer_.at(r.began) + ", " +
                                             std::to_string(row.length) +
                                             " requests lost in a row, the last ended at " +
                                             peer_.at(row.lastEnded) + ": a rest of " +
                                             std::to_string(Bounds::restMs(row.length)) + " ms"});
    }

    // A module that owes lines is sent at most two fences while no line of
    // it comes; then it is waited out. A fence is a query of a module sent
    // while another module's request, or another command, is under way.
    void judgeFences(std::vector<Violation>& out) const {
        if (!ops_)
            return;
        std::map<int, std::pair<int, DWORD>> fences; // by module: how many, the last when
        int experiment = 0;
        for (const SendRecord& s : peer_.sends()) {
            if (s.op < 0)
                continue;
            int e = 0;
            for (int i = 0; i <= s.op; ++i)
                e += (*ops_)[static_cast<size_t>(i)].kind == Op::Kind::NewExperiment ? 1 : 0;
            if (e != experiment) {
                experiment = e;
                fences.clear();
            }
            const Op& op = (*ops_)[static_cast<size_t>(s.op)];
            const bool query =
                s.text.size() == 4 && s.text[0] == '$' && (s.text[3] == 'M' || s.text[3] == '2');
            if (!query || op.address == s.module || s.text == op.command())
                continue;
            auto& [n, last] = fences[s.module];
            if (n > 0 && peer_.arrivedFrom(s.module, last, s.at))
                n = 0;
            last = s.at;
            if (++n > kMostFences)
                out.push_back({"fences past their limit",
                               "module " + std::to_string(s.module) + " was sent the fence " +
                                   s.text + " at " + peer_.at(s.at) + " (step " +
                                   std::to_string(s.op) + "), " + std::to_string(n) +
                                   " since a line of it came"});
        }
    }

    // The device away excuses a request that failed: away twice (each spell
    // ends an attempt), or longer than the request waits for it (a blocking
    // command a second, a read its busy time-out and a reply's time).
    bool awayExcuses(const Request& r) const {
        const DWORD wait =
            r.op.kind == Op::Kind::Query ? bounds_.queryAwayWaitMs() : bounds_.readAwayWaitMs();
        int spells = 0;
        bool long_ = false;
        for (const auto& [gone, back] : peer_.spells()) {
            if (gone > r.ended || back < r.began)
                continue;
            ++spells;
            // The port is tried ten times a second: a device back later
            // than a try before the wait is over is found too late.
            long_ = long_ || back + Bounds::kRetryMs > std::max(gone, r.began) + wait;
        }
        return spells >= 2 || long_;
    }

    // Its command left, or it ended, once nothing can be owed by the model:
    // by the sends before it left (a fence's too), as long as a send is owed.
    void judgePort(const Request& r, const std::vector<int>& own,
                   std::vector<Violation>& out) const {
        const auto& sends = peer_.sends();
        const bool sent = !own.empty();
        const DWORD left = sent ? sends[static_cast<size_t>(own.front())].at : r.ended;
        DWORD lastBefore = 0;
        for (size_t i = 0; i < sends.size(); ++i)
            if (sends[i].at <= left && (!sent || static_cast<int>(i) < own.front()))
                lastBefore = std::max(lastBefore, sends[i].at);
        DWORD lastStray = 0;
        for (const Arrival& a : peer_.arrivals())
            if (a.module == 0 && a.at <= left)
                lastStray = a.at;
        DWORD free = std::max(r.began, lastBefore + bounds_.owedMs());
        if (lastStray)
            free = std::max(free, lastStray + bounds_.settleMs());
        if (peer_.lastBack())
            free = std::max(free, peer_.lastBack() + Bounds::kRetryMs);
        free += stepMs_ + kSlackMs;
        if (!peer_.away() && left > free && (sent || r.end != Request::End::Delivered))
            out.push_back({"port held past the model's bound (" +
                               std::string(peer_.lastBack()         ? "after the device was away"
                                           : lastStray > lastBefore ? "after a stray byte"
                                                                    : "after modules' lines") +
                               ")",
                           name(r) +
                               (sent ? " left at " + peer_.at(left)
                                     : " never left, ended at " + peer_.at(r.ended)) +
                               "; the last send before it at " + peer_.at(lastBefore) +
                               ", so nothing was owed after " + peer_.at(free)});
    }

    // A request held up only by lost lines of modules that answer and whose
    // queries are kept leaves once each of them answered a fence: it does
    // not wait them out. (The lines' forms must be known, so that a fence
    // is one no owed line could imitate.)
    void judgeFenced(const Request& r, const std::vector<int>& own,
                     std::vector<Violation>& out) const {
        if (experiment_ != 0 || peer_.awayBetween(r.began, r.ended) ||
            peer_.spoiltBetween(r.began, r.ended))
            return;
        const auto& sends = peer_.sends();
        const DWORD left = own.empty() ? r.ended : sends[static_cast<size_t>(own.front())].at;
        std::vector<int> owing; // modules
        for (size_t i = 0; i < sends.size(); ++i) {
            const SendRecord& s = sends[i];
            const bool query =
                s.text.size() == 4 && s.text[0] == '$' && (s.text[3] == 'M' || s.text[3] == '2');
            if (s.at >= r.began || r.began - s.at >= bounds_.owedMs() || query ||
                peer_.arrivedFrom(s.module, s.at, r.began))
                continue;
            if (s.fate != Fate::Lost || !peer_.answering(s.module) || !formKnown(s) ||
                !keptQueryOf(s.module) || fencedSinceLine(s.module, r.began) ||
                !answersAtOnce(s.module, r.began, left))
                return;
            if (std::find(owing.begin(), owing.end(), s.module) == owing.end())
                owing.push_back(s.module);
        }
        if (owing.empty())
            return;
        const DWORD fence =
            bounds_.commandMs(4) + WirePeer::kTurnaroundMs + bounds_.wireMs(12) + 2 * stepMs_;
        const DWORD bound = r.began + static_cast<DWORD>(owing.size()) * fence + kSlackMs;
        if (left > bound)
            out.push_back({"port held past its fences",
                           name(r) +
                               (own.empty() ? " never left, ended at " + peer_.at(r.ended)
                                            : " left at " + peer_.at(left)) +
                               ", held by lost lines of " + std::to_string(owing.size()) +
                               " module(s) that answer their fences: by " + peer_.at(bound)});
    }
    // The reader knows the form of the send's lines: a line of a command of
    // that form (its lead, length and, but for '#', what it asks) was taken
    // for its request in this experiment, or at the start.
    bool formKnown(const SendRecord& s) const {
        const auto sameForm = [&s](const std::string& text) {
            return text.size() == s.text.size() && text[0] == s.text[0] &&
                   (s.text[0] == '#' || text.substr(3) == s.text.substr(3));
        };
        for (const SendRecord& t : peer_.sends())
            if (t.op < 0 && t.module == s.module && sameForm(t.text) && !t.line.empty())
                return true;
        for (const Done& d : done_)
            if (d.experiment == experiment_ && d.request.op.address == s.module &&
                d.request.end == Request::End::Delivered && sameForm(d.request.op.command()))
                return true;
        return false;
    }
    // A fence (or a probe) was sent to the module since its last line,
    // before `before`: a query of it that was not a blocking command's own.
    bool fencedSinceLine(int module, DWORD before) const {
        DWORD line = 0;
        for (const Arrival& a : peer_.arrivals())
            if (a.module == module && a.at < before)
                line = std::max(line, a.at);
        for (const SendRecord& t : peer_.sends())
            if (t.module == module && t.at >= line && t.at < before && t.op >= 0 && ops_ &&
                t.text.size() == 4 && t.text[0] == '$' &&
                t.text != (*ops_)[static_cast<size_t>(t.op)].command())
                return true;
        return false;
    }
    // The module's lines from `from` to `to` come on time, none of an
    // earlier send still to come: a fence of it is answered at once.
    bool answersAtOnce(int module, DWORD from, DWORD to) const {
        for (size_t i = 0; i < peer_.sends().size(); ++i) {
            const SendRecord& t = peer_.sends()[i];
            if (t.module != module || t.at > to)
                continue;
            const DWORD line = peer_.lineAt(static_cast<int>(i));
            if (t.at >= from ? t.fate != Fate::OnTime
                             : t.fate != Fate::Lost && (line == 0 || line >= from))
                return false;
        }
        return true;
    }
    // The module's name and configuration replies were taken at the start.
    bool keptQueryOf(int module) const {
        int answered = 0;
        for (const SendRecord& t : peer_.sends())
            if (t.op < 0 && t.module == module && t.text[0] == '$' && !t.line.empty())
                ++answered;
        return answered >= 2;
    }

    void judgeOnTime(const Request& r, const std::vector<int>& own, bool spoilt, bool away,
                     std::vector<Violation>& out) const {
        const DWORD attempt =
            r.op.kind == Op::Kind::Query ? Bounds::kLongestReplyMs : bounds_.busyTimeOutMs;
        if (r.end == Request::End::Delivered || spoilt || away || !answeredInTime(own, attempt))
            return;
        if (own.empty())
            out.push_back({"on-time module not read (never sent)",
                           name(r) + " ended unsent at " + peer_.at(r.ended) +
                               ", though nothing spoilt came"});
        else
            out.push_back({"on-time module not read", name(r) + " failed though each of its sends "
                                                                "was answered in time and nothing "
                                                                "spoilt came"});
    }

    // Of the module's requests given up in this experiment (at most the
    // last 8), how late the latest of those whose line came after they
    // ended took; 0 unless there are two or more and every one's did.
    DWORD lateAfterEnd(int address, DWORD& count) const {
        DWORD latest = 0;
        count = 0;
        int seen = 0;
        for (auto d = done_.rbegin(); d != done_.rend() && seen < 8; ++d) {
            const Request& q = d->request;
            if (d->experiment != experiment_)
                break;
            if (q.op.address != address || q.end == Request::End::Skipped)
                continue;
            int first = -1, commands = 0;
            for (size_t i = 0; i < peer_.sends().size(); ++i)
                if (isOwn(peer_.sends()[i], q) && commands++ == 0)
                    first = static_cast<int>(i);
            if (first < 0)
                continue;
            const Whose whose = q.end == Request::End::Delivered ? whoseLine(q) : Whose{};
            if (whose.send == first && commands == 1)
                continue; // not given up
            ++seen;
            const SendRecord& f = peer_.sends()[static_cast<size_t>(first)];
            if (!peer_.clean(first) || peer_.lineAt(first) <= q.ended)
                return 0;
            latest = std::max(latest, peer_.lineAt(first) - f.at);
            ++count;
        }
        return count >= 2 ? latest : 0;
    }

    // A late module's request: judged once its first send's line has come,
    // at the end of the schedule (the line may come after the request ended).
    void judgeLateModule(const Request& r, const std::vector<int>& own, bool spoilt, bool away) {
        DWORD count = 0;
        const DWORD latest = lateAfterEnd(r.op.address, count);
        if (latest == 0 || spoilt || away)
            return;
        for (int i : own)
            if (isOwn(peer_.sends()[static_cast<size_t>(i)], r)) {
                awaited_.push_back({r, i, count, latest});
                return;
            }
    }

    // The first read of a module back after a silence: how long after.
    void readAfterBack(const Request& r) {
        const DWORD back = peer_.backAt(r.op.address);
        if (back == 0 || r.ended < back)
            return;
        for (const Done& d : done_)
            if (d.request.op.address == r.op.address && d.request.op.scheduled() &&
                d.request.end == Request::End::Delivered && d.request.ended >= back)
                return;
        worstReturnMs_ = std::max(worstReturnMs_, r.ended - back);
    }

    // A line of the module began at or after `from` and was over by `to`:
    // whole and clean, or a refusal naming it (`any`: whatever came of it,
    // begun by then).
    bool lineOfModule(int address, DWORD from, DWORD to, bool any) const {
        const auto& arrivals = peer_.arrivals();
        for (size_t i = 0; i < arrivals.size(); ++i) {
            const Arrival& a = arrivals[i];
            if (a.module != address || a.at < from || (any ? a.at : a.end) > to)
                continue;
            if (any || a.refusal || (a.send >= 0 && peer_.clean(a.send)))
                return true;
        }
        return false;
    }

    // The module's requests of this experiment that ended unanswered in a
    // row, the latest last, with no line of it since the first began: as
    // many as the rules may rest it for. `surely`: of those, the ones that
    // timed out, every send lost, with nothing of the module on the wire and
    // the device there since: as many as the rules rest it for (one that the
    // device or a held-up port ended counts for nothing).
    Row rowOf(int address, DWORD now, bool surely) const {
        Row row;
        for (auto d = done_.rbegin(); d != done_.rend() && d->experiment == experiment_; ++d) {
            const Request& q = d->request;
            if (q.op.address != address || !q.op.scheduled() || q.end == Request::End::Skipped)
                continue;
            const bool timedOut = !q.timeOuts.empty() &&
                                  q.ended - q.timeOuts.back() <= stepMs_ + kSlackMs &&
                                  !peer_.awayBetween(q.began, q.ended);
            if (surely && q.end == Request::End::Failed && !timedOut)
                continue;
            bool unanswered = q.end != Request::End::Delivered;
            if (surely) {
                const std::vector<int> own = ownSends(q);
                unanswered = unanswered && !own.empty();
                for (int i : own)
                    unanswered =
                        unanswered && peer_.sends()[static_cast<size_t>(i)].fate == Fate::Lost;
            }
            if (!unanswered || lineOfModule(address, q.began, now, surely))
                break;
            if (row.length++ == 0)
                row.lastEnded = q.ended;
        }
        return row;
    }
    Row possibleRow(int address, DWORD now) const { return rowOf(address, now, false); }
    Row certainRow(int address, DWORD now) const { return rowOf(address, now, true); }

    static constexpr DWORD kSlackMs = 20;
    // The reader's fences of a module before its port is waited out, and
    // the most sends it keeps owed.
    static constexpr int kMostFences = 2;
    static constexpr int kMostOwed = 8;

    const WirePeer& peer_;
    const std::vector<Op>* ops_ = nullptr;
    Bounds bounds_;
    bool reopen_ = false;
    DWORD stepMs_ = 0; // a step of the driver: the explorer's quantum and the Brand's gap
    std::vector<Done> done_;
    std::vector<Awaited> awaited_;
    int experiment_ = 0;
    DWORD worstReturnMs_ = 0;
};

} // namespace explore
