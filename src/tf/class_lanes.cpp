// On the host device, a stage's classes tested side by side, one a worker, reported in class order.
#include "tf/class_lanes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

#include "driver/grel_error.h"
#include "driver/result_layout.h"
#include "driver/timer.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_state.h"
#include "tf/candidate_space.h"
#include "tf/process_class.h"
#include "verify/verify_launch.h"

#if defined(GREL_HOST_DEVICE)
#include "hostgpu/worker_tasks.h"
#endif

namespace {

// An interrupt is looked for this often while a class is awaited: the signal handler
// wakes no one.
constexpr auto interrupt_poll = std::chrono::milliseconds(20);

template <typename T>
bool device_buffer(T*& buffer, std::size_t bytes) {
  void* memory = nullptr;
  if (cudaMalloc(&memory, bytes) != cudaSuccess) return false;
  buffer = static_cast<T*>(memory);
  return true;
}

}  // namespace

int class_lane_count() {
#if defined(GREL_HOST_DEVICE)
  return static_cast<int>(grel::hostgpu::worker_task_count());
#else
  return 1;
#endif
}

namespace {

// Runs lane(i) for every lane i on the device side by side; false when it cannot.
bool start_lanes(std::function<void(unsigned)> lane) {
#if defined(GREL_HOST_DEVICE)
  return grel::hostgpu::start_worker_tasks(std::move(lane));
#else
  (void)lane;
  return false;
#endif
}

void wait_for_lanes() {
#if defined(GREL_HOST_DEVICE)
  grel::hostgpu::wait_worker_tasks();
#endif
}

}  // namespace

// A launch that tests no candidate leaves the result buffer's verification record as it
// was, and one after another that is the record of the class before in class order;
// a lane's buffer holds that of its own class before. So a lane notes which launches
// wrote a record, and the stage keeps the record that class order leaves.
struct class_lanes::verification_record {
  uint64_t av;
  bool written;  // by this launch, else left as it was
  uint32_t words[result_layout::verification_words];

  bool operator==(const verification_record& other) const {
    return std::equal(words, words + result_layout::verification_words, other.words);
  }
  void read(const uint32_t* d_RES) {
    cudaMemcpy(words, d_RES + result_layout::verification_word, sizeof words, cudaMemcpyDeviceToHost);
  }
  void write(uint32_t* d_RES) const {
    cudaMemcpy(d_RES + result_layout::verification_word, words, sizeof words, cudaMemcpyHostToDevice);
  }
};

struct class_lanes::outcome {
  bool finished = false;  // guarded by mutex_, like abandoned
  bool abandoned = false;
  int block_total = 0;
  uint64_t time_ms = 0;
  cudaError_t error = cudaSuccess;
  uint32_t factor_area[FACTOR_AREA_WORDS] = {};
  std::vector<verification_record> checks;
  verification_record last_record{};  // as the class's last launch left it
  std::exception_ptr failure;         // a grel_error that ends the run at this class
};

// A copy of the stage's state with the buffers a class writes: the sieve's bits to
// clear and bit array, and the result buffer, which starts with the stage's record.
struct class_lanes::lane {
  run_state state;
  std::vector<uint32_t> host_results;

  explicit lane(const run_state& stage) : state(stage), host_results(RESULT_WORDS) {
    state.h_RES = host_results.data();
    state.d_RES = nullptr;
    state.d_bitarray = nullptr;
    state.d_pinfo = nullptr;
  }
  ~lane() {
    cudaFree(state.d_RES);
    cudaFree(state.d_bitarray);
    cudaFree(state.d_pinfo);
  }
  lane(const lane&) = delete;
  lane& operator=(const lane&) = delete;

  bool allocate(const run_state& stage) {
    return device_buffer(state.d_RES, result_bytes()) &&
           device_buffer(state.d_bitarray, static_cast<std::size_t>(stage.gpusieve_size) / 8) &&
           device_buffer(state.d_pinfo, pinfo_bytes());
  }

  // On the lane's own worker, where the pages it touches first are near.
  void copy_stage_buffers(const run_state& stage) {
    cudaMemcpy(state.d_RES, stage.d_RES, result_bytes(), cudaMemcpyDeviceToDevice);
    cudaMemcpy(state.d_pinfo, stage.d_pinfo, pinfo_bytes(), cudaMemcpyDeviceToDevice);
  }

  static std::size_t result_bytes() { return RESULT_WORDS * sizeof(uint32_t); }
  static std::size_t pinfo_bytes() { return sieve_layout::pinfo_words(gpusieve_rows) * sizeof(uint32_t); }
};

class_lanes::class_lanes(run_state& state, uint64_t k_lo, uint64_t k_hi, int first_class, int lanes)
    : state_(state), k_lo_(k_lo), k_hi_(k_hi) {
  for (int c = first_class; c < NUM_CLASSES; ++c) {
    if (class_is_tested(state.is_fermat, state.exponent, k_lo, c)) classes_.push_back(c);
  }
  for (std::size_t i = 0; i < classes_.size(); ++i) outcomes_.push_back(std::make_unique<outcome>());
  const auto wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(lanes, 0)), classes_.size());
  for (std::size_t i = 0; i < wanted; ++i) {
    auto own = std::make_unique<lane>(state);
    if (!own->allocate(state)) {
      // Out of device memory: the lanes that have their buffers serve.
      cudaGetLastError();
      break;
    }
    lanes_.push_back(std::move(own));
  }
  if (lanes_.size() < 2) return;
  started_ = start_lanes([this](unsigned i) {
    if (i >= lanes_.size()) return;
    lanes_[i]->copy_stage_buffers(state_);
    test_next_classes(*lanes_[i]);
  });
}

class_lanes::~class_lanes() { stop(); }

void class_lanes::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (started_) wait_for_lanes();
  started_ = false;
}

bool class_lanes::abandoning() const { return stopping_ || state_.quit.load() != 0; }

// After an interrupt only the class next in order goes on to its end, as the one class in
// progress does when classes run one after another; the others are left at their next
// segment and tested again after the restart.
void class_lanes::test_next_classes(lane& own) {
  std::size_t index = 0;
  const class_abandon abandon = [this, &index] {
    std::lock_guard lock(mutex_);
    return stopping_ || (state_.quit.load() != 0 && index != next_reported_);
  };
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (abandoning() || next_class_ == classes_.size()) return;
      index = next_class_++;
    }
    outcome& result = *outcomes_[index];
    verification_record before{0, false, {}};
    before.read(own.state.d_RES);
    const launch_checker keep_record = [&result, &before](run_state& lane_state, uint64_t av) {
      verification_record record{av, false, {}};
      record.read(lane_state.d_RES);
      record.written = !(record == before);
      result.checks.push_back(record);
      before = record;
    };
    timer_value class_timer;
    timer_start(class_timer);
    const k_range own_class = class_k_range({k_lo_, k_hi_}, classes_[index]);
    // The run ends on the stage's thread, when the class's turn to be reported comes.
    try {
      result.block_total =
          test_class(own_class.lo, own_class.hi, own.state, verified_launches(own.state), keep_record, abandon);
    } catch (const grel_error&) {
      result.failure = std::current_exception();
    }
    result.time_ms = static_cast<uint64_t>(timer_elapsed_us(class_timer)) / 1000;
    result.last_record.read(own.state.d_RES);
    result.last_record.written = !(result.last_record == before);
    result.error = cudaGetLastError();
    std::copy_n(own.host_results.data(), FACTOR_AREA_WORDS, result.factor_area);
    {
      std::lock_guard lock(mutex_);
      result.abandoned = result.block_total < 0;
      result.finished = true;
    }
    finished_.notify_all();
  }
}

class_report class_lanes::report_next() {
  std::unique_lock lock(mutex_);
  const std::size_t index = next_reported_;
  outcome& result = *outcomes_[index];
  while (!result.finished) {
    // No lane takes a class once the stage is being abandoned.
    if (index >= next_class_ && abandoning()) return {true, 0, cudaSuccess};
    finished_.wait_for(lock, interrupt_poll);
  }
  if (result.abandoned) return {true, 0, cudaSuccess};
  ++next_reported_;
  lock.unlock();
  // The launch checks, on this thread and in class order, as if the launches had just run.
  for (const verification_record& record : result.checks) {
    if (record.written) record.write(state_.d_RES);
    const launch_check_outcome checked = check_launch(state_, record.av);
    if (checked.result != launch_check_result::passed && checked.result != launch_check_result::skipped) {
      stop();
      throw grel_error(launch_check_error(checked));
    }
  }
  if (result.failure) {
    stop();
    std::rethrow_exception(result.failure);
  }
  if (result.last_record.written) result.last_record.write(state_.d_RES);
  std::copy_n(result.factor_area, FACTOR_AREA_WORDS, state_.h_RES);
  // The device tests lanes classes in the time one lane takes for one.
  const uint64_t device_ms = result.time_ms / lanes_.size();
  return {false, report_class(state_, result.block_total, device_ms), result.error};
}
