// Files of a test: a fresh temporary folder per test, whole-file reads and
// writes, and copies of the built plug-ins.
#pragma once

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace testsupport {

// A fresh temporary folder named after `prefix`, this process and the running
// test, so tests that run at the same time never share one.
inline std::filesystem::path MakeTestFolder(const std::string& prefix) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_'); // parameterized tests
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (prefix + "-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The plug-in file of a build: "5K", "3K" or "24K".
inline std::string BuiltPlugin(const char* build) {
    return std::string(VNX_PLUGIN_DIR) + "/QarLink_" + build + ".so";
}

// A copy of a built plug-in, always a new file: a loader may still have the
// one it replaces mapped.
inline std::string CopyPlugin(const char* build, const std::filesystem::path& target) {
    std::filesystem::remove(target);
    std::filesystem::copy_file(BuiltPlugin(build), target);
    return target.string();
}

} // namespace testsupport
