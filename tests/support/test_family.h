// What the test-only families share: numbered N, a family is offered under
// QarL alone as class "I<N>_MODULE" named "I<N>-00", its restart note is
// "Restart <N>", it accepts model N with the frame's texts for the others,
// its unit is "V", and it has no dialog, bitmap or hooks, on menu command
// 2999. A test copies Base<N>() and sets its kind, channels, silent-module
// rule, record and channel name, and what else it varies.
#pragma once

#include "families/template/family.h"

#include <cstddef>

namespace testfamily {

// A text spelled at compile time: `head`, the number, `tail`.
struct Text {
    char chars[24]{};
};
constexpr Text Spell(const char* head, int number, const char* tail) {
    Text text;
    size_t i = 0;
    for (; *head; ++head)
        text.chars[i++] = *head;
    char digits[12]{};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        text.chars[i++] = digits[--count];
    for (; *tail; ++tail)
        text.chars[i++] = *tail;
    return text;
}

template <int N> inline constexpr Text kClassName = Spell("I", N, "_MODULE");
template <int N> inline constexpr Text kDefaultName = Spell("I", N, "-00");
template <int N> inline constexpr Text kRestartNote = Spell("Restart ", N, "");
template <int N> inline constexpr int kModels[] = {N};
template <int N>
inline constexpr tmpl::BrandRow kQarlOnly[] = {
    {BRAND_QARL, kClassName<N>.chars, kDefaultName<N>.chars, nullptr, nullptr, 0}};

template <int N> constexpr tmpl::FamilyDesc Base() {
    return {
        .restartNote = kRestartNote<N>.chars,
        .kind = tmpl::FamilyKind::Input,
        .channels = 0,
        .modelNumber = N,
        .acceptedModels = kModels<N>,
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .layout = {},
        .fieldTable = nullptr,
        .defaultChannelName = nullptr,
        .defaultUnit = "V",
        .dialogName = nullptr,
        .hardwareControls = {},
        .helpId = 0,
        .menuCommand = 2999,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = kQarlOnly<N>,
        .hooks = {},
    };
}

} // namespace testfamily
