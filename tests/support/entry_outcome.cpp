/*
 * Runs body with both output streams captured and turns a grel_error into the exit code that
 * end_run returns, so what end_run prints is captured too.
 */
#include "support/entry_outcome.h"

#include <gtest/gtest.h>

#include "driver/grel_error.h"

namespace grel_test {

entry_outcome run_as_entry(const std::function<void()>& body) {
  entry_outcome outcome{0, {}, {}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    body();
  } catch (const grel_error& error) {
    outcome.exit_code = end_run(error);
  } catch (...) {
    // GoogleTest allows one capture per stream, so both end before rethrowing.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    throw;
  }
  outcome.err = testing::internal::GetCapturedStderr();
  outcome.out = testing::internal::GetCapturedStdout();
  return outcome;
}

}  // namespace grel_test
