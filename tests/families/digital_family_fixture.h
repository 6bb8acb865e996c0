// Helpers of the digital input and output family tests, for every build's
// families: modules placed as the tests use them, and what they answer.
#pragma once

#include "tests/families/digital_bus_fixture.h"

#include <string>
#include <vector>

// The record layout all digital families share.
#define DIGITAL_ENTRY(Prefix)                                                                      \
    const FamilyEntry k##Prefix{                                                                   \
        Prefix##_ModuleProc, Prefix##_ProcessModule, 1576, 392, 392, 396, 432};

namespace digitaltest {

using Lines = std::vector<std::string>;
inline const Lines kProbe = {"$012", "$01M"};

inline Lines Join(const Lines& a, const Lines& b) {
    Lines all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

struct Watchdog {
    bool on;
    int32_t seconds;
    WORD value;
};

class DigitalInputTest : public DigitalBusTest {
  protected:
    // `off`: the watchdog settings of a module placed without any.
    explicit DigitalInputTest(Watchdog off) : watchdogOff_(off) {}

    // A module of `outputs` lines from `mask` at `address`, one sample a second.
    HostModule& Placed(const FamilyEntry& family, WORD mask, int outputs, int address,
                       Watchdog watchdog) {
        HostModule& m = Module(family, outputs, address);
        m.Mask() = mask;
        m.Send(MODMSG_LOADED); // the outputs' channel numbers from the mask
        m.Measure().Use_Global_Settings = 0;
        m.Measure().Sample_Distance = 1.0;
        m.Measure().Watchdog_On = watchdog.on;
        m.Measure().Watchdog_Time = watchdog.seconds;
        m.Measure().Watchdog_Value = watchdog.value;
        for (int k = 0; k < outputs; ++k)
            m.Send(MODMSG_TIMEBASE, k);
        return m;
    }
    HostModule& Placed(const FamilyEntry& family, WORD mask, int outputs, int address) {
        return Placed(family, mask, outputs, address, watchdogOff_);
    }
    // The newest sample of every output.
    static std::vector<float> Outputs(HostModule& m) {
        std::vector<float> values;
        for (int k = 0; k < m.record.outputCount; ++k) {
            const auto& blocks = vnxhost::ReleasedBlocks(&m.connectors[k]);
            values.push_back(blocks.empty() ? -1.0f : blocks.back().samples.back());
        }
        return values;
    }
    void Remove(HostModule& m, modsim::SimModule* s) {
        Discard(m, s);
        vnxhost::ClearRecords();
    }
    // Starts a one-line module of `model` (of type `series`) at `address`,
    // expects `lines` from the start and its first reading (five with the
    // watchdog set up), and removes it.
    void ExpectStartAndReading(const FamilyEntry& family, int address, int model, Watchdog watchdog,
                               const Lines& lines, const std::string& series = "") {
        HostModule& m = Placed(family, 0x01, 1, address, watchdog);
        modsim::SimModule* s = Played(address, model, series);
        sim().ClearLines();
        ASSERT_EQ(m.Send(MODMSG_START), 1);
        EXPECT_EQ(ScanRequestCount(), 1) << "one request for the module";
        ASSERT_TRUE(PassAt(m, 0.0));
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), lines);
        const bool armed = lines.size() == 5; // the set-up with the watchdog on
        EXPECT_EQ(WatchdogInterval(1) > 0, armed) << "the port's keep-alive with the set-up";
        sim().Edit([&] { EXPECT_EQ(s->watchdog.on, armed) << "the module's watchdog"; });
        Remove(m, s);
    }

  private:
    Watchdog watchdogOff_;
};

class DigitalOutputTest : public DigitalBusTest {
  protected:
    // A module with `inputs` worksheet inputs on outputs `mask`, on COM1 at
    // address 1, writing every 2 s.
    HostModule& Output(const FamilyEntry& family, int inputs, WORD mask) {
        HostModule& m = Module(family, 0, 1, inputs);
        m.Mask() = mask;
        m.Measure().Use_Global_Settings = 0;
        m.Measure().Sample_Distance = 2.0;
        m.Measure().Watchdog_On = 0;
        return m;
    }
    // The lines sent but the port's keep-alive.
    Lines Writes() {
        Lines writes;
        for (const std::string& line : sentTexts())
            if (line != "~**")
                writes.push_back(line);
        return writes;
    }
    // Starts a module of `model` (of type `series`), gives it a block per
    // input with `newest` samples last, and expects the one write of its
    // first period and the module's `outputs` after it.
    void ExpectFirstWrite(const FamilyEntry& family, int model, WORD mask,
                          const std::vector<float>& newest, const std::string& write,
                          uint32_t outputs, const std::string& series = "") {
        HostModule& m = Output(family, static_cast<int>(newest.size()), mask);
        modsim::SimModule* s = Played(1, model, series);
        StartAll();
        for (size_t k = 0; k < newest.size(); ++k)
            vnxhost::QueueInputBlock(&m.record, static_cast<int>(k), {0.0f, newest[k]});
        ASSERT_TRUE(PassAt(m, 0.0));
        EXPECT_EQ(Writes(), Lines{write});
        sim().Edit([&] { EXPECT_EQ(s->digitalOut, outputs); });
        Discard(m, s);
    }
    // The start refused as `c` says: the warning, the stops and the question.
    static void ExpectRefused(HostModule& m, const Refusal& c) {
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        ASSERT_EQ(plat::ui::MessageBoxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(plat::ui::MessageBoxes()[0].text,
                      "Module does not response. Continue experiment?");
        }
    }
};

} // namespace digitaltest
