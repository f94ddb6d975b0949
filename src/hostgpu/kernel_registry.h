// The host device's module registry: every kernel of every .cu file, registered
// before main under its module, its name and its mangled name, with a trampoline
// that runs threads of a block on the calling fiber, unpacking a launch's argument
// array into the kernel's parameters for each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "hostgpu/thread_cursor.h"

namespace grel::hostgpu {

// Runs threads of the block on the calling fiber until none is left to start; false
// when one of them threw.
using KernelTrampoline = bool (*)(void** args, ThreadCursor& threads, uint3& fiber_index);

struct RegisteredKernel {
  std::string module;
  std::string name;
  std::string mangled_name;
  const void* function;
  KernelTrampoline trampoline;
  std::size_t parameter_count;
};

// The Itanium name of a free function `name` whose type g++ names
// `function_type_name` (typeid of `void(params...)`: "Fv" params "E").
std::string mangled_kernel_name(std::string_view name, std::string_view function_type_name);

void register_kernel(RegisteredKernel kernel);
void unregister_kernel(const void* function);

std::optional<RegisteredKernel> find_kernel(const void* function);
std::vector<RegisteredKernel> registered_kernels();

// Runs threads until none is left to start. The parameters are copied once: no store
// of a kernel can reach the copies, so the compiler keeps them in registers and hoists
// out of the loop what a kernel computes from them alone.
template <auto Kernel, typename... Params, std::size_t... Index>
bool run_threads(void** args, ThreadCursor& threads, uint3& fiber_index, std::index_sequence<Index...>) {
  const std::tuple<std::remove_cvref_t<Params>...> params{*static_cast<std::remove_cvref_t<Params>*>(args[Index])...};
  bool ok = true;
  threads.enter(fiber_index);
  while (threads.start_next(fiber_index)) {
    try {
      Kernel(std::get<Index>(params)...);
    } catch (...) {
      // A thread that throws has returned: the block goes on, the launch fails.
      ok = false;
    }
  }
  return ok;
}

template <auto Kernel, typename Signature = std::remove_pointer_t<decltype(Kernel)>>
struct KernelSignature;

template <auto Kernel, typename... Params>
struct KernelSignature<Kernel, void(Params...)> {
  static bool trampoline(void** args, ThreadCursor& threads, uint3& fiber_index) {
    return run_threads<Kernel, Params...>(args, threads, fiber_index, std::index_sequence_for<Params...>{});
  }
  static constexpr std::size_t parameter_count = sizeof...(Params);
};

// Registered for the life of the program: one static object per kernel.
template <auto Kernel>
class KernelRegistration {
 public:
  KernelRegistration(const char* module, const char* name) {
    using Signature = KernelSignature<Kernel>;
    register_kernel(RegisteredKernel{module, name,
                                     mangled_kernel_name(name, typeid(*Kernel).name()),
                                     reinterpret_cast<const void*>(Kernel), &Signature::trampoline,
                                     Signature::parameter_count});
  }
  ~KernelRegistration() { unregister_kernel(reinterpret_cast<const void*>(Kernel)); }
  KernelRegistration(const KernelRegistration&) = delete;
  KernelRegistration& operator=(const KernelRegistration&) = delete;
};

}  // namespace grel::hostgpu
