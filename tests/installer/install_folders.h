// The folders of an installer test: the installation folder and a fresh
// host folder, in a temporary folder of the test's own.
#pragma once

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

class InstallFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTestFolder("installer");
        source = folder / "driver";
        host = folder / "host";
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(host);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path source; // the installation folder
    std::filesystem::path host;
};

} // namespace testsupport
