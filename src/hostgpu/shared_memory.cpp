// Finds a worker's static __shared__ arrays: the thread_local block of the module of the kernels.
#include "hostgpu/shared_memory.h"

#include <link.h>

#include "hostgpu/launch_state.h"

namespace grel::hostgpu {

thread_local constinit AddressRange static_shared_range{};
thread_local constinit AddressRange dynamic_shared_range{};

namespace {

struct TlsSearch {
  const void* wanted;
  AddressRange block;
};

// The calling thread's thread_local block of the module that holds `wanted`.
int find_tls_block(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<TlsSearch*>(data);
  if (info->dlpi_tls_data == nullptr) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_TLS) continue;
    const AddressRange block{reinterpret_cast<std::uintptr_t>(info->dlpi_tls_data), info->dlpi_phdr[i].p_memsz};
    if (block.contains(search.wanted)) {
      search.block = block;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// Static __shared__ arrays are thread_local variables of kernels linked into the
// module of thread_idx.
void find_static_shared_range() {
  TlsSearch search{&thread_idx, {}};
  dl_iterate_phdr(find_tls_block, &search);
  static_shared_range = search.block;
}

}  // namespace grel::hostgpu
