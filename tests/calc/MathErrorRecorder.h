// Test fixture that records the maths library's error reports instead of showing them, and puts
// back whatever sink was installed before when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/MathLib.h"

class MathErrorRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = calc::SetMathErrorSink([this](const std::string& text) { reports_.push_back(text); });
  }
  void TearDown() override { calc::SetMathErrorSink(previous_); }

  std::vector<std::string> reports_;

 private:
  calc::MathErrorSink previous_;
};
