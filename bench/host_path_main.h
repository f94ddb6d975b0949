// The main() of the benchmarks of the factor-test kernels: on the host device GREL_HOST_ISA
// forces their path as it forces grel's, and the context lines at the top of the output
// name the path measured.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#ifdef GREL_HOST_DEVICE
#include "tf_barrett96_gs/host_arithmetic.h"
#include "tf_barrett96_gs/host_isa.h"
#endif

namespace bench_main {

inline int run_on_host_path(int argc, char** argv) {
#ifdef GREL_HOST_DEVICE
  const host_isa_choice choice = choose_host_isa_here();
  if (!choice.error.empty()) {
    std::printf("%s\n", choice.error.c_str());
    return 1;
  }
  use_host_isa(choice);
  benchmark::AddCustomContext("host_arithmetic", host_arithmetic_path());
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_main
