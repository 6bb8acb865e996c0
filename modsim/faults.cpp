/*
 * Names the fault kinds, picks the fault each reply gets and spoils the reply bytes to match.
 * FaultSource::Next uses a matching injected fault first and otherwise draws one from a shuffled
 * bag with a single seeded engine, so equal seeds repeat the same sequence; SetRandom reseeds and
 * empties the bag. ReplyBytes then turns a reply text and its fault into the bytes that leave.
 */
#include "modsim/faults.h"

#include "modsim/line.h"
#include "modsim/module.h"

#include <algorithm>

namespace modsim {
namespace {

// Table order is AllFaults' order; None is not listed, so FaultName gives "none" for it and
// FaultNamed never returns it.
constexpr std::pair<Fault, const char*> kFaultNames[] = {
    {Fault::Silent, "silent"},
    {Fault::Question, "question"},
    {Fault::WrongChecksum, "checksum"},
    {Fault::Split, "split"},
    {Fault::Overlong, "overlong"},
    {Fault::Garbage, "garbage"},
    {Fault::Late, "late"},
    {Fault::ClosePort, "close"},
    {Fault::Truncated, "truncated"},
    {Fault::NoiseBurst, "noise"},
    {Fault::Unordered, "unordered"},
    {Fault::Queued, "queued"},
    {Fault::Away, "away"},
};

} // namespace

const char* FaultName(Fault fault) {
    for (const auto& [kind, name] : kFaultNames)
        if (kind == fault)
            return name;
    return "none";
}

std::optional<Fault> FaultNamed(std::string_view name) {
    for (const auto& [kind, text] : kFaultNames)
        if (name == text)
            return kind;
    return std::nullopt;
}

std::vector<Fault> AllFaults() {
    std::vector<Fault> all;
    for (const auto& entry : kFaultNames)
        all.push_back(entry.first);
    return all;
}

std::string Noise(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

void FaultSource::SetRandom(const RandomFaults& faults) {
    random_ = faults;
    engine_.seed(faults.seed);
    bag_.clear();
}

DrawnFault FaultSource::Next(std::vector<InjectedFault>& injected, int address,
                             std::string_view command) {
    DrawnFault drawn;
    // Only the first entry for this address with a nonzero count and a matching command prefix is
    // used; an empty command matches every command, and a negative count never runs down.
    for (auto& f : injected)
        if (f.address == address && f.count != 0 &&
            command.substr(0, f.command.size()) == f.command) {
            drawn.fault = f.fault;
            drawn.lateMs = f.lateMs;
            if (f.fault == Fault::Away)
                drawn.reopenMs = f.lateMs;
            if (f.count > 0)
                --f.count;
            break;
        }
    // The rate is drawn only when no injected fault applied, since && stops before the draw.
    if (drawn.fault == Fault::None && !random_.kinds.empty() &&
        std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < random_.rate) {
        // Kinds come out of a shuffled bag, so that a short run meets each.
        if (bag_.empty()) {
            bag_ = random_.kinds;
            std::shuffle(bag_.begin(), bag_.end(), engine_);
        }
        drawn.fault = bag_.back();
        bag_.pop_back();
        drawn.lateMs = std::uniform_int_distribution<int>(0, std::max(0, random_.lateMs))(engine_);
        drawn.reopenMs = random_.reopenMs;
        if (drawn.fault == Fault::Away) {
            const int longest = std::max(1, random_.awayMs);
            // With awayMs 3000 the port stays away 1001..3000 ms; with awayMs 500 it is exactly
            // 500.
            drawn.reopenMs =
                std::uniform_int_distribution<int>(std::min(1001, longest), longest)(engine_);
        }
    }
    if (drawn.fault != Fault::None)
        ++counts_[drawn.fault];
    return drawn;
}

std::vector<std::pair<Fault, uint64_t>> FaultSource::Counts() const {
    return {counts_.begin(), counts_.end()};
}

std::string ReplyBytes(const std::string& text, const std::string& address, bool checksum,
                       Fault fault, uint32_t noiseSeed) {
    std::string bytes = text;
    switch (fault) {
    case Fault::Question:
        bytes = "?" + address;
        break;
    case Fault::Overlong:
        bytes = ">" + std::string(199, '9');
        break;
    case Fault::Garbage:
        bytes = std::string("\x15\x7F%&garbage", 11);
        break;
    case Fault::NoiseBurst:
        bytes = Noise(200, noiseSeed);
        break;
    default:
        break;
    }
    const bool noReply = fault == Fault::Garbage || fault == Fault::NoiseBurst;
    // The checksum covers the spoiled text, so a Question reply carries the right checksum for its
    // own bytes.
    if (checksum && !noReply)
        bytes += Hex(Checksum(bytes) + (fault == Fault::WrongChecksum ? 1u : 0u));
    if (fault != Fault::NoiseBurst)
        bytes += '\r';
    if (fault == Fault::Truncated)
        bytes.resize(bytes.size() / 2);
    return bytes;
}

} // namespace modsim
