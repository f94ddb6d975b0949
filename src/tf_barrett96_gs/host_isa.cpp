// GREL_HOST_ISA: reading it, checking it against the build and the processor, and
// setting the kernels' path.
#include "tf_barrett96_gs/host_isa.h"

// The kernels take host paths on the host device alone; a GPU build ignores the variable.
#ifdef GREL_HOST_DEVICE

#include <cstdlib>
#include <string_view>

#include "tf_barrett96_gs/residue.cuh"

namespace {

// Turns the text of GREL_HOST_ISA into the path the kernels take. Choosing has no side effects: it
// weighs the setting against what the build and processor offer and returns a path or an error
// text. Applying a choice is a separate step that sets the kernels' switch and this flag, which
// the last two functions report from.
bool forced_by_setting = false;

std::string refusal(std::string_view setting, std::string_view reason) {
  return "ERROR: " + std::string(host_isa_variable) + "=" + std::string(setting) + ", but " + std::string(reason);
}

host_isa best_path(const host_isa_capabilities& have) {
  return have.avx2_chains && have.avx2 ? host_isa::avx2 : host_isa::scalar;
}

}  // namespace

const char* host_isa_name(host_isa path) { return path == host_isa::avx2 ? "avx2" : "scalar"; }

host_isa_capabilities host_isa_capabilities_here() {
  host_isa_capabilities have;
#if defined(__x86_64__) || defined(__i386__)
  have.avx2 = __builtin_cpu_supports("avx2") != 0;
  have.avx512ifma = __builtin_cpu_supports("avx512ifma") != 0;
#endif
#ifdef GREL_AVX2_PATH
  // The macro alone is not enough: with words of another size this stays false, and a request for
  // avx2 is refused.
  have.avx2_chains = tf_arith::word_bits == 64;
#endif
  return have;
}

host_isa_choice choose_host_isa(const char* setting, const host_isa_capabilities& have) {
  // Only an unset variable picks the best path; one set to an empty text falls through to the last
  // error.
  if (setting == nullptr) return {best_path(have), false, {}};
  const std::string_view name = setting;
  if (name == "scalar") return {host_isa::scalar, true, {}};
  if (name == "avx2") {
    // The build is checked before the processor, so when both lack AVX2 the message names the
    // build.
    if (!have.avx2_chains) {
      return {host_isa::scalar, false,
              refusal(name, "this grel has no AVX2 path; scalar (" + std::to_string(tf_arith::word_bits) +
                                "-bit words) is its only one")};
    }
    if (!have.avx2) return {host_isa::scalar, false, refusal(name, "this processor has no AVX2")};
    return {host_isa::avx2, true, {}};
  }
  if (name == "avx512") {
    // Both cases refuse; the processor check only decides which reason is given.
    if (!have.avx512ifma) return {host_isa::scalar, false, refusal(name, "this processor has no AVX-512 IFMA")};
    return {host_isa::scalar, false,
            refusal(name, "this grel has no AVX-512 IFMA path yet, though the processor has AVX-512 IFMA")};
  }
  return {host_isa::scalar, false,
          "ERROR: " + std::string(host_isa_variable) +
              " must be scalar or avx2, or unset for the best path this processor has; not \"" + std::string(name) +
              "\""};
}

host_isa_choice choose_host_isa_here() {
  return choose_host_isa(std::getenv(host_isa_variable), host_isa_capabilities_here());
}

// A refused choice carries scalar as its path, so a caller must look at error first, or the
// refusal turns into a quiet switch to scalar.
void use_host_isa(const host_isa_choice& choice) {
#ifdef GREL_AVX2_PATH
  arith_avx2::allowed = choice.path == host_isa::avx2;
#endif
  forced_by_setting = choice.forced;
}

host_isa host_isa_in_use() {
#ifdef GREL_AVX2_PATH
  if (tf_arith::word_bits == 64 && arith_avx2::in_use()) return host_isa::avx2;
#endif
  return host_isa::scalar;
}

bool host_isa_forced() { return forced_by_setting; }

#endif
