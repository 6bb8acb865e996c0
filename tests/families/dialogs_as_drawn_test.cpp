// The settings dialog of every family of the 5K build, opened under every
// Brand that registers it, against a table of how its documentation draws
// it: which channel buttons it shows, each with its label, where they stand,
// how many safe-value bits its watchdog dialog offers, and over which window
// the dialog ends up centred.
//
// Every family of builds/families_5k.inc takes part. A family added there
// needs its rows in kRows (one per group of Brands it looks alike under):
// the test fails for a Brand that registers a family without a row, and for
// a row whose Brand registers nothing.
#include "builds/families_5k.h"
#include "families/template/brand_set.h"
#include "tests/dialogs/dialog_fixture.h"
#include "vnxhost/host.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <strings.h>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

using tmpl::BrandSet;

// Where the shown channel buttons and their labels stand.
struct Place {
    enum Kind { AsDrawn, Moved, Centred } kind = AsDrawn;
    int shift = 0; // Moved: pixels to the right
};
constexpr Place kAsDrawn{};
constexpr Place kCentred{Place::Centred};
constexpr Place Moved(int pixels) {
    return {Place::Moved, pixels};
}

// The window the dialog ends up centred over.
enum class Over { Owner, HostWindow };

struct Row {
    const char* family;      // as builds/families_5k.inc names it
    BrandSet brands;         // the Brands it looks like this under
    int buttons;             // the first `buttons` channel buttons are shown, each with its label
    int watchdogBits = 0;    // the watchdog dialog's safe-value bits; 0: no watchdog button
    Place place = kAsDrawn;  // of the shown buttons and labels, against the resource
    Over over = Over::Owner; // the module's owner, or the host's main window
    const char* createDialog = nullptr; // asked at create, answered with OK; nullptr: none
};

constexpr BrandSet kAll = BrandSet::All();
constexpr BrandSet kAllButXX04{BRAND_DEFAULT, BRAND_XX01, BRAND_XX03,
                               BRAND_XX05,    BRAND_XX06, BRAND_QARL};
constexpr BrandSet kXX03Qarl{BRAND_XX03, BRAND_QARL};

// One or more rows per family, in the order of the build's list.
const Row kRows[] = {
    {"Kr2038", kAll, 8},
    {"Kr2038i", kAllButXX04, 6},
    {"Kr2072", {BRAND_DEFAULT, BRAND_XX03, BRAND_XX05, BRAND_QARL}, 5, 2},
    {"Kr2072", {BRAND_XX01}, 5}, // no watchdog button
    {"Kr2072p", {BRAND_QARL}, 5, 2},
    {"Kr2046", {BRAND_DEFAULT, BRAND_XX03, BRAND_XX05, BRAND_XX06, BRAND_QARL}, 5, 2},
    {"Kr2046", {BRAND_XX01}, 5},                                            // no watchdog button
    {"Kr2027", {BRAND_QARL}, 1, 0, kAsDrawn, Over::Owner, "DLG_PORT_2027"}, // the analog input
    {"Kr2091", {BRAND_DEFAULT, BRAND_XX04, BRAND_XX05}, 3},
    {"Kr2091", {BRAND_XX01, BRAND_XX03, BRAND_XX06, BRAND_QARL}, 1, 0, Moved(20), Over::HostWindow},
    {"Kr2063", kXX03Qarl, 6},
    {"Kr2019", kAll, 8},
    {"Kr2085", kXX03Qarl, 2, 0, kAsDrawn, Over::Owner, "DLG_PORT_2085"}, // the analog input
    {"Kr2054", kAll, 8},
    {"Kr2054p", {BRAND_QARL}, 8},
    {"Kr2007", kAll, 8},
    {"Kr2083", kAll, 16},
    {"Kr2036", {BRAND_QARL}, 2, 0, Moved(25), Over::HostWindow},
    {"Kr2061", kAllButXX04, 4},
    {"Kr2061di", {BRAND_DEFAULT, BRAND_XX06}, 7},
    {"Kr2061di", {BRAND_XX01}, 4, 0, Moved(40), Over::HostWindow}, // re-laid and centred anew
    {"Kr2098", {BRAND_QARL}, 3}, // all three buttons where the resource puts them
    {"Kr2049i", {BRAND_XX03, BRAND_XX06, BRAND_QARL}, 14},
    {"Kr2076o", kXX03Qarl, 13, 13},
    {"Kr2031o", kXX03Qarl, 16, 16},
    {"Kr2058i", kXX03Qarl, 4},
    {"Kr2058o", kXX03Qarl, 8, 8},
    {"Kr2094i", kAllButXX04, 7},
    {"Kr2094o", {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL}, 8, 8},
    {"Kr2094o", {BRAND_XX01, BRAND_XX05, BRAND_XX06}, 8},
    {"Kr2094o", {BRAND_XX04}, 7}, // "DE04 ZEL-DO7"
    {"Kr2067", kAll, 8},
    {"Kr2022", kAllButXX04, 16},
    {"Kr2089", {BRAND_DEFAULT, BRAND_XX05}, 16}, // the last one off the bar, but shown
    {"Kr2045i", kAllButXX04, 8},
    {"Kr2045o", {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL}, 8, 8},
    {"Kr2045o", {BRAND_XX01, BRAND_XX05, BRAND_XX06}, 8},
    {"Kr2045o", {BRAND_XX04}, 7}, // "DE04 ZEL-DO7"
    {"Kr2071", {BRAND_DEFAULT}, 15, 15},
    {"Kr2071", {BRAND_XX05}, 15},
    // A new hardware module's ports A and B: 16 channels.
    {"Kr2096", {BRAND_DEFAULT, BRAND_XX05}, 16, 0, kAsDrawn, Over::Owner, "DLG_PORT_2096"},
    {"Kr2052i", {BRAND_DEFAULT, BRAND_XX03, BRAND_XX05, BRAND_XX06, BRAND_QARL}, 4},
    {"Kr2052o", {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL}, 4, 4},
    {"Kr2052o", {BRAND_XX01, BRAND_XX05, BRAND_XX06}, 4},
    {"Kr2069i", {BRAND_QARL}, 4},
    {"Kr2069o", {BRAND_QARL}, 5, 5},
    {"Kr2028", {BRAND_DEFAULT}, 8, 8},
    {"Kr2028", {BRAND_QARL}, 3, 3, kCentred}, // three relays
    {"Kr2028i", {BRAND_QARL}, 8},
    {"Kr2016", kXX03Qarl, 7, 7},
    {"Kr2016", {BRAND_XX06}, 7},
    {"Kr2057", {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL}, 4, 2},
    {"Kr2057", {BRAND_XX01, BRAND_XX04, BRAND_XX05, BRAND_XX06}, 4},
};

struct Family {
    const char* name;
    int (*reg)();
};
#define VNX_FAMILY(Prefix) {#Prefix, Prefix##_Register},
const Family kFamilies[] = {
#include "builds/families_5k.inc"
};
#undef VNX_FAMILY
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

const std::map<BrandCode, const char*> kBrands = {
    {BRAND_DEFAULT, "DEFAULT"}, {BRAND_XX01, "XX01"}, {BRAND_XX04, "XX04"}, {BRAND_XX03, "XX03"},
    {BRAND_XX05, "XX05"},       {BRAND_XX06, "XX06"}, {BRAND_QARL, "QARL"}};

constexpr int kButtonFirst = 23002, kMaxButtons = 16;
constexpr int kWatchdogButton = 1150, kWatchdogGroup = 1149;
constexpr int kWatchdogOn = 1152, kSafeBitFirst = 1154;
constexpr int kButtonGap = 3; // between centred buttons

BOOL NoProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// A control's place in its dialog.
struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Box& b) {
        return out << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
    }
};
Box PlaceIn(HWND dialog, HWND control) {
    RECT r{}, d{};
    GetWindowRect(control, &r);
    GetWindowRect(dialog, &d);
    return Box{r.left - d.left, r.top - d.top, r.right - r.left, r.bottom - r.top};
}

// The dialog's channel buttons and their labels (the static texts "0" to
// "15" above them), by channel; only the visible ones with `visibleOnly`.
struct Bar {
    std::map<int, Box> buttons, labels;
};
Bar BarOf(HWND dialog, bool visibleOnly) {
    Bar bar;
    for (int i = 0; i < kMaxButtons; ++i)
        if (HWND b = GetDlgItem(dialog, kButtonFirst + i);
            b && (!visibleOnly || IsWindowVisible(b)))
            bar.buttons[i] = PlaceIn(dialog, b);
    struct Walk {
        HWND dialog;
        bool visibleOnly;
        Bar* bar;
    } walk{dialog, visibleOnly, &bar};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
            auto& w = *reinterpret_cast<Walk*>(p);
            char text[8] = "";
            GetWindowText(child, text, sizeof text);
            char* end = nullptr;
            const long channel = std::strtol(text, &end, 10);
            if (strcasecmp(GetWindowClassName(child), "STATIC") == 0 && *text && !*end &&
                channel < kMaxButtons && (!w.visibleOnly || IsWindowVisible(child)))
                w.bar->labels[static_cast<int>(channel)] = PlaceIn(w.dialog, child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return bar;
}

// Where channel i's button (or label) stands, from where the resource draws
// it (`drawnPlaces`), when the row's placement has been applied.
Box Expected(const Row& row, const Bar& drawn, const std::map<int, Box>& drawnPlaces, int i) {
    const Box own = drawnPlaces.at(i);
    switch (row.place.kind) {
    case Place::AsDrawn:
        return own;
    case Place::Moved:
        return Box{own.left + row.place.shift, own.top, own.width, own.height};
    case Place::Centred: {
        // Side by side, 3 pixels apart, centred on the row that all the
        // resource's buttons take; each keeps its size and the first one's top.
        const Box first = drawn.buttons.at(0), last = drawn.buttons.rbegin()->second;
        const int span = last.left + last.width - first.left;
        const int free = span - (row.buttons * first.width + (row.buttons - 1) * kButtonGap);
        const Box anchor = drawnPlaces.at(0);
        return Box{anchor.left + free / 2 + i * (first.width + kButtonGap), anchor.top, own.width,
                   own.height};
    }
    }
    return own;
}

// What the opened dialog showed.
struct Seen {
    std::string dialog;
    Bar bar;   // visible
    Bar drawn; // the resource as drawn
    bool watchdogButton = false, watchdogGroup = false;
    unsigned safeBits = 0; // enabled safe-value boxes with the watchdog on, bit i for box i
    Box place{}, expectedPlace{};
};

// One family at a time, each in a process of its own under ctest.
class DialogsAsDrawn : public DialogFixture, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The modules' owner stands away from the host's main window, so that
        // the two centres differ.
        owner = CreateWindowEx(0, "STATIC", "Worksheet", 0, 200, 150, 600, 400, nullptr, 0, nullptr,
                               nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        DestroyWindow(owner);
        Brand = BRAND_DEFAULT;
        DialogFixture::TearDown();
    }

    // Opens the settings of a new module of the one type the plug-in
    // registered and reads what the dialog shows; Cancel closes it.
    Seen Open(const vnxhost::RegisteredClass& cls, const Row& row) {
        const Over over = row.over;
        if (row.createDialog)
            ui::Script({step::In(row.createDialog, step::OK())});
        vnxhost::ModuleShape shape{"M", "", 0, 0};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(cls.className, &created, &shape);
        EXPECT_TRUE(m && created);
        Seen seen;
        if (!m || !created)
            return seen;
        m->record.ownerWindow = owner;
        HWND centre = over == Over::Owner ? owner : vnxhost::MainWindow();
        ui::Script({step::Inspect([&](HWND d) {
            seen.dialog = ui::DialogName(d);
            seen.bar = BarOf(d, true);
            // The resource as drawn, placed as every dialog is centred.
            HWND drawn = CreateDialog(LibraryInstance, seen.dialog.c_str(), nullptr, NoProc);
            seen.drawn = BarOf(drawn, false);
            CenterDialog(drawn, centre);
            seen.expectedPlace = PlaceIn(nullptr, drawn);
            DestroyWindow(drawn);
            seen.place = PlaceIn(nullptr, d);
            seen.watchdogGroup = IsWindowVisible(GetDlgItem(d, kWatchdogGroup));
            seen.watchdogButton = IsWindowVisible(GetDlgItem(d, kWatchdogButton));
            if (seen.watchdogButton) {
                ui::Script(
                    {step::In("DLG_WATCHDOG", step::Inspect([&](HWND w) {
                                  ui::Click(w, kWatchdogOn);
                                  for (int bit = 0; bit < 16; ++bit)
                                      if (IsWindowEnabled(GetDlgItem(w, kSafeBitFirst + bit)))
                                          seen.safeBits |= 1u << bit;
                              })),
                     step::Cancel()});
                ui::Click(d, kWatchdogButton);
            }
            ui::Script({step::Cancel()});
        })});
        vnxhost::SendModuleMessage(m, MODMSG_SETTINGS);
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
        return seen;
    }

    HWND owner = nullptr;
};

void Compare(const Row& row, const Seen& seen) {
    SCOPED_TRACE(seen.dialog);
    std::vector<int> buttons, labels, expected;
    for (int i = 0; i < row.buttons; ++i)
        expected.push_back(i);
    for (const auto& [i, r] : seen.bar.buttons)
        buttons.push_back(i);
    for (const auto& [i, r] : seen.bar.labels)
        labels.push_back(i);
    EXPECT_EQ(buttons, expected) << "the channel buttons shown";
    EXPECT_EQ(labels, expected) << "the labels shown with them";
    if (buttons == expected && labels == expected)
        for (int i : expected) {
            EXPECT_EQ(seen.bar.buttons.at(i), Expected(row, seen.drawn, seen.drawn.buttons, i))
                << "button " << i;
            EXPECT_EQ(seen.bar.labels.at(i), Expected(row, seen.drawn, seen.drawn.labels, i))
                << "label " << i;
        }
    EXPECT_EQ(seen.watchdogButton, row.watchdogBits > 0) << "the watchdog button";
    EXPECT_EQ(seen.watchdogGroup, row.watchdogBits > 0) << "the watchdog group";
    EXPECT_EQ(seen.safeBits, (1u << row.watchdogBits) - 1) << "the safe-value bits offered";
    EXPECT_EQ(seen.place, seen.expectedPlace)
        << "centred over the " << (row.over == Over::Owner ? "owner" : "host's main window");
}

int (*registering)() = nullptr;

TEST_P(DialogsAsDrawn, UnderEveryBrandThatRegistersIt) {
    const Family& family = GetParam();
    int opened = 0;
    for (const auto& [brand, brandName] : kBrands) {
        SCOPED_TRACE(brandName);
        Brand = brand;
        registering = family.reg;
        vnxhost::Plugin* plugin = vnxhost::AddLinkedPlugin("QarLink_5K.so", [] { registering(); });
        std::vector<const Row*> rows;
        for (const Row& row : kRows)
            if (row.family == std::string(family.name) && row.brands.Has(brand))
                rows.push_back(&row);
        if (plugin->classes.empty()) {
            EXPECT_TRUE(rows.empty()) << "a row for a Brand that registers nothing";
        } else if (rows.size() != 1) {
            ADD_FAILURE() << (rows.empty() ? "registered, but kRows has no row for it"
                                           : "more than one row");
        } else {
            Compare(*rows[0], Open(plugin->classes[0], *rows[0]));
            ++opened;
        }
        vnxhost::UnloadPlugin(plugin);
    }
    EXPECT_GE(opened, 1) << "registered under no Brand";
}

INSTANTIATE_TEST_SUITE_P(Build5K, DialogsAsDrawn, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

TEST(DialogsAsDrawnTable, EveryRowNamesAFamilyOfTheBuildsList) {
    for (const Row& row : kRows)
        EXPECT_TRUE(std::ranges::any_of(kFamilies, [&](const Family& f) {
            return row.family == std::string(f.name);
        })) << row.family;
}

} // namespace
