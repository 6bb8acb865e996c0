// modsim: plays modules on pseudo-terminals linked as COMn into a folder.
// `modsim --help` tells the arguments and the module types and cards it
// plays; a wrong argument ends it with status 2.
//
// Every received line is printed with its time stamp, and so is every change
// of a module's output lines or watchdog and every value an analog output
// took. Ctrl-C ends it, with a count of the faults it injected.
#include "modsim/cli.h"
#include "modsim/simulator.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    modsim::cli::Options options;
    const std::string wrong =
        modsim::cli::Parse(std::vector<std::string>(argv + 1, argv + argc), &options);
    if (options.help) {
        std::fputs(modsim::cli::Help().c_str(), stdout);
        return 0;
    }
    if (!wrong.empty()) {
        std::fprintf(stderr, "modsim: %s\n%s", wrong.c_str(), modsim::cli::Usage().c_str());
        return 2;
    }
    const std::string& dir = options.dir;
    modsim::Simulator sim(dir);
    std::set<int> ports;
    std::vector<std::pair<int, modsim::SimModule*>> placed;
    for (const auto& m : options.modules) {
        if (ports.insert(m.com).second) {
            errno = 0;
            if (!sim.AddPort(m.com)) {
                // The terminal's calls leave the reason in errno.
                const int error = errno;
                std::fprintf(stderr, "modsim: cannot make COM%d in %s: %s\n", m.com, dir.c_str(),
                             error ? std::strerror(error) : "no pseudo-terminal to be had");
                return 1;
            }
            sim.SetPacing(m.com, options.baud, options.turnaround, options.frame);
            std::printf("COM%d -> %s/COM%d\n", m.com, dir.c_str(), m.com);
        }
        placed.emplace_back(m.com, sim.AddModule(m.com, m.module));
        if (!m.AlwaysOn())
            sim.SetPresence(m.com, m.module.address, m.presence);
    }
    // What each module's outputs and watchdog showed when last printed.
    std::vector<std::pair<uint32_t, bool>> shownState(placed.size());
    std::vector<size_t> shownAnalog(placed.size()); // analog values printed so far
    // What the output cards in a controller's slots showed when last printed.
    std::vector<std::array<uint32_t, 8>> shownCards(placed.size());
    sim.SetRandomFaults(options.faults);
    std::fflush(stdout);
    // The stop signals are taken here, between two rounds, never by a handler
    // on the simulator's thread, which inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    sim.Start();
    const timespec noWait{0, 0};
    while (sigtimedwait(&stopSignals, nullptr, &noWait) < 0) {
        sim.WaitForLines(1, 100);
        for (const modsim::ReceivedLine& line : sim.TakeLines()) {
            std::printf("%10.3f ms  COM%d  %s", line.ms, line.com, line.text.c_str());
            if (modsim::ComesLate(line.fault))
                std::printf("  (fault: %s, %d ms)", modsim::FaultName(line.fault), line.lateMs);
            else if (line.fault != modsim::Fault::None)
                std::printf("  (fault: %s)", modsim::FaultName(line.fault));
            std::printf("\n");
        }
        sim.Edit([&] {
            for (size_t i = 0; i < placed.size(); ++i) {
                const modsim::SimModule& m = *placed[i].second;
                for (; shownAnalog[i] < m.analogReceived.size(); ++shownAnalog[i]) {
                    const modsim::AnalogReceived& r = m.analogReceived[shownAnalog[i]];
                    std::printf("%10.3f ms  COM%d  module %02X: output %d %s %.3f\n", sim.NowMs(),
                                placed[i].first, m.address, r.channel,
                                r.safe ? "took its safe value" : "received", r.value);
                }
                for (size_t slot = 0; m.controller && slot < m.cards.size(); ++slot) {
                    const modsim::SimCard& card = m.cards[slot];
                    const bool output = card.kind == modsim::CardKind::DigitalOut32 ||
                                        card.kind == modsim::CardKind::DigitalOut8;
                    if (!output || card.digitalOut == shownCards[i][slot])
                        continue;
                    shownCards[i][slot] = card.digitalOut;
                    std::printf("%10.3f ms  COM%d  module %02X slot %zu: outputs 0x%X\n",
                                sim.NowMs(), placed[i].first, m.address, slot, card.digitalOut);
                }
                std::pair<uint32_t, bool> now{m.digitalOut, m.watchdog.tripped};
                if (now == shownState[i])
                    continue;
                shownState[i] = now;
                std::printf("%10.3f ms  COM%d  module %02X: outputs 0x%X%s\n", sim.NowMs(),
                            placed[i].first, m.address, m.digitalOut,
                            m.watchdog.tripped ? ", watchdog tripped" : "");
            }
        });
        std::fflush(stdout);
    }
    sim.Stop();
    std::string counts;
    for (const auto& [fault, count] : sim.FaultCounts())
        counts += std::string(counts.empty() ? " " : ", ") + modsim::FaultName(fault) + " " +
                  std::to_string(count);
    if (!counts.empty())
        std::printf("faults injected:%s\n", counts.c_str());
    std::fflush(stdout);
    return 0;
}
