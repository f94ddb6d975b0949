// Prints the help text of "-h".
#include "driver/usage.h"

#include <cstdio>

#include "driver/version.h"

// grel_main calls this before start_up reads grel.ini, so the defaults shown are fixed text and do
// not follow the user's settings. program_name is printed with %s and must be a terminated string.
void print_usage(const char* program_name) {
  std::printf("grel v%s (C) the grel authors; free software, provided without any warranty.\n\n",
              GREL_VERSION);
  std::printf("Usage: %s [options]\n", program_name);
  std::printf("  -h                 show this help and exit\n");
  std::printf("  -d <device number> use this CUDA device (default 0)\n");
  // The default of 1 is the value run_state_init stores; change the two together.
  std::printf("  -v <level>         verbosity: 0 quiet, 1 normal (default), 2 and 3 more detail\n");
  std::printf("  -nocheck           accept a checkpoint file without checking its checksum\n");
  std::printf("  -gs                accepted for old command lines; GPU sieving is always on\n");
  std::printf("  --timertest        check the timer functions for ten seconds and exit\n");
  // The kernel count is typed into the text, so it has to be updated by hand.
  std::printf("  -st                self-test: run the 51 factor-test kernels on this device around\n");
  std::printf("                     published factors, check every launch, and exit (0: all passed)\n\n");
  std::printf("Work comes from the work file named in grel.ini (default worktodo.txt);\n");
  std::printf("factors and finished ranges are appended to results.txt.\n");
}
