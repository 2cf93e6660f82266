// A fresh, empty machine for each test: TARVOX_ROOT points at a new
// temporary folder, and the heap of the previous test is unmapped.
#pragma once

#include "platform/win/wow32.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class TFreshMachine : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvox-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    setenv("TARVOX_ROOT", Root.c_str(), 1);
    Heap16::Close();
  }
  void TearDown() override {
    Heap16::Close();
    unsetenv("TARVOX_ROOT");
    std::filesystem::remove_all(Root);
  }

  std::string Root;
};
