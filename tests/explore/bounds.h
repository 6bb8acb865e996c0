// The bounds docs/serial.md states for one port, each stated once, at a
// scenario's rate (8N1) and busy time-out. The model plays its lines by
// them and the oracle checks the driver against them: they are the docs'
// numbers, not the code's, so that a rule changed in the code cannot move
// its own check.
#pragma once

#include "platform/wintypes.h"

namespace explore {

struct Bounds {
    // The rate and what one character of its 10-bit frame takes.
    DWORD baud = 9600;
    DWORD charUs = 1042;
    DWORD busyTimeOutMs = 300;

    // The longest time from a send to the start of its line.
    static constexpr DWORD kLongestReplyMs = 2000;
    // The longest line a module sends, and the buffer of the explorer's
    // blocking queries.
    static constexpr int kLongestLine = 120;
    static constexpr int kQueryLimit = 40;
    // A module rests 1 s, 2 s, then 4 s.
    static constexpr DWORD kFirstRestMs = 1000;
    static constexpr DWORD kLongestRestMs = 4000;
    // How often a port away is tried.
    static constexpr DWORD kRetryMs = 100;

    // `chars` characters on the wire, rounded up.
    DWORD wireMs(int chars) const { return (static_cast<DWORD>(chars) * charUs + 999) / 1000; }
    // A reply's time: 30 characters and 20 ms of turnaround.
    DWORD settleMs() const { return 30 * 10 * 1000 / baud + 20; }
    // The longest wait: the longest reply time and a reply's time.
    DWORD longestWaitMs() const { return kLongestReplyMs + settleMs(); }
    // The longest a command waits to leave, whatever holds it up: three
    // longest waits.
    DWORD longestSettleMs() const { return 3 * longestWaitMs(); }
    // A command of `chars` characters and its CR on the wire.
    DWORD commandMs(size_t chars) const { return wireMs(static_cast<int>(chars) + 1); }
    // The soonest a send's line can have begun: its command on the wire, a
    // module's turnaround and one character. No attempt ends sooner.
    static constexpr DWORD kTurnaroundMs = 20;
    DWORD earliestLineMs(size_t chars) const {
        return commandMs(chars) + kTurnaroundMs + wireMs(1);
    }
    // How long an attempt waits at least, from its send: the busy time-out,
    // and no less than its line takes to begin at all.
    DWORD attemptFloorMs(size_t chars) const {
        return busyTimeOutMs > earliestLineMs(chars) ? busyTimeOutMs : earliestLineMs(chars);
    }
    // How long a line that has begun is read past its attempt's time-out:
    // the longest line at the port's rate, and a reply's time.
    DWORD lineReadMs() const { return wireMs(kLongestLine) + settleMs(); }
    // How long a send is owed at most, whatever bytes come: the longest
    // wait, the longest line and a reply's time.
    DWORD owedMs() const { return longestWaitMs() + lineReadMs(); }
    // The longest a scheduled attempt waits for its line to start: the busy
    // time-out, up to the longest reply time for a module known to be late.
    DWORD readAttemptMs() const {
        return busyTimeOutMs > kLongestReplyMs ? busyTimeOutMs : kLongestReplyMs;
    }
    // A blocking command's attempt: the longest wait.
    DWORD queryAttemptMs() const { return longestWaitMs(); }
    // How long a command waits for its device to come back: as long as its
    // attempt waits for its line (the busy time-out; a blocking command's
    // longest wait), and a reply's time.
    DWORD readAwayWaitMs() const { return busyTimeOutMs + settleMs(); }
    DWORD queryAwayWaitMs() const { return queryAttemptMs() + settleMs(); }
    // The longest attempt of a command of `chars` characters, from its send.
    DWORD readAttemptMs(size_t chars) const {
        return readAttemptMs() > earliestLineMs(chars) ? readAttemptMs() : earliestLineMs(chars);
    }
    DWORD queryAttemptMs(size_t chars) const {
        return queryAttemptMs() > earliestLineMs(chars) ? queryAttemptMs() : earliestLineMs(chars);
    }
    // One send of a request, from when it may leave to when its attempt is
    // over: the longest settling to leave, its attempt's time-out and the
    // line in progress then read to its end.
    DWORD readSendMs(size_t chars) const {
        return longestSettleMs() + readAttemptMs(chars) + lineReadMs();
    }
    DWORD querySendMs(size_t chars) const {
        return longestSettleMs() + queryAttemptMs(chars) + lineReadMs();
    }
    // Sends of a scheduled request: the first; one more after a time-out
    // (the device going away under an attempt counts as one); one more
    // after a wrong reply; one more after the second time-out with
    // ReOpenComOnError. A probe is asked once.
    static int readSends(bool timedOut, bool wrongReply, bool reopen) {
        return 1 + (timedOut ? 1 : 0) + (wrongReply ? 1 : 0) + (timedOut && reopen ? 1 : 0);
    }
    // A blocking command: once, and once more after its device came back.
    static int querySends(bool deviceBack) { return deviceBack ? 2 : 1; }
    // The rest after `unanswered` requests in a row: none before two.
    static DWORD restMs(int unanswered) {
        if (unanswered < 2)
            return 0;
        const int doublings = unanswered - 2 < 3 ? unanswered - 2 : 3;
        const DWORD ms = kFirstRestMs << doublings;
        return ms < kLongestRestMs ? ms : kLongestRestMs;
    }
    // The late-module wait: a module whose requests given up brought their
    // lines after they ended is awaited 1.5 times as long as the latest of
    // those took and a reply's time, at most the longest reply time and
    // never less than the busy time-out.
    DWORD lateModuleWaitMs(DWORD latestMs) const {
        DWORD wait = latestMs * 3 / 2 + settleMs();
        wait = wait < kLongestReplyMs ? wait : kLongestReplyMs;
        return wait > busyTimeOutMs ? wait : busyTimeOutMs;
    }
};

inline Bounds BoundsAt(int baud, int busyTimeOutMs) {
    Bounds b;
    b.baud = static_cast<DWORD>(baud);
    b.charUs = 10u * 1000000u / b.baud;
    b.busyTimeOutMs = static_cast<DWORD>(busyTimeOutMs);
    return b;
}

} // namespace explore
