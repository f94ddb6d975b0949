// The limits and identity the host device reports: those of a compute capability
// 5.0 GPU, so that a launch valid here is valid on the GPUs grel targets.
#pragma once

#include <cstddef>

namespace grel::hostgpu {

inline constexpr unsigned max_threads_per_block = 1024;
inline constexpr unsigned max_block_dim[3] = {1024, 1024, 64};
inline constexpr unsigned max_grid_dim[3] = {2147483647u, 65535, 65535};
inline constexpr std::size_t shared_memory_per_block = 48 * 1024;
inline constexpr int warp_size = 32;
inline constexpr int compute_major = 5;
inline constexpr int compute_minor = 0;
// The runtime interface level the host device implements, as CUDA numbers it (6.0).
inline constexpr int interface_version = 6000;

}  // namespace grel::hostgpu
