// The explorer from the command line (scripts/explore.sh): every scenario
// of a scope, how many schedules each covered, and each kind of violation
// with the readable trace of the first schedule that showed it.
//
//   wire_explore [small|large] [--only TEXT] [--most N] [--traces N] [--quantum MS]
//                [--path 0.1.0.2]
// With --path, the one schedule of that choice path is traced, in each
// scenario --only names.
#include "tests/explore/scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string scope = "small", only, path;
    long most = 2000000;
    int traces = 1;
    explore::Stepping stepping;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "small" || a == "large")
            scope = a;
        else if (a == "--only" && more)
            only = argv[++i];
        else if (a == "--most" && more)
            most = std::atol(argv[++i]);
        else if (a == "--traces" && more)
            traces = std::atoi(argv[++i]);
        else if (a == "--path" && more)
            path = argv[++i];
        else if (a == "--quantum" && more)
            stepping.quantum = static_cast<DWORD>(std::atol(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: %s [small|large] [--only TEXT] [--most N] [--traces N] "
                         "[--quantum MS] [--path P]\n",
                         argv[0]);
            return 2;
        }
    }
    explore::Explorer explorer;
    long schedules = 0, violating = 0;
    for (const explore::Scenario& sc : explore::Scenarios(scope)) {
        if (!only.empty() && sc.name.find(only) == std::string::npos)
            continue;
        if (!path.empty()) {
            std::printf("%s, path %s:\n", sc.name.c_str(), path.c_str());
            for (const std::string& line :
                 explore::Trace(explorer, sc, stepping, explore::ParsePath(path)))
                std::printf("%s\n", line.c_str());
            continue;
        }
        const explore::Findings found = explore::Explore(explorer, sc, stepping, most);
        schedules += found.schedules;
        for (const auto& [kind, k] : found.kinds)
            violating += k.schedules;
        std::fputs(explore::Report(explorer, sc, stepping, found, traces).c_str(), stdout);
        std::fflush(stdout);
    }
    if (path.empty())
        std::printf("%s scope: %ld schedules, %ld with a violation\n", scope.c_str(), schedules,
                    violating);
    return violating == 0 ? 0 : 1;
}
