#include "host/brand.h"

#include "host/library.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// By BrandCode; a file name is compared with the prefixes in this order.
constexpr std::array<BrandProfile, 7> kProfiles{{
    {
        .brand = BRAND_DEFAULT,
        .filePrefix = nullptr,
        .lowestModuleAddress = 1,
        .driverMenu = "XXX1",
        .hasXx04Command = false,
        .helpFileId = 1000,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 0,
        .gapNote = nullptr,
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = 'A',
        .counterCommand = "#%02X%1XD",
        .counterReplyHex = false,
        .channelOutCommand = nullptr,
        .channelOutReply = '>',
    },
    {
        .brand = BRAND_XX01,
        .filePrefix = "XX01",
        .lowestModuleAddress = 1,
        .driverMenu = "XXX1",
        .hasXx04Command = false,
        .helpFileId = 1500,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 50,
        .gapNote = "Delayed [XX01]",
        .programmingWait = true,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = 'A',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = "#%02XC%c%+07.3f",
        .channelOutReply = '!',
    },
    {
        .brand = BRAND_XX04,
        .filePrefix = "XX04",
        .lowestModuleAddress = 0,
        .driverMenu = "XXX1",
        .hasXx04Command = true,
        .helpFileId = 1501,
        .settingsFile = "XX04.ini",
        .defaultBusyTimeOut = 100,
        .commandGapMs = 0,
        .gapNote = nullptr,
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = 'A',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = nullptr,
        .channelOutReply = '>',
    },
    {
        .brand = BRAND_XX03,
        .filePrefix = "XX03",
        .lowestModuleAddress = 0,
        .driverMenu = "XXX1",
        .hasXx04Command = false,
        .helpFileId = 1505,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 10,
        .gapNote = "Delayed [XX03]",
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = '0',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = nullptr,
        .channelOutReply = '>',
    },
    {
        .brand = BRAND_XX05,
        .filePrefix = "XX05",
        .lowestModuleAddress = 0,
        .driverMenu = "XXX1",
        .hasXx04Command = false,
        .helpFileId = 1506,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 0,
        .gapNote = nullptr,
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = 'A',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = nullptr,
        .channelOutReply = '>',
    },
    {
        .brand = BRAND_XX06,
        .filePrefix = "XX06",
        .lowestModuleAddress = 0,
        .driverMenu = "XXX1",
        .hasXx04Command = false,
        .helpFileId = 1507,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 0,
        .gapNote = nullptr,
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%+07.3f",
        .analogOutFirstChannel = 'A',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = nullptr,
        .channelOutReply = '>',
    },
    {
        .brand = BRAND_QARL,
        .filePrefix = "QARL",
        .lowestModuleAddress = 0,
        .driverMenu = "KRD_MENU_I",
        .hasXx04Command = false,
        .helpFileId = 1508,
        .settingsFile = "XX02.ini",
        .defaultBusyTimeOut = 1500,
        .commandGapMs = 10,
        .gapNote = "Delayed [XX03]",
        .programmingWait = false,
        .analogOutCommand = "#%02X%c%06.3f",
        .analogOutFirstChannel = '0',
        .counterCommand = "#%02X%1X",
        .counterReplyHex = true,
        .channelOutCommand = "#%02X%c%+07.3f",
        .channelOutReply = '>',
    },
}};

// Indexed by BrandCode; a Brand with a gap notes it.
constexpr bool Consistent() {
    for (size_t i = 0; i < kProfiles.size(); ++i)
        if (kProfiles[i].brand != static_cast<BrandCode>(i) ||
            (kProfiles[i].commandGapMs > 0 && !kProfiles[i].gapNote))
            return false;
    return true;
}
static_assert(Consistent());

} // namespace

const BrandProfile& BrandProfileOf(BrandCode brand) {
    size_t index = static_cast<size_t>(brand);
    return kProfiles[index < kProfiles.size() ? index : 0];
}

const BrandProfile& ThisBrand() {
    return BrandProfileOf(Brand);
}

BrandCode BrandFromFileName(const char* fileName) {
    std::string_view name = fileName ? fileName : "";
    size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    char upper[5] = {};
    for (size_t i = 0; i < 4 && i < name.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    for (const BrandProfile& p : kProfiles)
        if (p.filePrefix && std::memcmp(upper, p.filePrefix, 4) == 0)
            return p.brand;
    return BRAND_DEFAULT;
}
