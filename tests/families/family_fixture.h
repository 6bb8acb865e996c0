// A plug-in in the stand-in host, under a chosen Brand: the library file is
// copied under the Brand's name, since the Brand comes from the file name.
#pragma once

#include "platform/testing_ui.h"
#include "platform/ui.h"
#include "tests/support/test_files.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

class FamilyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vnx-families-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
        vnxhost::SetHostFolder(folder.string());
        vnxhost::Reset();
        plat::ui::ClearScript();
        plat::ui::ClearRecords();
    }
    void TearDown() override {
        EXPECT_EQ(plat::ui::StepsLeft(), 0u) << "the script was not used up";
        plat::ui::ClearScript();
        vnxhost::Reset();
        std::filesystem::remove_all(folder);
    }

    // Loads a build's library ("5K", "3K" or "24K") as "<libraryName>.so" (its
    // first four letters pick the Brand).
    vnxhost::Plugin* Load(const std::string& libraryName = "QarLink_5K", const char* build = "5K") {
        std::filesystem::path copy = folder / (libraryName + ".so");
        testsupport::CopyPlugin(build, copy);
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(copy.string());
        EXPECT_TRUE(plugin && plugin->setupResult);
        return plugin;
    }

    vnxhost::ModuleInstance* Create(const std::string& className, int outputs = 0) {
        vnxhost::ModuleShape shape{"M" + std::to_string(++modules), "", 0, outputs};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &created, &shape);
        EXPECT_TRUE(m && created) << className;
        return m;
    }

    template <class T> static T& At(vnxhost::ModuleInstance* m, size_t offset) {
        return *reinterpret_cast<T*>(m->settings.data() + offset);
    }
    static std::string Text(vnxhost::ModuleInstance* m, size_t offset) {
        return reinterpret_cast<const char*>(m->settings.data() + offset);
    }

    std::filesystem::path folder;
    int modules = 0;
    static inline int serial = 0;
};
