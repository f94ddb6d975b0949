// Makes the GPU sieve's bit array and uploads its pinfo and rowinfo tables; frees them at the end.
#include "gpusieve/gpusieve_init.h"

#include <cstdio>
#include <new>
#include <vector>

#include "driver/grel_error.h"
#include "gpusieve/gpusieve_launch.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_state.h"
#include "gpusieve/sieve_tables.h"
#include "gpusieve/tiny_soe.h"

// The line number in the message comes from where, not from this function. The exception copies
// the text, so the local buffer may go out of scope.
void gpusieve_exit_on_cuda_error(cudaError_t result, std::source_location where) {
  if (result == cudaSuccess) return;
  char message[256];
  std::snprintf(message, sizeof message, "%s(%i) : CUDA Runtime API error %d: %s.\n", "gpusieve",
                static_cast<int>(where.line()), static_cast<int>(result), cudaGetErrorString(result));
  throw grel_error(message, -1, grel_error::channel::standard_error);
}

namespace {

// grel_main catches grel_error only, so running out of host memory is translated here to end the
// run with a message. The words start at zero.
std::vector<uint32_t> host_words(size_t count, const char* failure) {
  try {
    return std::vector<uint32_t>(count);
  } catch (const std::bad_alloc&) {
    throw grel_error(failure);
  }
}

// Nulling the pointers keeps a second call from freeing the same buffers twice.
void free_buffers(run_state& state) {
  cudaFree(state.d_bitarray);
  cudaFree(state.d_pinfo);
  cudaFree(state.d_rowinfo);
  state.d_bitarray = nullptr;
  state.d_pinfo = nullptr;
  state.d_rowinfo = nullptr;
}

void* device_buffer(size_t bytes) {
  void* buffer = nullptr;
  gpusieve_exit_on_cuda_error(cudaMalloc(&buffer, bytes));
  return buffer;
}

// The caller owns the returned device buffer; the host image is no longer needed once the copy
// returns.
void* upload(const std::vector<uint32_t>& image) {
  const size_t bytes = image.size() * sizeof(uint32_t);
  void* buffer = device_buffer(bytes);
  gpusieve_exit_on_cuda_error(cudaMemcpy(buffer, image.data(), bytes, cudaMemcpyHostToDevice));
  return buffer;
}

// The primes come first because both tables are built from them; all three host vectors are freed
// on return.
void build_and_upload_tables(run_state& state, uint32_t rows) {
  const uint32_t count = sieve_layout::sieve_primes(rows);
  std::vector<uint32_t> primes = host_words(count, "error in malloc primes\n");
  tiny_soe(count, primes.data());
  std::vector<uint32_t> pinfo = host_words(sieve_layout::pinfo_words(rows), "error in malloc pinfo\n");
  std::vector<uint32_t> rowinfo = host_words(sieve_layout::rowinfo_words(rows), "error in malloc rowinfo\n");
  build_pinfo(primes, rows, pinfo);
  build_rowinfo(primes, rows, rowinfo);
  state.d_pinfo = static_cast<uint8_t*>(upload(pinfo));
  state.d_rowinfo = static_cast<int32_t*>(upload(rowinfo));
}

}  // namespace

// Can be called before each stage. A fixed prime count is set up once; an automatic one is rebuilt
// only when the stage's count changes: requests for 80000, 80000 and 90000 build, return early,
// then free and rebuild.
void gpusieve_init(run_state& state) {
  if (state.gpusieve_primes_auto) {
    const int wanted = state.gpusieve_primes_stage;
    // Compared with the last request, not with gpusieve_primes, which is overwritten below by the
    // count the rows really hold and may differ from the request.
    if (gpusieve_initialized && wanted == gpusieve_last_auto_primes) return;
    gpusieve_last_auto_primes = wanted;
    // The bit array goes too, since the code below allocates all three buffers again.
    if (gpusieve_initialized) free_buffers(state);
    state.gpusieve_primes = wanted;
  } else if (gpusieve_initialized) {
    return;
  }

  gpusieve_initialized = 1;
  cudaThreadSetCacheConfig(cudaFuncCachePreferShared);
  state.d_bitarray = static_cast<uint8_t*>(device_buffer(state.gpusieve_size / 8));

  const uint32_t rows = gpusieve_row_count(state.gpusieve_primes);
  // Stores the count derived from the rows, the same one the tables are built with.
  state.gpusieve_primes = static_cast<int>(sieve_layout::sieve_primes(rows));
  gpusieve_rows = rows;
  build_and_upload_tables(state, rows);
}

// Without these resets a later gpusieve_init could return early and leave the sieve with null
// buffers.
void gpusieve_release(run_state& state) {
  free_buffers(state);
  gpusieve_initialized = 0;
  gpusieve_last_auto_primes = 0;
  gpusieve_rows = 0;
  gpusieve_inverse_key = inverse_key{};
}
