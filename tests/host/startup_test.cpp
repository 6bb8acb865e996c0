// Start-up pieces called in-process on the 5K build's code.
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/ui.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The brand comes from the name after the last '/' or '\\', matched by prefix and regardless of
// case ("xx04.dll", "XX03a.so"). A brand in a folder name does not count, and a name too short to
// match gives the default.
TEST(Startup, BrandComesFromTheFileNameAfterEitherSeparator) {
    const std::pair<const char*, BrandCode> cases[] = {
        {"/opt/vnx/XX01drv.so", BRAND_XX01},
        {"C:\\VARNEX\\xx04.dll", BRAND_XX04},
        {"/mnt/c\\drivers/XX03a.so", BRAND_XX03},
        {"XX05", BRAND_XX05},
        {"/x/XX06_1.so", BRAND_XX06},
        {"/x/QarLink_24K.so", BRAND_QARL},
        {"/QARL/other.so", BRAND_DEFAULT},
        {"/x/XX0", BRAND_DEFAULT},
        {"", BRAND_DEFAULT},
    };
    for (auto [name, brand] : cases)
        EXPECT_EQ(BrandFromFileName(name), brand) << name;
}

TEST(Startup, HelpFilesFollowTheBrandAndTheHostFolder) {
    const std::pair<BrandCode, const char*> cases[] = {
        {BRAND_DEFAULT, "Ombra2.hlp"}, {BRAND_XX01, "Ombra5.hlp"}, {BRAND_XX04, "Ombra6.hlp"},
        {BRAND_XX03, "Ombra7.hlp"},    {BRAND_XX05, "Ombra3.hlp"}, {BRAND_XX06, "Ombra4.hlp"},
        {BRAND_QARL, "Ombra1.hlp"},
    };
    // Brand and HostVars are globals; they are saved here and restored at the end so later tests
    // see them unchanged.
    BrandCode saved = Brand;
    for (auto [brand, file] : cases) {
        Brand = brand;
        char name[20];
        GetHelpFileName(name, sizeof name);
        EXPECT_STREQ(name, file);
    }
    // The last case left Brand on BRAND_QARL, so "Ombra1.hlp" is cut to four characters plus the
    // terminator.
    char shortName[5];
    GetHelpFileName(shortName, sizeof shortName);
    EXPECT_STREQ(shortName, "Ombr");

    HostVariables savedVars = HostVars;
    HostVars.ExeFileDir = "/opt/varnex/";
    HostVars.hInstVnx = vnxhost::HostInstance();
    // The platform UI records help calls rather than showing them; clearing first means only the
    // two calls below are counted.
    plat::ui::ClearRecords();
    // The driver help takes the brand's file (Ombra1.hlp) in ExeFileDir with the id as data, while
    // host help takes Varnex.hlp with command 1.
    ShowDriverHelp(1, 1234);
    ShowHostHelp(1, 13020);
    ASSERT_EQ(plat::ui::HelpCalls().size(), 2u);
    EXPECT_EQ(plat::ui::HelpCalls()[0].file, "/opt/varnex/Ombra1.hlp");
    EXPECT_EQ(plat::ui::HelpCalls()[0].data, 1234u);
    EXPECT_EQ(plat::ui::HelpCalls()[1].file, "/opt/varnex/Varnex.hlp");
    EXPECT_EQ(plat::ui::HelpCalls()[1].command, 1u);
    HostVars = savedVars;
    Brand = saved;
}

} // namespace
