// The CUDA versions as text, and whether the driver and runtime can run what grel was built for.
#include "driver/cuda_versions.h"

#include "hostgpu/gpu_runtime.h"

int compiled_cuda_version() {
#ifdef GREL_CUDA_DEVICE
  return CUDART_VERSION;
#else
  return 6000;
#endif
}

std::string compiled_version_text(int version) {
  return std::to_string(version / 1000) + "." + std::to_string(version % 1000 / 10);
}

std::string reported_version_text(int version) {
  return std::to_string(version / 1000) + "." + std::to_string(version % 100);
}

version_problem check_cuda_versions(int runtime_version, int driver_version, int compiled_version) {
  if (driver_version == 0) return version_problem::no_driver;
  if (driver_version < compiled_version) return version_problem::driver_too_old;
  if (runtime_version != compiled_version) return version_problem::runtime_mismatch;
  return version_problem::none;
}
