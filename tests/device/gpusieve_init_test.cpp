// gpusieve_init on the host device: what it uploads, when it rebuilds, and how it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_state.h"
#include "gpusieve/sieve_tables.h"
#include "hostgpu/gpu_runtime.h"
#include "support/entry_outcome.h"
#include "unit/gpusieve_tables_reference_primes.h"

namespace {

// The fixture tests fill a run_state, call gpusieve_init and read the device buffers back,
// comparing them with tables built on the host from reference primes, or comparing device pointers
// to tell a kept table from a rebuilt one. The row count and the last automatic count live outside
// the state, so each test ends with gpusieve_release before the next sets up. The last test needs
// no state: it runs the error exit as a program entry and checks its exit code and output.
constexpr int kSieveBits = 4 << 20;  // the smallest GPUSieveSize

// Copies words from the device; fails the test when the buffer is shorter.
std::vector<uint32_t> download(const void* device, size_t words) {
  std::vector<uint32_t> host(words);
  // A failed copy is recorded but does not stop the caller, which still gets a vector of the
  // requested length.
  EXPECT_EQ(cudaMemcpy(host.data(), device, 4 * words, cudaMemcpyDeviceToHost), cudaSuccess);
  return host;
}

// True when the device buffer holds exactly bytes: a copy of bytes works, one more fails.
bool buffer_has_size(const void* device, size_t bytes) {
  // The spare byte gives the longer copy room on the host if the device buffer turns out larger
  // than expected.
  std::vector<uint8_t> host(bytes + 1);
  const bool whole = cudaMemcpy(host.data(), device, bytes, cudaMemcpyDeviceToHost) == cudaSuccess;
  const bool beyond = cudaMemcpy(host.data(), device, bytes + 1, cudaMemcpyDeviceToHost) == cudaSuccess;
  // Reading the last error also resets it, so the copy that is meant to fail leaves nothing behind
  // for later CUDA calls.
  cudaGetLastError();
  return whole && !beyond;
}

class GpusieveInit : public testing::Test {
 protected:
  void SetUp() override {
    run_state_init(state);
    state.gpusieve_size = kSieveBits;
    state.exponent = 61;
    state.bit_max_stage = 80;
  }
  // Also runs after a test that has already released its state, so a second release must be
  // harmless.
  void TearDown() override { gpusieve_release(state); }

  void configure(int primes) {
    state.gpusieve_primes_auto = 0;
    state.gpusieve_primes = primes;
  }

  // The device tables equal the images built here from the reference primes.
  void expect_tables_for(uint32_t rows) {
    // The row count sizes every buffer and copy below, so a mismatch leaves this helper at once;
    // the calling test still continues.
    ASSERT_EQ(gpusieve_rows, rows);
    ASSERT_EQ(state.gpusieve_primes, static_cast<int>(54 + 256 * rows));
    const uint32_t pinfo_words = sieve_layout::pinfo_words(rows);
    const uint32_t rowinfo_words = sieve_layout::rowinfo_words(rows);
    EXPECT_TRUE(buffer_has_size(state.d_bitarray, kSieveBits / 8));
    EXPECT_TRUE(buffer_has_size(state.d_pinfo, 4 * pinfo_words));
    EXPECT_TRUE(buffer_has_size(state.d_rowinfo, 4 * rowinfo_words));

    const std::span<const uint32_t> primes(gpusieve_test::reference_primes().data(), 54 + 256 * rows);
    std::vector<uint32_t> pinfo(pinfo_words), rowinfo(rowinfo_words);
    build_pinfo(primes, rows, pinfo);
    build_rowinfo(primes, rows, rowinfo);
    std::vector<uint32_t> device_pinfo = download(state.d_pinfo, pinfo_words);
    // The reserved block's content on upload does not matter.
    std::fill_n(device_pinfo.begin(), sieve_layout::reserved_words, 0);
    EXPECT_TRUE(device_pinfo == pinfo) << "pinfo differs";
    EXPECT_TRUE(download(state.d_rowinfo, rowinfo_words) == rowinfo) << "rowinfo differs";
  }

  run_state state{};
};

struct ConfiguredCase {
  int primes;
  uint32_t rows;
};

TEST_F(GpusieveInit, ConfiguredCountsAreAdjustedAndUploaded) {
  // Counts become 54 + 256 * rows: 309 drops to 54, 1000 rises to 1078, and 6710 becomes 6966
  // although it equals 54 + 256 * 26. 82486 is kept.
  for (const ConfiguredCase c : {ConfiguredCase{0, 0}, {309, 0}, {1000, 4}, {6710, 27}, {82486, 322}}) {
    SCOPED_TRACE(c.primes);
    configure(c.primes);
    gpusieve_init(state);
    expect_tables_for(c.rows);
    // Without this release the next case would keep the present tables, since a configured count
    // is built only once.
    gpusieve_release(state);
    EXPECT_EQ(state.d_pinfo, nullptr);
  }
}

TEST_F(GpusieveInit, TheLargestCountIsUploaded) {
  configure(1075000);
  gpusieve_init(state);
  expect_tables_for(4202);
}

TEST_F(GpusieveInit, ConfiguredCountIsBuiltOnceForTheWholeRun) {
  configure(82486);
  gpusieve_init(state);
  const uint8_t* pinfo = state.d_pinfo;
  const int32_t* rowinfo = state.d_rowinfo;
  const uint8_t* bitarray = state.d_bitarray;
  // Another stage, another exponent and form: nothing changes.
  state.bit_max_stage = 200;
  state.exponent = 223;
  state.is_fermat = 1;
  gpusieve_init(state);
  EXPECT_EQ(state.d_pinfo, pinfo);
  EXPECT_EQ(state.d_rowinfo, rowinfo);
  EXPECT_EQ(state.d_bitarray, bitarray);
  EXPECT_EQ(state.gpusieve_primes, 82486);
  EXPECT_EQ(gpusieve_rows, 322u);
}

TEST_F(GpusieveInit, AutomaticCountIsWrittenBackAndKeptWhileItDoesNotChange) {
  state.gpusieve_primes_auto = 1;
  state.gpusieve_primes = 82486;
  state.gpusieve_primes_stage = 90000;
  gpusieve_init(state);
  EXPECT_EQ(state.gpusieve_primes, 90678);
  // This holds the count asked for, not the adjusted 90678; comparing the adjusted count with the
  // stage's 90000 would look like a change on every call.
  EXPECT_EQ(gpusieve_last_auto_primes, 90000);
  const uint8_t* pinfo = state.d_pinfo;
  const int32_t* rowinfo = state.d_rowinfo;
  const uint8_t* bitarray = state.d_bitarray;
  const auto expect_kept = [&] {
    gpusieve_init(state);
    EXPECT_EQ(state.d_pinfo, pinfo);
    EXPECT_EQ(state.d_rowinfo, rowinfo);
    EXPECT_EQ(state.d_bitarray, bitarray);
    EXPECT_EQ(state.gpusieve_primes, 90678);
  };
  // The other form alone, then a new stage with another exponent that asks for as many.
  state.is_fermat = 1;
  expect_kept();
  state.bit_max_stage = 89;
  state.exponent = 127;
  expect_kept();
  expect_tables_for(354);
}

TEST_F(GpusieveInit, ChangedAutomaticCountRebuildsEverything) {
  state.gpusieve_primes_auto = 1;
  state.gpusieve_primes_stage = 90000;
  gpusieve_init(state);
  ASSERT_EQ(gpusieve_rows, 354u);
  const uint8_t* old_pinfo = state.d_pinfo;

  state.gpusieve_primes_stage = 270000;
  gpusieve_init(state);
  EXPECT_EQ(gpusieve_last_auto_primes, 270000);
  // The adjustment can also go down: 270000 gives 1054 rows, while 90000 went up to 354 rows.
  expect_tables_for(1054);  // 269878 primes
  // The old tables are gone: the host device refuses a copy from a freed buffer.
  if (old_pinfo != state.d_pinfo) {
    uint32_t word = 0;
    EXPECT_NE(cudaMemcpy(&word, old_pinfo, 4, cudaMemcpyDeviceToHost), cudaSuccess);
    cudaGetLastError();
  }

  // Going back to the first count is a change from 270000, so the tables must be built anew.
  state.gpusieve_primes_stage = 90000;
  gpusieve_init(state);
  expect_tables_for(354);
}

TEST(GpusieveCudaError, FailedCallEndsTheProgramWithItsLineOnStderr) {
  const auto failed_call = [] { gpusieve_exit_on_cuda_error(cudaErrorMemoryAllocation); };
  // The expected line is that of the lambda just above, so the two statements must stay on
  // adjacent lines.
  const int line = __LINE__ - 1;
  std::string expected = "gpusieve(";
  expected.append(std::to_string(line))
      .append(") : CUDA Runtime API error 2: ")
      .append(cudaGetErrorString(cudaErrorMemoryAllocation))
      .append(".\n");
  const grel_test::entry_outcome outcome = grel_test::run_as_entry(failed_call);
  // Masking to the low byte makes an exit code of -1 and one of 255 compare alike.
  EXPECT_EQ(outcome.exit_code & 0xFF, 255);
  EXPECT_EQ(outcome.err, expected);
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
