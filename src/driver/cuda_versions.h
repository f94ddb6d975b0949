// The CUDA versions grel was built for and runs with, as 1000 * major + 10 * minor.
#pragma once

#include <string>

// 6000 on the host device, which implements that interface level (its start-up shows
// grel's own runtime version beside it); the toolkit's version in the cuda build.
int compiled_cuda_version();

// "6.0" for 6000: the major and minor numbers of a toolkit version.
std::string compiled_version_text(int version);

// "6.50" for 6050: how the runtime and driver lines show a version.
std::string reported_version_text(int version);

enum class version_problem { none, no_driver, driver_too_old, runtime_mismatch };

// The driver must be at least, and the runtime exactly, the compiled version. A driver
// version of 0 is the runtime's way of saying that no NVIDIA driver is installed.
version_problem check_cuda_versions(int runtime_version, int driver_version, int compiled_version);
