// A fixture whose tests run inside a fresh scratch directory: the work-file rewrite
// creates its temporary file in the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch.h"

class InScratchDirectory : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  grel_test::ScratchDir scratch_;

 private:
  std::filesystem::path previous_;
};
