// The banner, grel.ini, the CUDA version and device checks, the result buffers, the signal handler.
#include "driver/start_up.h"

#include <cstdio>

#include "driver/cuda_check.h"
#include "driver/cuda_versions.h"
#include "driver/device_info.h"
#include "driver/grel_error.h"
#include "driver/interrupts.h"
#include "driver/version.h"
#include "hostgpu/gpu_runtime.h"
#include "settings/settings.h"
#include "tf_barrett96_gs/host_arithmetic.h"
#include "tf_barrett96_gs/host_isa.h"

namespace {

// Host and device buffers have the same size: 100 words of 4 bytes, 400 bytes.
constexpr size_t result_buffer_bytes = RESULT_WORDS * sizeof(uint32_t);

void print_compile_time_options() {
  std::printf("Compiletime options\n");
  std::printf("  THREADS_PER_BLOCK         %d\n", THREADS_PER_BLOCK);
  std::printf("  MORE_CLASSES              enabled\n");
}

// The toolkit's device record lost its clock rate in CUDA 13; the attribute has it in
// every version.
int clock_rate_khz([[maybe_unused]] const cudaDeviceProp& deviceinfo, [[maybe_unused]] int device) {
#ifdef GREL_CUDA_DEVICE
  int rate = 0;
  cudaDeviceGetAttribute(&rate, cudaDevAttrClockRate, device);
  return rate;
#else
  return deviceinfo.clockRate;
#endif
}

#ifdef GREL_HOST_DEVICE

// Read once, before any file is touched: a path that this build or processor lacks ends
// the run rather than running another.
void apply_host_isa_setting() {
  const host_isa_choice choice = choose_host_isa_here();
  if (!choice.error.empty()) throw grel_error(choice.error + "\n");
  use_host_isa(choice);
}

// The host device is part of grel: its runtime is grel itself, there is no driver, and
// nothing can mismatch. The kernels are compiled against the CUDA 6.0 interface that it
// implements; the last line says where they run.
bool check_versions(int verbosity) {
  if (verbosity >= 1) {
    std::printf("\nCUDA version info\n");
    std::printf("  binary compiled for CUDA  %s\n", compiled_version_text(compiled_cuda_version()).c_str());
    std::printf("  CUDA runtime version      %s\n", GREL_VERSION);
    std::printf("  CUDA driver version       0.0\n");
    std::printf("  host device               grel %s runs the kernels on the CPU, without CUDA or a driver\n",
                GREL_VERSION);
  }
  return true;
}

// Its compute capability is that of the GPUs whose limits it enforces on every launch.
void print_host_device_lines(const cudaDeviceProp& deviceinfo) {
  std::printf("  limits                    those of compute capability %d.%d, %zu KiB shared memory per block\n",
              deviceinfo.major, deviceinfo.minor, deviceinfo.sharedMemPerBlock / 1024);
  std::printf("  workers                   %d (one per usable core, or GREL_HOST_THREADS)\n",
              deviceinfo.multiProcessorCount);
  std::printf("  arithmetic                %s\n", host_arithmetic_path().c_str());
}

#else

// The host build is the way to run without a GPU.
constexpr const char* no_gpu_advice = "build/host/grel runs grel on the CPU instead";

bool check_versions(int verbosity) {
  const int compiled = compiled_cuda_version();
  int runtime = 0;
  int driver = 0;
  cudaRuntimeGetVersion(&runtime);
  cudaDriverGetVersion(&driver);
  if (verbosity >= 1) {
    std::printf("\nCUDA version info\n");
    std::printf("  binary compiled for CUDA  %s\n", compiled_version_text(compiled).c_str());
    std::printf("  CUDA runtime version      %s\n", reported_version_text(runtime).c_str());
    std::printf("  CUDA driver version       %s\n", reported_version_text(driver).c_str());
  }
  switch (check_cuda_versions(runtime, driver, compiled)) {
    case version_problem::no_driver:
      std::printf("ERROR: no NVIDIA driver found; %s\n", no_gpu_advice);
      return false;
    case version_problem::driver_too_old:
      std::printf("ERROR: current CUDA driver version is lower than the CUDA toolkit version used during compile!\n");
      std::printf("       Please update your graphics driver.\n");
      return false;
    case version_problem::runtime_mismatch:
      std::printf("ERROR: CUDA runtime version must match the CUDA toolkit version used during compile!\n");
      return false;
    case version_problem::none:
      return true;
  }
  return false;
}

// A driver without a GPU would only fail at cudaSetDevice with "no CUDA-capable device".
bool gpu_present() {
  int count = 0;
  if (cudaGetDeviceCount(&count) == cudaSuccess && count > 0) return true;
  cudaGetLastError();
  std::printf("ERROR: no NVIDIA GPU found; %s\n", no_gpu_advice);
  return false;
}

#endif

bool select_device(int device, int verbosity) {
#ifdef GREL_CUDA_DEVICE
  if (!gpu_present()) return false;
#endif
  char failure[64];
  std::snprintf(failure, sizeof failure, "cudaSetDevice(%d) failed\n", device);
  if (!cuda_succeeded(cudaSetDevice(device), failure)) return false;

  cudaDeviceProp deviceinfo{};
  cudaGetDeviceProperties(&deviceinfo, device);
  if (verbosity >= 1) {
    std::printf("\nCUDA device info\n");
    std::printf("  name                      %s\n", deviceinfo.name);
    std::printf("  compute capability        %d.%d\n", deviceinfo.major, deviceinfo.minor);
  }
  if (deviceinfo.major == 1) {
    std::printf("Sorry, devices with compute capability 1.x are not supported!\n");
    return false;
  }
  if (verbosity >= 1) {
    std::printf("  maximum threads per block %d\n", deviceinfo.maxThreadsPerBlock);
    std::fputs(multiprocessor_line(deviceinfo.major, deviceinfo.minor, deviceinfo.multiProcessorCount).c_str(),
               stdout);
    std::printf("  clock rate                %dMHz\n", clock_rate_khz(deviceinfo, device) / 1000);
#ifdef GREL_HOST_DEVICE
    print_host_device_lines(deviceinfo);
#endif
  }
  if (deviceinfo.maxThreadsPerBlock < THREADS_PER_BLOCK) {
    std::printf("\nERROR: THREADS_PER_BLOCK > deviceinfo.maxThreadsPerBlock\n");
    return false;
  }
  // The host thread sleeps instead of spinning while it waits for the device.
  cudaSetDeviceFlags(cudaDeviceScheduleBlockingSync);
  return true;
}

bool allocate_result_buffers(run_state& state) {
  // The runtime hands addresses back through a void**, so each goes into a local first and reaches
  // the state only after the call has succeeded.
  void* host = nullptr;
  if (!cuda_succeeded(cudaHostAlloc(&host, result_buffer_bytes, cudaHostAllocDefault),
                      "ERROR: cudaHostAlloc(h_RES) failed\n")) {
    return false;
  }
  state.h_RES = static_cast<uint32_t*>(host);
  void* device = nullptr;
  if (!cuda_succeeded(cudaMalloc(&device, result_buffer_bytes), "ERROR: cudaMalloc(d_RES) failed\n")) {
    return false;
  }
  state.d_RES = static_cast<uint32_t*>(device);
  return true;
}

}  // namespace

int start_up(run_state& state, int device) {
  std::printf("grel v%s (%dbit built)\n\n", GREL_VERSION, static_cast<int>(sizeof(void*) * 8));
#ifdef GREL_HOST_DEVICE
  apply_host_isa_setting();
#endif
  if (state.verbosity >= 1) print_compile_time_options();
  read_settings(state);
  if (!check_versions(state.verbosity)) return 1;
  if (!select_device(device, state.verbosity)) return 1;
  if (state.verbosity >= 1) std::printf("\n");
  if (!allocate_result_buffers(state)) return 1;
  install_interrupt_handler(state);
  return 0;
}
