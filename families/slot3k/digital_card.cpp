/*
 * Labels the sixteen channel buttons of a 32-channel card's upper half with the numbers 16 to 31.
 */
#include "families/slot3k/digital_card.h"

#include "platform/dialog.h"

#include <cstdio>

namespace digital_card {

void LabelUpperHalf(const tmpl::FamilyDesc&, HWND dialog, void*) {
    for (int i = 0; i < 16; ++i) {
        char label[4];
        std::snprintf(label, sizeof label, "%d", 16 + i);
        SetDlgItemText(dialog, IDC_CHBAR_LABEL_FIRST + i, label);
    }
}

} // namespace digital_card
