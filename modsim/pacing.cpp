#include "modsim/pacing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace modsim {

double CharacterMs(int baud, const LineFrame& frame) {
    if (baud <= 0)
        return 0.0;
    const int bits = 1 + frame.dataBits + (frame.parity ? 1 : 0) + frame.stopBits;
    return 1000.0 * bits / baud;
}

double Pacing::ReplyStart(double arrivalMs, size_t commandLength, bool afterLine) const {
    // The command occupies the wire for its own length; the reply follows after
    // the turnaround, and not before the line is free.
    double commandEnd = std::max(arrivalMs, rxFirstMs + (commandLength + 1) * charMs);
    return (afterLine ? std::max(commandEnd, lineFreeMs) : commandEnd) + turnaroundMs;
}

// A character is in only when its last stop bit is: each byte leaves at the
// end of its own wire time.
double Pacing::Queue(const std::string& bytes, double start, bool split, bool ownTime) {
    std::vector<OutByte> line;
    double t = start;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (split && i > 0 && i % std::max<size_t>(1, bytes.size() / 3) == 0)
            t += 15; // a pause in the middle of the reply
        t += charMs;
        line.push_back({t, bytes[i], false, -1, ownTime});
    }
    Place(line);
    if (!ownTime)
        lineFreeMs = t;
    return t;
}

void Pacing::QueueUnasked(const std::string& bytes, double nowMs, double overMs) {
    if (bytes.empty())
        return;
    auto waited =
        std::find_if(out.rbegin(), out.rend(), [](const OutByte& b) { return !b.ownTime; });
    double start = std::max(nowMs, waited == out.rend() ? 0.0 : waited->dueMs);
    double step = std::max(charMs, overMs / static_cast<double>(bytes.size()));
    std::vector<OutByte> line;
    for (size_t i = 0; i < bytes.size(); ++i)
        line.push_back({start + static_cast<double>(i + 1) * step, bytes[i]});
    Place(line);
    lineFreeMs = std::max(lineFreeMs, start + static_cast<double>(bytes.size()) * step);
}

void Pacing::QueueClose(double atMs, double reopenMs) {
    Place({{atMs, 0, true, reopenMs}});
}

void Pacing::Place(const std::vector<OutByte>& line) {
    const auto atOwnTime = [](const OutByte& b) { return b.ownTime; };
    if (line.empty())
        return;
    // Lines that wait their turn follow each other: they go last.
    if (!line.front().ownTime && std::none_of(out.begin(), out.end(), atOwnTime)) {
        out.insert(out.end(), line.begin(), line.end());
        return;
    }
    // Two characters overlap when their ends lie less than a character time
    // apart; the slack keeps a line's own neighbours, a character time apart
    // but for rounding, from counting.
    const double overlap = charMs - 1e-6;
    for (const OutByte& b : line) {
        // The two characters become one garbled one, in the slot of the one
        // that was queued first.
        bool collided = false;
        for (OutByte& queued : out)
            if (!b.close && !queued.close && (b.ownTime || queued.ownTime) &&
                std::abs(queued.dueMs - b.dueMs) < overlap) {
                queued.byte = kCollided;
                collided = true;
            }
        if (collided)
            continue;
        auto at = out.end();
        while (at != out.begin() && std::prev(at)->dueMs > b.dueMs)
            --at;
        out.insert(at, b);
    }
}

DueOutput Pacing::TakeDue(double nowMs) {
    DueOutput due;
    while (!out.empty() && out.front().dueMs <= nowMs) {
        if (out.front().close) {
            due.close = true;
            due.reopenMs = out.front().reopenMs;
            break;
        }
        if (Held())
            break;
        due.bytes += out.front().byte;
        out.pop_front();
        if (allowance)
            --*allowance;
    }
    return due;
}

} // namespace modsim
