// The scripted user around one test: it starts with no script and no records,
// and its script must be used up by the end.
#pragma once

#include "platform/testing_ui.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace testsupport {

inline void StartScriptedUser() {
    plat::ui::ClearScript();
    plat::ui::ClearRecords();
}

inline void FinishScriptedUser() {
    EXPECT_EQ(plat::ui::StepsLeft(), 0u) << "the script was not used up";
    plat::ui::ClearScript();
}

} // namespace testsupport
