// Drives on private host directories and a headless 80x25 screen (PageRows
// 14) for the tree scan, the tree window and the drive change.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_drives.h"
#include "platform/test_host_dir.h"
#include "screen/headless_screen.h"
#include "state/color_scheme.h"
#include "state/program_state.h"

namespace zepra::testing {

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultColors();
    startupOptions = StartupOptions{};
    siblingHome.clear();
    ASSERT_TRUE(dos::SetDriveMap("C=" + c.path() + ";D=" + d.path()));
    ASSERT_TRUE(dos::SelectDrive('C'));
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\"), 0);
  }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }

  std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::HostDir c, d;
  HeadlessScreen screen;
};

}  // namespace zepra::testing
