// The error codes the host device can return, with the names and texts of the
// CUDA runtime (13.0) for the same codes. Kept free of CUDA's own names so that
// the cuda build can compare it with the real runtime.
#pragma once

#include <string_view>

namespace grel::hostgpu {

struct ErrorInfo {
  int code;
  std::string_view name;
  const char* text;
};

inline constexpr ErrorInfo error_table[] = {
    {0, "cudaSuccess", "no error"},
    {1, "cudaErrorInvalidValue", "invalid argument"},
    {2, "cudaErrorMemoryAllocation", "out of memory"},
    {9, "cudaErrorInvalidConfiguration", "invalid configuration argument"},
    {21, "cudaErrorInvalidMemcpyDirection", "invalid copy direction for memcpy"},
    {98, "cudaErrorInvalidDeviceFunction", "invalid device function"},
    {101, "cudaErrorInvalidDevice", "invalid device ordinal"},
    {400, "cudaErrorInvalidResourceHandle", "invalid resource handle"},
    {719, "cudaErrorLaunchFailure", "unspecified launch failure"},
};

// The runtime's text for a code it does not know.
inline constexpr const char* unrecognized_error_text = "unrecognized error code";

constexpr const ErrorInfo* find_error(int code) {
  for (const ErrorInfo& info : error_table) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

constexpr int error_code_named(std::string_view name) {
  for (const ErrorInfo& info : error_table) {
    if (info.name == name) return info.code;
  }
  return -1;
}

}  // namespace grel::hostgpu
