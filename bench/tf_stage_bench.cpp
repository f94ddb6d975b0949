// Stages on the host device, whole or as the k-bound pieces that grel-split makes, run as
// grel runs them (tf), with the settings' defaults (128M-bit segments, 8K-bit blocks): the
// k range covered per second, the candidates tested per second (the sieve's survivors)
// and the shares of the stage's time spent sieving, in the per-class set-up (each prime's
// bit to clear, and the step inverses once a stage) and in testing (the rest). The set-up
// and the sieve are timed in passes of their own over the same classes and segments, side
// by side on the workers as the stage's classes run. Before the first stage one class of a
// stage runs untimed, which makes the workers' fibers: grel does that once in a run of weeks.
//
// Each stage runs with the automatic sieving-prime count (Stage/<stage>/auto) and with the
// fixed counts of a sweep from 10^4 to 10^6 (Stage/<stage>/<count>), as GPUSievePrimes=N in
// grel.ini would; --benchmark_filter picks them. The sieve tables are built before the
// timer, as grel builds them once a run. The host device's worker count is read once per
// process: run it with GREL_HOST_THREADS=1 for one worker and without for all.
// GREL_HOST_ISA forces the squaring chains, which the automatic count's model follows; the
// context line host_arithmetic names them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_state.h"
#include "hostgpu/gpu_runtime.h"
#include "hostgpu/worker_tasks.h"
#include "tf/candidate_space.h"
#include "tf/process_class.h"
#include "tf/sieve_primes_choice.h"
#include "tf/tf.h"
#include "host_path_main.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct stage {
  const char* name;
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  uint64_t k_span;  // 0: the whole stage, else this many k from its first
};

// 0: the automatic count.
constexpr int sweep_counts[] = {0, 10000, 20000, 50000, 100000, 200000, 500000, 1000000};

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The run state as grel's start-up leaves it with the default settings; the sieve keeps
// its buffers in it from stage to stage.
void set_defaults(run_state& state) {
  run_state_init(state);
  void* host = nullptr;
  void* device = nullptr;
  cudaHostAlloc(&host, RESULT_WORDS * sizeof(uint32_t), cudaHostAllocDefault);
  cudaMalloc(&device, RESULT_WORDS * sizeof(uint32_t));
  state.h_RES = static_cast<uint32_t*>(host);
  state.d_RES = static_cast<uint32_t*>(device);
  std::strcpy(state.results_file, "/dev/null");
  state.gpusieve_size = 128 << 20;
  state.gpusieve_primes_auto = 1;
  state.gpusieve_process_size = 8 << 10;
  state.verbosity = 0;
  std::strcpy(state.progress_header, "class");
  std::strcpy(state.progress_format, "%C");
}

run_state& state_for(const stage& s, int sieve_primes) {
  static run_state state{};
  if (state.d_RES == nullptr) set_defaults(state);
  state.gpusieve_primes_auto = sieve_primes == 0 ? 1 : 0;
  state.gpusieve_primes = sieve_primes;
  state.is_fermat = s.is_fermat;
  state.exponent = s.exponent;
  state.bit_min = s.bit_min;
  state.bit_max = s.bit_min + 1;
  state.bit_max_stage = s.bit_min + 1;
  state.k_min = s.k_span == 0 ? 0 : calculate_k_min(s.is_fermat, s.exponent, s.bit_min);
  state.k_max = s.k_span == 0 ? 0 : state.k_min + s.k_span - 1;
  std::snprintf(state.assignment_name, sizeof state.assignment_name, s.is_fermat ? "k*2^%u+1" : "MM%u", s.exponent);
  // The tables for this count, before the timer: grel builds them once a run.
  gpusieve_release(state);
  if (state.gpusieve_primes_auto) state.gpusieve_primes_stage = stage_sieve_primes(state);
  gpusieve_init(state);
  return state;
}

// grel's own lines go nowhere while a stage runs; the benchmark's report stays.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

std::vector<int> tested_classes(const run_state& state, uint64_t k_lo) {
  std::vector<int> classes;
  for (int c = 0; c < NUM_CLASSES; ++c) {
    if (class_is_tested(state.is_fermat, state.exponent, k_lo, c)) classes.push_back(c);
  }
  return classes;
}

uint64_t set_bits(const run_state& state, uint64_t bits) {
  std::vector<uint64_t> words((bits + 63) / 64);
  cudaMemcpy(words.data(), state.d_bitarray, bits / 8, cudaMemcpyDeviceToHost);
  uint64_t count = 0;
  for (uint64_t w : words) count += static_cast<uint64_t>(std::popcount(w));
  return count;
}

struct sieve_pass {
  double seconds;
  uint64_t survivors;
};

// Runs pass(lane state, class) over the classes on all workers side by side, each a lane
// with sieve buffers of its own, as the stage runs its classes. pass returns the seconds
// to count; the result is their sum over the lanes divided by the lanes: a lane's share
// of the wall time, as the stage's lanes spend it.
template <typename Pass>
double time_side_by_side(const run_state& stage_state, const std::vector<int>& classes, Pass pass) {
  const unsigned lanes = grel::hostgpu::worker_task_count();
  const std::size_t pinfo_bytes = sieve_layout::pinfo_words(gpusieve_rows) * sizeof(uint32_t);
  std::vector<run_state> lane_states(lanes, stage_state);
  for (run_state& lane : lane_states) {
    cudaMalloc(reinterpret_cast<void**>(&lane.d_pinfo), pinfo_bytes);
    cudaMalloc(reinterpret_cast<void**>(&lane.d_bitarray), static_cast<std::size_t>(lane.gpusieve_size) / 8);
    cudaMemcpy(lane.d_pinfo, stage_state.d_pinfo, pinfo_bytes, cudaMemcpyDeviceToDevice);
  }
  std::vector<double> seconds(lanes);
  std::atomic<std::size_t> next{0};
  grel::hostgpu::start_worker_tasks([&](unsigned lane) {
    for (std::size_t i = next++; i < classes.size(); i = next++) seconds[lane] += pass(lane_states[lane], classes[i]);
  });
  grel::hostgpu::wait_worker_tasks();
  for (run_state& lane : lane_states) {
    cudaFree(lane.d_pinfo);
    cudaFree(lane.d_bitarray);
  }
  double total = 0;
  for (const double s : seconds) total += s;
  return total / lanes;
}

// The sieve's segments of every class as the stage runs them, without the tests or the
// set-up of each class.
sieve_pass time_sieve(const run_state& state, const k_range& range, const std::vector<int>& classes) {
  std::atomic<uint64_t> survivors{0};
  const double seconds = time_side_by_side(state, classes, [&](run_state& lane, int c) {
    const k_range own = class_k_range(range, c);
    gpusieve_init_class(lane, own.lo);
    double sieving = 0;
    for (uint64_t k = own.lo;;) {
      const segment_plan segment = plan_segment(k, own.hi, lane);
      if (segment.candidates == 0) break;
      const clock_type::time_point start = clock_type::now();
      gpusieve_sieve_segment(lane, segment.bits);
      if (segment.candidates != segment.bits) {
        gpusieve_clear_tail(lane, static_cast<uint32_t>(segment.candidates), static_cast<uint32_t>(segment.bits));
      }
      sieving += seconds_since(start);
      survivors += set_bits(lane, segment.bits);
      if (segment.last) break;
      k += static_cast<uint64_t>(lane.gpusieve_size) * NUM_CLASSES;
      const clock_type::time_point advance = clock_type::now();
      gpusieve_advance(lane);
      sieving += seconds_since(advance);
    }
    return sieving;
  });
  return {seconds, survivors};
}

// The per-class set-up: the step inverses (once a stage) and every class's bits to clear.
double time_set_up(run_state& state, const k_range& range, const std::vector<int>& classes) {
  gpusieve_inverse_key = {0, 0, 0};
  const clock_type::time_point start = clock_type::now();
  gpusieve_init_exponent(state);
  const double inverses = seconds_since(start);
  return inverses + time_side_by_side(state, classes, [&](run_state& lane, int c) {
           const clock_type::time_point class_start = clock_type::now();
           gpusieve_init_class(lane, class_k_range(range, c).lo);
           return seconds_since(class_start);
         });
}

// A few k of every class of a stage, so that each worker has made its fibers.
void warm_up() {
  static const bool warm = [] {
    QuietStdout quiet;
    tf(state_for(stage{"warm-up", 0, 31, 60, 100000}, 0));
    return true;
  }();
  (void)warm;
}

void Stage(benchmark::State& bench, stage s, int sieve_primes) {
  warm_up();
  for (auto _ : bench) {
    run_state& state = state_for(s, sieve_primes);
    const k_range range =
        effective_k_range(s.is_fermat, s.exponent, state.bit_min, state.bit_max_stage, state.k_min, state.k_max);
    const clock_type::time_point start = clock_type::now();
    int factors = 0;
    {
      QuietStdout quiet;
      factors = tf(state);
    }
    const double total = seconds_since(start);
    bench.SetIterationTime(total);

    const std::vector<int> classes = tested_classes(state, range.lo);
    const double set_up = time_set_up(state, range, classes);
    const sieve_pass sieve = time_sieve(state, range, classes);
    const double k_count = static_cast<double>(range.hi - range.lo + 1);
    cudaDeviceProp device{};
    cudaGetDeviceProperties(&device, 0);
    bench.counters["workers"] = device.multiProcessorCount;
    bench.counters["Mk/s"] = k_count / total * 1e-6;
    bench.counters["Mtested/s"] = static_cast<double>(sieve.survivors) / total * 1e-6;
    bench.counters["sieve%"] = 100 * sieve.seconds / total;
    bench.counters["setup%"] = 100 * set_up / total;
    bench.counters["test%"] = 100 * (total - sieve.seconds - set_up) / total;
    bench.counters["primes"] = state.gpusieve_primes;
    bench.counters["factors"] = factors;
  }
}

// Whole stages of the smaller numbers; for the larger ones k-bound pieces from the first k
// of their stage, as grel-split makes them.
constexpr stage stages[] = {
    {"MM31_60_61", 0, 31, 60, 0},
    {"MM31_61_62", 0, 31, 61, 0},
    {"MM61_90_91", 0, 61, 90, 0},
    {"MM61_91_92", 0, 61, 91, 0},
    {"MM89_120_121", 0, 89, 120, 0},
    {"MM127_185_186_5e7k", 0, 127, 185, 50000000},
    {"MM127_185_186_1e9k", 0, 127, 185, 1000000000},
    {"F30_64_65", 1, 30, 64, 0},
    {"F100_139_140_1e9k", 1, 100, 139, 1000000000},
    {"F202_229_230_2e7k", 1, 202, 229, 20000000},
    {"F202_231_232_5e8k", 1, 202, 231, 500000000},
};

const bool registered = [] {
  for (const stage& s : stages) {
    for (const int count : sweep_counts) {
      const std::string name =
          std::string("Stage/") + s.name + "/" + (count == 0 ? std::string("auto") : std::to_string(count));
      benchmark::RegisterBenchmark(name.c_str(), Stage, s, count)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    }
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench_main::run_on_host_path(argc, argv); }
