// Depth-first search by replay: a schedule is the list of choices made at
// its choice points. Each run follows a prefix of an earlier run's choices
// and takes the first option past it; the next prefix is the last choice
// that has an option left, moved on by one. The code under test keeps its
// state in globals, so each run starts from a fresh start instead of
// undoing steps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace explore {

class Choices {
  public:
    // The option taken (0 .. count-1) at the next choice point. `label`
    // says what the options are, for a trace (called only while tracing).
    int choose(int count, const std::function<std::string(int)>& label) {
        const size_t at = made_.size();
        int taken = at < prefix_.size() ? prefix_[at] : 0;
        if (taken >= count) // a replay that went another way: the tree is not what it was
            taken = count - 1, diverged_ = true;
        made_.push_back({taken, count});
        if (tracing_ && count > 1)
            trace_.push_back("  choice " + std::to_string(at) + ": " + label(taken) + " [" +
                             std::to_string(taken + 1) + "/" + std::to_string(count) + "]");
        return taken;
    }

    // Starts the run that follows `prefix`.
    void start(std::vector<int> prefix, bool tracing) {
        prefix_ = std::move(prefix);
        made_.clear();
        trace_.clear();
        tracing_ = tracing;
        diverged_ = false;
    }
    // The choices of the run that ended, as a prefix that replays it.
    std::vector<int> path() const {
        std::vector<int> p;
        for (const Made& m : made_)
            p.push_back(m.taken);
        return p;
    }
    // The prefix of the next schedule; false when every one was run.
    bool next(std::vector<int>& prefix) const {
        size_t n = made_.size();
        while (n > 0 && made_[n - 1].taken + 1 >= made_[n - 1].count)
            --n;
        if (n == 0)
            return false;
        prefix.clear();
        for (size_t i = 0; i + 1 < n; ++i)
            prefix.push_back(made_[i].taken);
        prefix.push_back(made_[n - 1].taken + 1);
        return true;
    }
    bool tracing() const { return tracing_; }
    bool diverged() const { return diverged_; }
    void note(std::string line) {
        if (tracing_)
            trace_.push_back(std::move(line));
    }
    const std::vector<std::string>& trace() const { return trace_; }

  private:
    struct Made {
        int taken;
        int count;
    };
    std::vector<int> prefix_;
    std::vector<Made> made_;
    std::vector<std::string> trace_;
    bool tracing_ = false;
    bool diverged_ = false;
};

inline std::string PathText(const std::vector<int>& path) {
    std::string text;
    for (int c : path)
        text += std::to_string(c) + ".";
    if (!text.empty())
        text.pop_back();
    return text;
}

inline std::vector<int> ParsePath(const std::string& text) {
    std::vector<int> path;
    size_t at = 0;
    while (at < text.size()) {
        path.push_back(std::atoi(text.c_str() + at));
        const size_t dot = text.find('.', at);
        at = dot == std::string::npos ? text.size() : dot + 1;
    }
    return path;
}

} // namespace explore
