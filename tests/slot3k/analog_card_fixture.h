// The analog cards of the 3K build in-process against a simulated slot
// controller on COM1: the stand-in host's modules, registered under a chosen
// Brand; a card of the controller's slot placed by its card number.
#pragma once

#include "families/template/family.h"
#include "framework/channel_bar.h"
#include "host/dialog_frame.h"
#include "platform/testing_ui.h"
#include "platform/window.h"
#include "tests/slot3k/slot_card_fixture.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

TMPL_DECLARE_ENTRY_POINTS(Kr2919);
TMPL_DECLARE_ENTRY_POINTS(Kr2954);
TMPL_DECLARE_ENTRY_POINTS(Kr2936);
TMPL_DECLARE_ENTRY_POINTS(Kr2964);

namespace analogcards {

using Lines = std::vector<std::string>;

// A command line with its checksum: the 8-bit sum of its characters.
inline std::string Cs(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return text + digits;
}

class AnalogCardTest : public slotcards::SlotCardTest {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1();
        HostWindow = vnxhost::MainWindow();
        RegisterChannelBarClasses(LibraryInstance);
        plat::ui::ClearScript();
    }
    void TearDown() override {
        EXPECT_EQ(plat::ui::StepsLeft(), 0u) << "the script was not used up";
        plat::ui::ClearScript();
        UnregisterChannelBarClasses(LibraryInstance);
        DeleteDialogFont();
        bExperimentIsRunning = 0;
        HostBusTest::TearDown();
    }

    // The four types registered under `brand` (kr2936 under QARL only).
    static void Register(BrandCode brand) {
        Brand = brand;
        LowestModuleAddress = brand == BRAND_DEFAULT || brand == BRAND_XX01 ? 1 : 0;
        vnxhost::AddLinkedPlugin("QarLink_3K.so", [] {
            Kr2919_Register();
            Kr2954_Register();
            Kr2936_Register();
            Kr2964_Register();
        });
    }

    // A controller at `address` with the card numbered `card` in `slot`; the
    // analog inputs read 1.25 x channel - 2.5.
    modsim::SimModule* Controller(int address, int slot, int card, bool checksum = false) {
        modsim::SimCard held;
        held.kind = card == 3036 ? modsim::CardKind::AnalogOut : modsim::CardKind::AnalogIn;
        held.code = std::to_string(card % 100);
        for (size_t c = 0; c < held.analog.size(); ++c)
            held.analog[c] = modsim::ValueSource::Constant(1.25 * static_cast<double>(c) - 2.5);
        return AddController(address, slot, held, checksum);
    }

    // A module with one channel per bit of `mask` on COM1; the slot, mask and
    // port at the offsets of its record.
    vnxhost::ModuleInstance* Module(const char* className, bool output, int address, int slot,
                                    WORD mask, size_t maskAt, size_t portAt) {
        vnxhost::ModuleInstance* m = PlaceCard(className, !output, mask);
        if (m)
            OnCom1(m, address, slot, mask, maskAt, portAt);
        return m;
    }
};

} // namespace analogcards
