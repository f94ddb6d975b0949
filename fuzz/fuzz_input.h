// Shared by the fuzz targets: the input as a file in the current directory, and a quiet
// standard output (grel prints its warnings there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

inline void quiet_stdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// A violated property is a crash that libFuzzer keeps.
inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace fuzz
