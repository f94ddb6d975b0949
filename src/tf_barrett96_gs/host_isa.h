// Which squaring chains the host device's factor-test kernels take: the best this build
// and processor have, or the one the environment variable GREL_HOST_ISA forces, for
// tests and benchmarks that compare the paths.
#pragma once

#include <string>

inline constexpr const char* host_isa_variable = "GREL_HOST_ISA";

enum class host_isa { scalar, avx2 };

// "scalar" or "avx2", as GREL_HOST_ISA names them.
const char* host_isa_name(host_isa path);

// What the choice depends on, apart from the setting.
struct host_isa_capabilities {
  bool avx2_chains = false;  // this build has them: 64-bit words on x86-64
  bool avx2 = false;         // the processor has AVX2
  bool avx512ifma = false;   // the processor has AVX-512 IFMA
};

host_isa_capabilities host_isa_capabilities_here();

struct host_isa_choice {
  host_isa path = host_isa::scalar;
  bool forced = false;  // by GREL_HOST_ISA
  std::string error;    // one line, without its end, for a setting that cannot be served
};

// setting is GREL_HOST_ISA's text, nullptr when it is unset. A path that the build or the
// processor lacks is an error, never a quiet fall-back.
host_isa_choice choose_host_isa(const char* setting, const host_isa_capabilities& have);

// GREL_HOST_ISA as this process has it, on this build and processor.
host_isa_choice choose_host_isa_here();

// Sets the kernels' path for the rest of the process (the choice must have no error);
// until then they take the best one.
void use_host_isa(const host_isa_choice& choice);

host_isa host_isa_in_use();
bool host_isa_forced();
