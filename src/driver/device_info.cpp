// The shader cores of a compute capability and the multiprocessor line of the device block.
#include "driver/device_info.h"

#include <cstdio>

int cores_per_multiprocessor(int major, int minor) {
  if (major == 1) return 8;
  if (major == 2 && minor == 0) return 32;
  if (major == 2 && minor == 1) return 48;
  if (major == 3 && minor == 0) return 192;
  // Also reached by capability 3.5, for example, whose line then says the core count is unknown.
  return 0;
}

std::string multiprocessor_line(int major, int minor, int multiprocessors) {
  char line[100];
  const int cores = cores_per_multiprocessor(major, minor);
  if (cores > 0) {
    // Capability 2.0 with 14 multiprocessors gives 14 * 32 = 448 shader cores.
    std::snprintf(line, sizeof line, "  number of multiprocessors %d (%d shader cores)\n",
                  multiprocessors, multiprocessors * cores);
  } else {
    // The misspelt "mutliprocessors" is part of the line as users know it; keep it.
    std::snprintf(line, sizeof line,
                  "  number of mutliprocessors %d (unknown number of shader cores)\n", multiprocessors);
  }
  return line;
}
