// Whose is a line: modules on one port whose every channel reads a value of
// its own, read round after round through the scheduler while they answer
// late, not at all, or late after not at all. A value is its own channel's
// or none, never another's, and the port goes on delivering.
#include "tests/bus/bus_fixture.h"

#include "bus/reply_reader.h"

#include <functional>
#include <vector>

namespace {

using bustest::BusTest;
using modsim::Fault;

struct Scenario {
    const char* what;
    BrandCode brand;
    int busyTimeOut;
    std::vector<int> modules; // on COM1, eight channels each
    int absent;               // a module read but not on the line (0: none)
    std::function<void(modsim::Simulator&)> faults;
    DWORD runMs;
};

class WhoseLine : public BusTest, public ::testing::WithParamInterface<Scenario> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        sim().SetPacing(1, 9600, 2, modsim::LineFrame{8, false, 1});
        std::strcpy(record.name, "KR2019-00");
    }

    struct Read {
        int address;
        int channel;
        int handle;
        float value;
    };

    // Round after round over every channel of every module until `runMs` are
    // over; each request to its end. The values that came on other channels.
    int readRounds(std::vector<Read>& reads, DWORD runMs, int& delivered) {
        int wrong = 0;
        const DWORD start = plat::clock::Now();
        while (plat::clock::Now() - start < runMs) {
            for (Read& r : reads) {
                r.value = -1;
                EXPECT_EQ(ScanBegin(r.handle, &record), 1);
                ScanState s = ScanStep(1);
                for (int steps = 0; s == SS_BUSY && steps < 100000; ++steps) {
                    plat::clock::Advance(1);
                    s = ScanStep(1);
                }
                if (s == SS_READY) {
                    ++delivered;
                    const float expected =
                        static_cast<float>(modsim::DistinctValue(r.address, r.channel));
                    if (r.value != expected) {
                        ADD_FAILURE()
                            << "#" << std::hex << r.address << r.channel << " read " << r.value
                            << " at " << std::dec << plat::clock::Now() - start << " ms";
                        ++wrong;
                    }
                }
                ScanRelease(1);
            }
        }
        return wrong;
    }

    ModuleRecord record{};
};

TEST_P(WhoseLine, NoValueLandsOnAnotherChannel) {
    const Scenario& c = GetParam();
    Brand = c.brand;
    BusyTimeOut = c.busyTimeOut;
    ASSERT_EQ(ScanInit(), 1);
    std::vector<Read> reads;
    std::vector<int> all = c.modules;
    if (c.absent)
        all.push_back(c.absent);
    for (int address : c.modules) {
        modsim::SimModule* m = addModule(1, address, 5019);
        sim().Edit([&] {
            for (int channel = 0; channel < 8; ++channel)
                m->analog[channel] =
                    modsim::ValueSource::Constant(modsim::DistinctValue(address, channel));
        });
    }
    for (int address : all)
        for (int channel = 0; channel < 3; ++channel)
            reads.push_back({address, channel, 0, 0});
    for (Read& r : reads)
        r.handle = ScanAddReadAi(1, r.address, r.channel, &r.value, FALSE);
    c.faults(sim());
    int delivered = 0;
    EXPECT_EQ(readRounds(reads, c.runMs, delivered), 0);
    // Once the faults are over, every module on the line delivers again.
    sim().ClearFaults(1);
    sim().SetRandomFaults({});
    plat::clock::Advance(ReplyReader::kLongestReplyMs + 100);
    std::vector<Read> after;
    for (const Read& r : reads)
        if (r.address != c.absent)
            after.push_back(r);
    for (Read& r : after)
        r.handle = ScanAddReadAi(1, r.address, r.channel, &r.value, FALSE);
    int deliveredAfter = 0;
    EXPECT_EQ(readRounds(after, 1000, deliveredAfter), 0);
    EXPECT_GE(deliveredAfter, static_cast<int>(after.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WhoseLine,
    ::testing::Values(Scenario{"silentSilentThenLateThenSilent",
                               BRAND_QARL,
                               300,
                               {1, 2, 3},
                               0,
                               [](modsim::Simulator& sim) {
                                   sim.InjectFault(1, 0x02, Fault::Silent, 2);
                                   sim.InjectFault(1, 0x02, Fault::Late, 1, 1100);
                                   sim.InjectFault(1, 0x02, Fault::Silent, 1);
                               },
                               4000},
                      Scenario{"lateBesideAModuleThatNeverAnswers",
                               BRAND_QARL,
                               300,
                               {1, 2},
                               3,
                               [](modsim::Simulator& sim) {
                                   sim.SetRandomFaults({{Fault::Late}, 0.3, 6, 600});
                               },
                               120000},
                      Scenario{"lateAfterALostReply",
                               BRAND_XX04,
                               0,
                               {1, 2},
                               0,
                               [](modsim::Simulator& sim) {
                                   sim.InjectFault(1, 0x01, Fault::Silent, 1);
                                   sim.InjectFault(1, 0x01, Fault::Late, 16, 130);
                               },
                               3000},
                      Scenario{"lateByMoreThanTheTimeOut",
                               BRAND_DEFAULT,
                               0,
                               {1, 2},
                               0,
                               [](modsim::Simulator& sim) {
                                   sim.InjectFault(1, 0x01, Fault::Silent, 1);
                                   sim.InjectFault(1, 0x01, Fault::Late, 6, 1520);
                               },
                               15000},
                      Scenario{"stopsThenComesBackLate",
                               BRAND_QARL,
                               300,
                               {1, 2},
                               0,
                               [](modsim::Simulator& sim) {
                                   sim.InjectFault(1, 0x01, Fault::Silent, 8);
                                   sim.InjectFault(1, 0x01, Fault::Late, 4, 1000);
                               },
                               8000},
                      Scenario{
                          "silentAndLateAtRandom",
                          BRAND_QARL,
                          300,
                          {1, 2, 3},
                          0,
                          [](modsim::Simulator& sim) {
                              sim.SetRandomFaults({{Fault::Silent, Fault::Late}, 0.2, 1, 2000});
                          },
                          60000}),
    [](const auto& info) { return std::string(info.param.what); });

// A blocking command that leaves once its wait for an owed line runs out
// takes its own reply, never the owed line.
TEST_F(WhoseLine, ABlockingCommandTakesNoLineOwedToAnother) {
    Brand = BRAND_QARL;
    BusyTimeOut = 300;
    ASSERT_EQ(ScanInit(), 1);
    addModule(1, 0x01, 5019);
    float value = 0;
    const int read = ScanAddReadAi(1, 0x01, 0, &value, FALSE);
    sim().InjectFault(1, 0x01, Fault::Late, 2, 1900);
    ASSERT_EQ(ScanBegin(read, &record), 1);
    ScanState s = ScanStep(1);
    while (s == SS_BUSY) {
        plat::clock::Advance(1);
        s = ScanStep(1);
    }
    ScanRelease(1);
    char buffer[40] = "$012";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    EXPECT_EQ(std::string(buffer).substr(0, 3), "!01");
}

} // namespace
