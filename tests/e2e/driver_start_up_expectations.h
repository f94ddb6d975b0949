// How grel's start-up ends on this machine, for the build under test: on the host
// device it gets through to the assignment loop; a cuda build on a machine without a
// CUDA driver stops at the driver check with a line that says so.
#pragma once

#include <string>

#include "hostgpu/gpu_runtime.h"
#include "support/version_text.h"

namespace driver_test {

// Every key set, none to its default, so that no warning appears.
inline const std::string complete_settings =
    "GPUSievePrimes=54321\n"
    "GPUSieveSize=64\n"
    "GPUSieveProcessSize=16\n"
    "WorkFile=work.txt\n"
    "Checkpoints=0\n"
    "CheckpointDelay=120\n"
    "StopAfterFactor=2\n"
    "PrintMode=1\n"
    "V5UserID=tester\n"
    "ComputerID=box\n"
    "GPUProgressHeader=  class | time\n"
    "ProgressFormat=%C | %t\n"
    "TimeStampInResults=1\n";

inline const std::string banner =
    "grel v" + grel_test::version + " (" + std::to_string(sizeof(void*) * 8) + "bit built)\n\n";

inline const std::string compile_time_options =
    "Compiletime options\n"
    "  THREADS_PER_BLOCK         256\n"
    "  MORE_CLASSES              enabled\n";

// Start-up got through and the assignment loop found no work file: the settings name work.txt.
inline const std::string no_work_file =
    "Can't open workfile work.txt\n"
    "ERROR: get_next_assignment(): can't open \"work.txt\"\n";

// One line that names the cause and the build that runs without a GPU.
inline const std::string no_driver = "ERROR: no NVIDIA driver found; build/host/grel runs grel on the CPU instead\n";

struct start_up_expectations {
  bool known;               // false where this test cannot tell what the machine does
  std::string why_unknown;
  std::string quiet;        // the output at verbosity 0 after the command line's own messages
  std::string verbose_opening;  // a template for its start at verbosity 1 and more
  std::string quiet_on_device_1;
  int exit_code;
};

inline start_up_expectations start_up_on_this_machine() {
#ifdef GREL_CUDA_DEVICE
  int driver = 0;
  cudaDriverGetVersion(&driver);
  if (driver != 0) return {false, "a CUDA driver is installed here", {}, {}, {}, 0};
  return {true, {}, banner + no_driver, banner + compile_time_options + "{...}", banner + no_driver, 1};
#else
  return {true,
          {},
          banner + no_work_file,
          banner + compile_time_options + "{...}",
          banner + "cudaSetDevice(1) failed\n  cudaGetLastError() returned 101: invalid device ordinal\n",
          0};
#endif
}

}  // namespace driver_test
