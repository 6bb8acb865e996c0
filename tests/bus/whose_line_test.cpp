// Whose is a line: modules on one port whose every channel reads a value of
// its own, read round after round through the scheduler while they answer
// late, not at all, or late after not at all. A value is its own channel's
// or none, never another's, and the port goes on delivering.
#include "tests/bus/bus_fixture.h"

#include "bus/reply_reader.h"
#include "tests/support/bus_script.h"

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
                const int begun = ScanBegin(r.handle, &record);
                if (begun == SCAN_RESTING) {
                    plat::clock::Advance(1);
                    continue; // its turn passes
                }
                EXPECT_EQ(begun, 1);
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

// Scripts that once put a value on another channel, or took an older
// request's line: a module that stops for a moment and comes back slow, a
// burst of noise in a reply's time. Each value taken must be the line of a
// send of its own command and request.
namespace script {

using busscript::Spoilt;
using busscript::Step;

busscript::Spoilt Silent() {
    return {Fault::Silent, 0};
}
busscript::Spoilt Late(int ms) {
    return {Fault::Late, ms};
}
// Late, and sent at its own time, whatever else is on the line.
busscript::Spoilt Adrift(int ms) {
    return {Fault::Unordered, ms};
}
busscript::Spoilt Fine() {
    return {Fault::None, 0};
}
busscript::Spoilt Spoilt(Fault fault) {
    return {fault, 0};
}
Step Read(int address, int channel, std::vector<busscript::Spoilt> replies = {}) {
    Step s;
    s.address = address;
    s.channel = channel;
    s.replies = std::move(replies);
    return s;
}
// "$AAM" (0) or "$AA2" (1), blocking.
Step Query(int address, int which, std::vector<busscript::Spoilt> replies = {}) {
    Step s = Read(address, which, std::move(replies));
    s.kind = Step::Kind::Query;
    return s;
}
Step Noise(int bytes, int ms) {
    Step s;
    s.kind = Step::Kind::Noise;
    s.bytes = bytes;
    s.ms = ms;
    return s;
}
Step Wait(int ms) {
    Step s;
    s.kind = Step::Kind::Wait;
    s.ms = ms;
    return s;
}
// One pass over modules 1 and 2: channels 0, 1, 2, then 0 again, of each.
const std::vector<std::pair<int, int>> kPassOfTwoModules = {{1, 0}, {1, 1}, {1, 2}, {1, 0},
                                                            {2, 0}, {2, 1}, {2, 2}, {2, 0}};
// Each channel read `times` in a row, channel after channel.
std::vector<Step> Each(std::vector<std::pair<int, int>> channels, int times) {
    std::vector<Step> steps;
    for (const auto& [address, channel] : channels)
        for (int i = 0; i < times; ++i)
            steps.push_back(Read(address, channel));
    return steps;
}
// Channels 0 to 2 of each module in turn, round after round.
std::vector<Step> Rounds(const std::vector<int>& modules, int rounds) {
    std::vector<Step> steps;
    for (int round = 0; round < rounds; ++round)
        for (int address : modules)
            for (int channel = 0; channel < 3; ++channel)
                steps.push_back(Read(address, channel));
    return steps;
}
std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}
// Module 01 stops answering, and its lines are waited out: the port has
// shown lost lines.
std::vector<Step> ModuleOneFallsSilent(bool waitAfterLast = true) {
    std::vector<Step> steps{Read(1, 0, {Silent(), Silent()}), Read(1, 1, {Silent(), Silent()}),
                            Wait(2100), Read(1, 2, {Silent(), Silent()})};
    if (waitAfterLast)
        steps.push_back(Wait(2100));
    return steps;
}

struct Case {
    const char* what;
    busscript::Setup setup;
    std::vector<Step> steps;
};

const busscript::Setup kThree{BRAND_QARL, 300, {1, 2, 3}, {}};
const busscript::Setup kTwo{BRAND_QARL, 300, {1, 2}, {}};
const busscript::Setup kAlone{BRAND_QARL, 50, {1}, {}};
const std::vector<std::pair<int, int>> kAloneChannels{{1, 0}, {1, 1}, {1, 2}};

class Scripts : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

TEST_P(Scripts, EveryValueIsItsOwnRequestsLine) {
    const busscript::Outcome outcome = busscript::Run(GetParam().setup, GetParam().steps);
    EXPECT_GT(outcome.taken, 0);
    EXPECT_EQ(outcome.wrong, 0) << outcome.firstWrong;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Scripts,
    ::testing::Values(
        // A line 630 ms late, its resend lost, and the next module's reply
        // lost in the same moment.
        Case{"aLateLineWhereTheNextModulesReplyIsLost", kThree,
             Then(Then(Each({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}}, 2),
                       ModuleOneFallsSilent()),
                  {Read(2, 2, {Late(630), Silent()}), Read(3, 0, {Silent()}), Read(3, 1)})},
        // Lines of a request asked again, late by less than they were
        // awaited, beside a module that fell silent.
        Case{"lateLinesOfARequestAskedAgain", kThree,
             Then(Then(Each({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}}, 2),
                       ModuleOneFallsSilent(false)),
                  {Read(2, 2, {Fine(), Late(630), Late(150)}),
                   Read(2, 1, {Silent(), Fine(), Late(400)}), Read(2, 0, {Late(400)}),
                   Read(2, 0, {Silent()}), Read(2, 0), Read(2, 1), Read(2, 2)})},
        // At a busy time-out of 100 ms a module stops answering, then
        // comes back a second late, its neighbour on time.
        Case{
            "stopsThenComesBackASecondLate", busscript::Setup{BRAND_XX04, 100, {1, 2}, {}},
            Then(Then(Then(Each(kPassOfTwoModules, 1), Each(kPassOfTwoModules, 1)),
                      {Read(1, 1, {Silent(), Silent(), Silent()}), Read(1, 0, {Silent()}),
                       Read(1, 1, {Silent(), Silent()}), Read(1, 1, {Silent(), Silent(), Silent()}),
                       Read(2, 1), Read(1, 0, {Late(986), Silent(), Fine()}), Read(2, 0),
                       Read(1, 1, {Late(1054)}), Wait(247),
                       Read(1, 1, {Late(971), Late(929), Silent()}),
                       Read(1, 1, {Fine(), Silent(), Silent()}), Read(1, 0, {Fine(), Late(993)}),
                       Read(1, 2, {Silent(), Fine(), Late(943)}), Read(1, 2, {Late(916)}),
                       Read(1, 0, {Fine(), Silent()})}),
                 Rounds({1, 2}, 3))},
        // A burst of noise in the command's reply time, then the command's
        // own line, late: noise proves nothing.
        Case{"aBurstInTheReplyTimeThenTheLateLine", kTwo,
             Then(Each({{1, 0}, {1, 1}, {2, 0}}, 2),
                  {Noise(2, 20), Read(1, 0, {Late(100), Late(100)}), Read(1, 1), Read(2, 0),
                   Read(1, 2)})},
        Case{"aBurstBeforeABlockingCommandsLateLine", kTwo,
             Then(Each({{1, 0}, {1, 1}}, 2),
                  {Noise(2, 20), Query(1, 1, {Late(100)}), Query(1, 0), Read(1, 0), Read(2, 0)})},
        // Lines 1.4 s late, spoilt as too long or in a burst, or answering a
        // blocking command: none of them may let a bet on time go on.
        Case{"lateLinesSpoiltOrInABurst", kThree,
             Then(Then(Each({{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}}, 2),
                       ModuleOneFallsSilent()),
                  {Noise(4, 49),
                   Query(3, 1, {Spoilt(Fault::Overlong), Spoilt(Fault::Overlong), Late(1400)}),
                   Noise(7, 22), Query(2, 1, {Spoilt(Fault::NoiseBurst)}),
                   Read(2, 0, {Late(1400), Spoilt(Fault::Overlong)}),
                   Read(2, 0, {Late(1400), Late(1400)}), Read(2, 0), Read(3, 1), Read(2, 2),
                   Read(3, 0), Read(2, 1), Read(3, 2)})},
        // A module's line 1.8 s late comes after the replies other modules
        // gave to later commands: only its own fence proves its sends.
        Case{"aLateLineAfterOtherModulesReplies", kThree,
             Then(Each({{1, 0}, {2, 0}, {3, 0}}, 2),
                  {Read(2, 0, {Adrift(1800)}), Read(1, 0), Read(1, 1), Read(3, 0), Read(3, 1),
                   Read(1, 2), Read(2, 1), Read(2, 0), Read(1, 0)})},
        // Late lines of two modules at once, each keeping its own order
        // only, one of them over another's reply.
        Case{"lateLinesOfTwoModulesCross", kThree,
             Then(Each({{1, 0}, {2, 0}, {3, 0}}, 2),
                  {Read(1, 0, {Adrift(900)}), Read(2, 1, {Adrift(300)}), Read(3, 2),
                   Read(1, 1, {Adrift(600), Adrift(100)}), Read(2, 0), Read(3, 0, {Adrift(1500)}),
                   Read(1, 2), Read(2, 2), Read(3, 1), Read(1, 0), Read(2, 1), Read(3, 2)})},
        // Fences refused and answered late: a refusal is a fence's own line,
        // and a query of another module leaves while they are owed.
        Case{"fencesAnsweredLateAndRefused",
             busscript::Setup{BRAND_QARL, 50, {1, 2}, {}},
             {Read(2, 0, {Late(530), Late(265), Late(176)}),
              Read(2, 0, {Spoilt(Fault::Question), Spoilt(Fault::Question)}),
              Query(1, 0, {Adrift(858)}), Query(2, 0, {Late(1350)}), Wait(50)}},
        // A slow spell of the only module on the port: its channels follow
        // one another, and no second fault is needed.
        Case{"aSlowSpellOfTheOnlyModule", kAlone,
             Then(Then(Each(kAloneChannels, 3), {Read(1, 0, {Silent(), Silent()}), Wait(2100),
                                                 Read(1, 1, {Silent(), Silent()}), Wait(2100)}),
                  {Read(1, 0, {Late(111), Late(153)}), Read(1, 1, {Late(116), Late(116)}),
                   Read(1, 2, {Late(122), Late(159)}), Read(1, 0, {Late(138)}),
                   Read(1, 1, {Late(136)}), Read(1, 0), Read(1, 1), Read(1, 2), Read(1, 0)})},
        // The same after attempts left unanswered, some late lines taken.
        Case{
            "aSlowSpellAfterUnansweredAttempts", kAlone,
            Then(Then(Each(kAloneChannels, 3), {Read(1, 0, {Silent(), Silent()}), Wait(2100),
                                                Read(1, 1, {Silent(), Silent()}), Wait(2100)}),
                 {Read(1, 0, {Late(140), Silent()}), Read(1, 1, {Silent(), Silent()}),
                  Read(1, 2, {Late(140), Silent()}), Read(1, 0, {Late(140), Silent()}),
                  Read(1, 1, {Late(140), Silent()}), Read(1, 0, {Silent()}), Read(1, 1, {Silent()}),
                  Read(1, 2, {Late(130), Silent()}), Read(1, 0, {Silent()}), Read(1, 1, {Silent()}),
                  Read(1, 2, {Silent(), Silent()}), Read(1, 0, {Late(114), Silent()}), Read(1, 0),
                  Read(1, 1), Read(1, 2), Read(1, 0)})}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace script

} // namespace
