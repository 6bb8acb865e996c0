// kr2061di: the input lines of the analog output module kr2061, as a module
// type of its own. Its due times count from its own start.
#include "families/digital/digital_input.h"
#include "families/template/services.h"
#include "framework/channel_bar.h"

TMPL_DECLARE_ENTRY_POINTS(Kr2061di);
void Kr2061di_RelayoutChannelButtons(HWND dialog);
void Kr2061di_RedrawChannelButtons(HWND dialog);

namespace {

constexpr int kAcceptedModels[] = {2061, 1061, 5061, 3061, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2061I_MODULE", nullptr, "KR2061I_IN", nullptr, 1147},
    // Registered, but no layout of channels is accepted under these two.
    {BRAND_XX01, "1061I_MODULE", "1061-Inp00", "A1061I_IN", "XX01-1061 Input", 1147, nullptr,
     nullptr, 0},
    {BRAND_XX06, "3061I_MODULE", "S3061-Inp00", "HB3061_IN", "VA06-3061 Input", 1147, nullptr,
     nullptr, 0},
};

constexpr int kButtons = 7;
constexpr int kShownUnderXX01 = 4;
constexpr int kShiftRight = 40;

void Layout(const tmpl::FamilyDesc&, HWND dialog, void*) {
    if (Brand == BRAND_XX01)
        Kr2061di_RelayoutChannelButtons(dialog);
}

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2061";
    f.channelLimit = 7;
    f.namedChannels = 8;
    f.transferRange = 7;
    f.modelNumber = 2061;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadAoDi);
    f.clock = tmpl::Clock::SinceStart;
    f.runtimeSize = 64;
    f.dialogName = "DLG_KR2061I";
    f.helpId = 1155;
    f.menuCommand = 2969;
    f.nameId = 1117;
    f.iconBitmap = "KR2061I_ICO";
    f.brands = kBrands;
    f.hooks.dialogLayout = Layout;
    return f;
}
constexpr tmpl::FamilyDesc kKr2061di = Describe();
static_assert(sizeof(tmpl::TimedRuntime) <= 64);

} // namespace

// Four buttons of the seven, moved to the middle of the bar.
void Kr2061di_RelayoutChannelButtons(HWND dialog) {
    ShowFirstChannelButtons(dialog, kButtons, kShownUnderXX01, kShiftRight);
    Kr2061di_RedrawChannelButtons(dialog);
}

// The buttons repaint in the states the bar gave them; the dialog is centred
// anew, over the host's main window.
void Kr2061di_RedrawChannelButtons(HWND dialog) {
    for (int i = 0; i < kButtons; ++i)
        if (HWND button = GetDlgItem(dialog, IDC_CHBAR_FIRST + i))
            InvalidateRect(button, nullptr, TRUE);
    CenterDialog(dialog, HostWindow);
}

TMPL_ENTRY_POINTS(Kr2061di, kKr2061di)
