// The host device's registry of every kernel by its entry point, and the kernels' mangled names.
#include "hostgpu/kernel_registry.h"

#include <map>
#include <mutex>

namespace grel::hostgpu {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<const void*, RegisteredKernel> kernels;
};

// Built on first use, so that registrations of any translation unit find it.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::string mangled_kernel_name(std::string_view name, std::string_view function_type_name) {
  // "Fv" + parameters + "E": the parameter part is the same in the function's own name.
  std::string_view parameters = function_type_name.substr(2, function_type_name.size() - 3);
  return "_Z" + std::to_string(name.size()) + std::string(name) + std::string(parameters);
}

void register_kernel(RegisteredKernel kernel) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const void* function = kernel.function;
  r.kernels.insert_or_assign(function, std::move(kernel));
}

void unregister_kernel(const void* function) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.kernels.erase(function);
}

std::optional<RegisteredKernel> find_kernel(const void* function) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto entry = r.kernels.find(function);
  if (entry == r.kernels.end()) return std::nullopt;
  return entry->second;
}

std::vector<RegisteredKernel> registered_kernels() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<RegisteredKernel> all;
  for (const auto& [function, kernel] : r.kernels) all.push_back(kernel);
  return all;
}

}  // namespace grel::hostgpu
