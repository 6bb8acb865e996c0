/*
 * Holds one profile per Brand in a compile-time table and answers lookups into it. A constexpr
 * check, enforced by static_assert, requires row i to carry BrandCode i, so BrandProfileOf can
 * index the table directly. It also requires every row with a command gap to carry a monitor note.
 * Each row sets only the fields where its Brand differs, and the other fields take the defaults
 * declared in BrandProfile. BrandFromFileName walks the same rows by file prefix, and ThisBrand
 * looks up the profile of the global Brand on each call.
 */
#include "host/brand.h"

#include "host/library.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// By BrandCode; a file name is compared with the prefixes in this order.
// A row names only what its Brand does differently from the defaults.
constexpr std::array<BrandProfile, 7> kProfiles{{
    {
        .brand = BRAND_DEFAULT,
        .filePrefix = nullptr,
        .lowestModuleAddress = 1,
        .helpFileId = 1000,
        .counterCommand = "#%02X%1XD",
        .counterReplyHex = false,
    },
    {
        .brand = BRAND_XX01,
        .filePrefix = "XX01",
        .lowestModuleAddress = 1,
        .helpFileId = 1500,
        .commandGapMs = 50,
        .gapNote = "Delayed [XX01]",
        .programmingWait = true,
        .channelOutCommand = "#%02XC%c%+07.3f",
        .channelOutReply = '!',
    },
    {
        .brand = BRAND_XX04,
        .filePrefix = "XX04",
        .hasXx04Command = true,
        .helpFileId = 1501,
        .settingsFile = "XX04.ini",
        .defaultBusyTimeOut = 100,
    },
    {
        .brand = BRAND_XX03,
        .filePrefix = "XX03",
        .helpFileId = 1505,
        .commandGapMs = 10,
        .gapNote = "Delayed [XX03]",
        .analogOutFirstChannel = '0',
    },
    {
        .brand = BRAND_XX05,
        .filePrefix = "XX05",
        .helpFileId = 1506,
    },
    {
        .brand = BRAND_XX06,
        .filePrefix = "XX06",
        .helpFileId = 1507,
    },
    {
        .brand = BRAND_QARL,
        .filePrefix = "QARL",
        .driverMenu = "KRD_MENU_I",
        .helpFileId = 1508,
        .commandGapMs = 10,
        .gapNote = "Delayed [XX03]",
        .analogOutCommand = "#%02X%c%06.3f",
        .analogOutFirstChannel = '0',
        .channelOutCommand = "#%02X%c%+07.3f",
    },
}};

// Indexed by BrandCode; a Brand with a gap notes it.
constexpr bool Consistent() {
    // Runs at compile time, so the build fails instead: a row out of order would make
    // BrandProfileOf return another Brand's profile.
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
    // A code outside the table, for example 9 with seven rows, falls back to row 0, the default
    // profile, instead of reading past the array.
    return kProfiles[index < kProfiles.size() ? index : 0];
}

// Reads Brand on every call, so the result follows the value InitDriver sets; before that it is
// the default row.
const BrandProfile& ThisBrand() {
    return BrandProfileOf(Brand);
}

BrandCode BrandFromFileName(const char* fileName) {
    std::string_view name = fileName ? fileName : "";
    size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    // Five zeroed bytes: a name shorter than four characters leaves zeros that no four-letter
    // prefix matches, so "xx0" gives BRAND_DEFAULT, while "/lib/qarlink.so" becomes "QARL" and
    // gives BRAND_QARL.
    char upper[5] = {};
    for (size_t i = 0; i < 4 && i < name.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    // The default row has no prefix and is skipped; the first matching row wins.
    for (const BrandProfile& p : kProfiles)
        if (p.filePrefix && std::memcmp(upper, p.filePrefix, 4) == 0)
            return p.brand;
    return BRAND_DEFAULT;
}
