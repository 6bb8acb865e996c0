// The frame in each build: a test-only analog input family, kr9003, goes the
// way of every family: registered with the host, created by the host,
// started against a simulated module and measuring, in the 5K, 3K and 24K
// builds alike.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/bus/host_bus_fixture.h"
#include "tests/support/test_family.h"

#include <string>
#include <vector>

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();
constexpr tmpl::FamilyDesc DescribeKr9003() {
    tmpl::FamilyDesc family = testfamily::Base<9003>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 4;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "AI %d";
    return family;
}
constexpr tmpl::FamilyDesc kKr9003 = DescribeKr9003();

} // namespace

TMPL_ENTRY_POINTS(Kr9003, kKr9003)

namespace {

class FamilyFrame : public bustest::HostBusTest {
  protected:
    // The base setup runs first, so UseCom1 acts on the host and simulator the base has just
    // reset.
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1();
    }

    // The host's cycles until every output of `m` has had a block.
    static bool MeasureOnce(vnxhost::ModuleInstance* m) {
        // True once each output connector has released at least one block; a module with no
        // outputs counts as measured at once.
        auto measured = [&] {
            for (int k = 0; k < m->record.outputCount; ++k)
                if (vnxhost::ReleasedBlocks(&m->connectors[k]).empty())
                    return false;
            return true;
        };
        return CycleUntil(measured, [&] { vnxhost::ProcessModule(m); });
    }
};

TEST_F(FamilyFrame, ATestFamilyIsRegisteredCreatedStartedAndMeasures) {
    SCOPED_TRACE(ThisBuild().name);
    // The plug-in is named after the build, for example "QarLink_5K.so", and its callback
    // registers only this family.
    vnxhost::AddLinkedPlugin(std::string("QarLink_") + ThisBuild().name + ".so",
                             [] { Kr9003_Register(); });
    const vnxhost::RegisteredClass* cls = vnxhost::FindClass("I9003_MODULE");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->defaultName, "I9003-00");
    EXPECT_EQ(cls->def.settingsSize, 1576);
    EXPECT_EQ(cls->def.menuCommand, 2999);

    // Only analog channels 0 and 1 get constant values. These are the two outputs the shape below
    // gives the module.
    modsim::SimModule simulated;
    simulated.address = 1;
    simulated.model = 9003;
    simulated.analog[0] = modsim::ValueSource::Constant(2.5);
    simulated.analog[1] = modsim::ValueSource::Constant(-7.25);
    sim().AddModule(1, simulated);

    vnxhost::ModuleShape shape{"Inputs", "", 0, 2};
    LRESULT created = 0;
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("I9003_MODULE", &created, &shape);
    ASSERT_TRUE(m && created);
    const tmpl::StandardView s = tmpl::View(kKr9003, &m->record);
    s.Module_Address() = 1;
    s.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};

    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$012", "$01M"}))
        << "the checksum probe and the model";
    EXPECT_EQ(ScanRequestCount(), 2) << "one read per output";
    sim().ClearLines();

    ASSERT_TRUE(MeasureOnce(m));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#010", "#011"}));
    // An exact float compare is sound here because 2.5 and -7.25 are exact in binary.
    EXPECT_EQ(vnxhost::ReleasedBlocks(&m->connectors[0])[0].samples[0], 2.5f);
    EXPECT_EQ(vnxhost::ReleasedBlocks(&m->connectors[1])[0].samples[0], -7.25f);
    EXPECT_TRUE(vnxhost::Warnings().empty());

    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
    EXPECT_EQ(ScanRequestCount(), 0) << "the scheduler released at stop";
}

} // namespace
