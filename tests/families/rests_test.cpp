// Every family rests a module that stopped answering: the frame (kr2019), the
// function modules (kr2027, kr2085) and kr2096, each with a silent module
// beside one that answers on COM1, run on the test clock. The function
// modules' fixture places any family, with or without a port dialog.
#include "builds/families_5k.h"
#include "tests/families/function_module_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Family {
    const char* name;
    void (*registration)();
    BrandCode brand;
    int model;
    const char* className;
    // Its port dialog (null: none), the radios of a new hardware module and
    // of the analog input (0: the one offered first).
    const char* portDialog;
    int newRadio, analogRadio;
    size_t mask, port; // offsets in the settings
};

const Family kFamilies[] = {
    {"Kr2019", [] { Kr2019_Register(); }, BRAND_DEFAULT, 2019, "KR2019_MODULE", nullptr, 0, 0, 396,
     400},
    {"Kr2027", [] { Kr2027_Register(); }, BRAND_QARL, 5027, "I5027_MODULE", "DLG_PORT_2027", 1330,
     1333, 392, 396},
    {"Kr2085", [] { Kr2085_Register(); }, BRAND_QARL, 5085, "I5085_MODULE", "DLG_PORT_2085", 1320,
     1323, 392, 396},
    {"Kr2096", [] { Kr2096_Register(); }, BRAND_DEFAULT, 2096, "KR2096_MODULE", "DLG_PORT_2096",
     1300, 0, 392, 396}, // an input instance of ports A and B
};

void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

class Rests : public FunctionModuleTest, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        FunctionModuleTest::SetUp();
        Register(GetParam().registration, GetParam().brand);
    }
    // A hardware module at `address` read every `seconds`, on channel 0
    // only; a failed request neither stops nor pauses it.
    vnxhost::ModuleInstance* Reader(int address, double seconds) {
        const Family& f = GetParam();
        Simulated(f.model, address);
        vnxhost::ModuleInstance* m =
            f.portDialog ? Place(f.className, f.portDialog, f.newRadio, f.analogRadio)
                         : Create(f.className);
        EXPECT_EQ(plat::ui::StepsLeft(), 0u);
        BYTE* bytes = m->settings.data();
        *reinterpret_cast<int32_t*>(bytes + 388) = address;
        *reinterpret_cast<WORD*>(bytes + f.mask) = 1;
        *reinterpret_cast<ComPortConfig*>(bytes + f.port) = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        auto& measure = *reinterpret_cast<MeasureParams*>(bytes + 432);
        measure.Use_Global_Settings = 0;
        measure.Sample_Distance = seconds;
        measure.Error_Stop = 0;
        measure.Error_Wait_Min = 0;
        m->record.outputCount = 1;
        return m;
    }
    vnxhost::ModuleInstance* Create(const std::string& className) {
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", 0, 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        EXPECT_TRUE(m && answer);
        return m;
    }
    static bool To(const modsim::ReceivedLine& line, const char* address) {
        return line.text.compare(1, 2, address) == 0;
    }
};

// Module 01, read every 2 s, falls silent; 02 beside it is read every 0.1 s.
// Its two requests go unanswered (each asked twice) and it rests 1 s, which
// passes while the port waits out their lines; then one probe goes
// unanswered and it rests 2 s: no line to it, and 02 read at its pace. It
// answers again within that rest, and is asked as the rest ends, not at a
// later read's due time, and read again.
TEST_P(Rests, ASilentModuleRestsWhileItsNeighbourIsReadAtItsPace) {
    constexpr double kBusyMs = 200, kSecondRestMs = 2000, kPaceMs = 100, kSlackMs = 50;
    constexpr double kBackAt = 5.5, kEnd = 7.5; // seconds
    BusyTimeOut = static_cast<int>(kBusyMs);
    vnxhost::ModuleInstance* silent = Reader(1, 2.0);
    vnxhost::ModuleInstance* neighbour = Reader(2, kPaceMs / 1000);
    Start(silent);
    Start(neighbour);
    // From here the clock moves a millisecond a cycle and the experiment's
    // time follows it.
    const DWORD start = plat::clock::Now();
    plat::clock::UseTestClock(start, 0);
    sim().InjectFault(1, 1, modsim::Fault::Silent, -1);
    size_t linesBack = 0, blocksBack = 0;
    for (double now = 0; now <= kEnd; now = (plat::clock::Now() - start) / 1000.0) {
        if (now >= kBackAt && linesBack == 0) {
            sim().ClearFaults(1);
            linesBack = sim().Lines().size();
            blocksBack = Blocks(silent);
        }
        vnxhost::SetExperimentTime(now);
        for (const auto& m : vnxhost::Modules())
            vnxhost::ProcessModule(m.get());
        plat::clock::Advance(1);
    }

    const auto lines = sim().Lines();
    const modsim::ReceivedLine* probe = nullptr; // its last line while silent
    const modsim::ReceivedLine* back = nullptr;  // its first line after
    for (size_t i = 0; i < lines.size(); ++i)
        if (To(lines[i], "01")) {
            if (i < linesBack)
                probe = &lines[i];
            else if (!back)
                back = &lines[i];
        }
    ASSERT_TRUE(probe);
    ASSERT_TRUE(back) << "not asked again by " << kEnd << " s";
    EXPECT_GE(back->ms - probe->ms, kBusyMs + kSecondRestMs) << "no line to it while it rests";
    EXPECT_LE(back->ms - probe->ms, kBusyMs + kSecondRestMs + kSlackMs)
        << "asked again as its rest ends";
    EXPECT_FALSE(back->reply.empty()) << "it answers";
    EXPECT_GT(Blocks(silent), blocksBack) << "read again";

    // From the probe's time-out to the end of the rest.
    double last = probe->ms + kBusyMs;
    for (const auto& line : lines)
        if (To(line, "02") && line.ms > probe->ms && line.ms < back->ms) {
            EXPECT_LE(line.ms - last, kPaceMs + kSlackMs) << "02 at " << line.ms;
            last = line.ms;
        }
    EXPECT_LE(back->ms - last, kPaceMs + kSlackMs) << "02 read to the rest's end";
}

INSTANTIATE_TEST_SUITE_P(Families, Rests, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
