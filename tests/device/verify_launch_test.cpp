// The launch check on verification records written into a device result buffer, with
// GMP computing the residues it must agree with.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"
#include "support/entry_outcome.h"
#include "verify/verify_launch.h"

namespace {

using grel_test::run_as_entry;

// Computes 2^(2^n) mod q by building 2^n as a full integer and handing it to mpz_powm as the
// exponent. The modulus must not be zero, so a case with q = 0 has to avoid this call.
mpz_class power_of_power_of_two(unsigned n, const mpz_class& q) {
  mpz_class exponent;
  mpz_ui_pow_ui(exponent.get_mpz_t(), 2, n);
  mpz_class r;
  mpz_powm(r.get_mpz_t(), mpz_class(2).get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
  return r;
}

// For p = 31 and k = 20269004 this gives 2 * 20269004 * (2^31 - 1) + 1 = 87054709261955177, the
// value of mm31_factor below.
mpz_class mersenne_candidate(unsigned p, unsigned long k) {
  return 2 * mpz_class(k) * ((mpz_class(1) << p) - 1) + 1;
}

mpz_class fermat_candidate(unsigned e, unsigned long k) { return mpz_class(k) * (mpz_class(1) << e) + 1; }

// Divides by composites too, which costs time but can't change the answer. A q no larger than last
// counts as having a factor, namely itself, and so does zero.
bool has_factor_up_to(const mpz_class& q, unsigned last) {
  for (unsigned d = 2; d <= last; ++d) {
    if (mpz_divisible_ui_p(q.get_mpz_t(), d)) return true;
  }
  return false;
}

// The first candidate from k on that the class choice and the sieve let through.
mpz_class surviving_candidate(int is_fermat, unsigned exponent, unsigned long k) {
  // There is no upper limit on k: the search ends at the first q without a divisor from 2 to 251.
  for (;; ++k) {
    const mpz_class q = is_fermat ? fermat_candidate(exponent, k) : mersenne_candidate(exponent, k);
    if (!has_factor_up_to(q, 251)) return q;
  }
}

// Least significant word first. mpz_export writes just the words the value needs, so the zero fill
// supplies the upper ones; count must be large enough for the value, since the export doesn't know
// the vector's size.
std::vector<uint32_t> words_of(const mpz_class& value, uint32_t count) {
  std::vector<uint32_t> words(count, 0);
  size_t written = 0;
  mpz_export(words.data(), &written, -1, sizeof(uint32_t), 0, 0, value.get_mpz_t());
  return words;
}

// A run state for the check of records of one number in the given result buffers.
void set_number(run_state& state, uint32_t* host_words, uint32_t* device_words, int is_fermat, uint32_t exponent) {
  // Initialisation comes first so that it can't undo the assignments below. The state merely
  // borrows both buffers; the caller keeps them alive and frees them.
  run_state_init(state);
  state.h_RES = host_words;
  state.d_RES = device_words;
  state.is_fermat = is_fermat;
  state.exponent = exponent;
}

// What the record carries as residue: GMP's result, that result with its lowest bit flipped, or
// all words zero.
enum class residue { right, low_word_changed, zero };

// One record and the outcome expected of checking it. lv is the word count given to q and to the
// residue alike, and may exceed what q needs: mm31_survivor is about 2^52 but is stored in 3
// words, the top one zero.
struct record_case {
  std::string name;
  int is_fermat;
  uint32_t exponent;
  mpz_class q;
  uint32_t lv;
  residue kind;
  uint64_t av;
  int verbosity;
  int exit_code;
  std::string out;  // "$q" and "$r" stand for the decimal texts
};

// Replaces each mark until none is left. The loop ends because the decimal text put in contains no
// dollar sign.
std::string with_numbers(std::string text, const mpz_class& q, const mpz_class& r) {
  for (auto [mark, value] : {std::pair{std::string("$q"), q.get_str()}, std::pair{std::string("$r"), r.get_str()}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  }
  return text;
}

class LaunchCheck : public testing::TestWithParam<record_case> {
 protected:
  void SetUp() override { ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device_words), RESULT_WORDS * 4), cudaSuccess); }
  void TearDown() override { cudaFree(device_words); }

  // Null until SetUp allocates, so TearDown has a defined pointer to pass even when the allocation
  // fails and the test body is skipped.
  uint32_t* device_words = nullptr;
};

TEST_P(LaunchCheck, ChecksTheRecord) {
  const record_case& c = GetParam();
  // A Fermat record holds 2^(2^(E-2)) mod q: for E = 30 the exponent is 2^28, although the
  // expected "Verifying" line names 2^30.
  const unsigned n = c.is_fermat ? c.exponent - 2 : c.exponent;
  // The zero case skips the computation, which the empty record needs because its q is 0 and can't
  // be a modulus.
  mpz_class r = c.kind == residue::zero ? mpz_class(0) : power_of_power_of_two(n, c.q);
  if (c.kind == residue::low_word_changed) r ^= 1;

  // Words the record does not cover hold a pattern the check must not read.
  std::vector<uint32_t> buffer(RESULT_WORDS, 0xA5A5A5A5u);
  // Record layout: length in word 80, q from word 81, residue straight after q. With lv = 8 the
  // residue takes words 89 to 96.
  buffer[80] = c.lv;
  const std::vector<uint32_t> q_words = words_of(c.q, c.lv);
  const std::vector<uint32_t> r_words = words_of(r, c.lv);
  for (uint32_t i = 0; i < c.lv; ++i) {
    buffer[81 + i] = q_words[i];
    buffer[81 + c.lv + i] = r_words[i];
  }
  ASSERT_EQ(cudaMemcpy(device_words, buffer.data(), RESULT_WORDS * 4, cudaMemcpyHostToDevice), cudaSuccess);

  // The host copy starts as zeros, so when the check begins the record exists just in the device
  // buffer.
  uint32_t host_words[RESULT_WORDS] = {};
  run_state state{};
  set_number(state, host_words, device_words, c.is_fermat, c.exponent);
  state.verbosity = c.verbosity;
  const auto outcome = run_as_entry([&] { verify_launch(state, c.av); });
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  // The whole output is compared, so an extra line fails the case as surely as a missing one. r is
  // the residue as written, including a flipped bit.
  EXPECT_EQ(outcome.out, with_numbers(c.out, c.q, r));
}

const mpz_class mm31_factor("87054709261955177");
const mpz_class mm31_survivor = surviving_candidate(0, 31, 1000000);
const mpz_class fermat30_survivor = surviving_candidate(1, 30, 12345);
// Starting at k = 2^29 puts q just above 2^229, which needs all 8 words of its record.
const mpz_class fermat200_survivor = surviving_candidate(1, 200, 1u << 29);
// Odd and prime to 3, 5, 7 and 11.
const mpz_class times_13 = mpz_class(13) * 1000003;
const mpz_class times_13_and_17 = mpz_class(13) * 17 * 1000003;
// 257 and 263 are the first primes above 251. Constants in one file are initialised in order, so
// mm31_factor has to stay defined above this line.
const mpz_class times_257_and_263 = mpz_class(257) * 263 * mm31_factor;

const std::string class_line = "ERROR: Class problems.  Factor divisible by 2, 3, 5, 7, or 11\n";
const std::string warning_257 =
    "WARNING: Factor divisible by 257.  Only occasionally should GPU sieve let small factors slip through\n";
const std::string warning_263 =
    "WARNING: Factor divisible by 263.  Only occasionally should GPU sieve let small factors slip through\n";

// The cases come in pairs around a boundary: 15 and 16 for the empty record and the zero residue,
// verbosity 2 and 3 for the warnings. Most fail cases run at verbosity 1, so errors are expected
// even where the "Verifying" line is not.
INSTANTIATE_TEST_SUITE_P(
    Records, LaunchCheck,
    testing::Values(
        record_case{"MM31FactorPasses", 0, 31, mm31_factor, 2, residue::right, 1000, 1, 0, ""},
        record_case{"MM31SurvivorPasses", 0, 31, mm31_survivor, 3, residue::right, 1000, 1, 0, ""},
        record_case{"ChangedLowWordFails", 0, 31, mm31_survivor, 3, residue::low_word_changed, 1000, 1, 1,
                    "ERROR: Exponentiation failure\n"},
        record_case{"FermatUsesExponentMinusTwoAndNamesE", 1, 30, fermat30_survivor, 3, residue::right, 1000, 3, 0,
                    "Verifying (2^(2^30)) % $q = $r\n"},
        record_case{"LongestRecordEndsAtWord96", 1, 200, fermat200_survivor, 8, residue::right, 1000, 1, 0, ""},
        record_case{"DivisibleBy13", 0, 31, times_13, 2, residue::right, 1000, 1, 1,
                    "ERROR: GPU sieve problems.  Factor divisible by 13\n"},
        record_case{"DivisibleBy13And17Names13", 0, 31, times_13_and_17, 2, residue::right, 1000, 1, 1,
                    "ERROR: GPU sieve problems.  Factor divisible by 13\n"},
        record_case{"DivisibleBy257And263WarnsTwiceThenPasses", 0, 31, times_257_and_263, 3, residue::right, 1000, 3,
                    0, "Verifying (2^(2^31)) % $q = $r\n" + warning_257 + warning_263},
        record_case{"DivisibleBy257And263WarnsTwiceThenFails", 0, 31, times_257_and_263, 3,
                    residue::low_word_changed, 1000, 3, 1,
                    "Verifying (2^(2^31)) % $q = $r\n" + warning_257 + warning_263 +
                        "ERROR: Exponentiation failure\n"},
        record_case{"WarningsOnlyFromVerbosity3", 0, 31, times_257_and_263, 3, residue::right, 1000, 2, 0, ""},
        record_case{"DivisibleBy3", 0, 31, mpz_class(3) * mm31_factor, 3, residue::right, 1000, 1, 1, class_line},
        record_case{"Even", 0, 31, 2 * mm31_factor, 3, residue::right, 1000, 1, 1, class_line},
        record_case{"EmptyRecordWith15LeftIsSkipped", 0, 31, mpz_class(0), 0, residue::zero, 15, 3, 0, ""},
        record_case{"EmptyRecordWith16LeftFails", 0, 31, mpz_class(0), 0, residue::zero, 16, 1, 1, class_line},
        record_case{"ZeroResidueWith15LeftIsSkipped", 0, 31, mm31_survivor, 3, residue::zero, 15, 1, 0, ""},
        record_case{"ZeroResidueWith16LeftFails", 0, 31, mm31_survivor, 3, residue::zero, 16, 1, 1,
                    "ERROR: Exponentiation failure\n"}),
    [](const testing::TestParamInfo<record_case>& info) { return info.param.name; });

struct stage_case {
  int is_fermat;
  uint32_t exponent;
  uint64_t k_first;
};

// The record a stage starts with is a candidate of the stage's number from k_first on,
// with its residue, and passes the check.
TEST(StageRecord, IsACandidateOfTheNumberThatChecksOut) {
  uint32_t* device_words = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device_words), RESULT_WORDS * 4), cudaSuccess);
  // The k values reach from 1 to near the top of 64 bits; the last one leaves 3000 below 2^64,
  // more than the 1000 the search is allowed below.
  const stage_case cases[] = {{0, 31, 1}, {0, 31, 536870912}, {0, 61, 1ull << 28}, {0, 127, (1ull << 57) - 7},
                              {0, 89, 9223372036854775807ull}, {1, 28, 1}, {1, 30, 1ull << 34},
                              {1, 200, 1ull << 30}, {1, 223, 18446744073709551615ull - 3000}};
  for (const stage_case& c : cases) {
    SCOPED_TRACE((c.is_fermat ? "E=" : "MM") + std::to_string(c.exponent) + " from k " + std::to_string(c.k_first));
    uint32_t host_words[RESULT_WORDS] = {};
    run_state state{};
    set_number(state, host_words, device_words, c.is_fermat, c.exponent);
    write_stage_verification_record(state, c.k_first);
    cudaMemcpy(host_words, device_words, RESULT_WORDS * 4, cudaMemcpyDeviceToHost);
    const uint32_t lv = host_words[80];
    // Stops before a bad length could drive the imports below too far. Nine words suffice for the
    // largest case: k below 2^64 times 2^223 stays under 2^287.
    ASSERT_LE(lv, 9u);
    mpz_class q;
    mpz_class r;
    mpz_import(q.get_mpz_t(), lv, -1, 4, 0, 0, host_words + 81);
    mpz_import(r.get_mpz_t(), lv, -1, 4, 0, 0, host_words + 81 + lv);
    // Every candidate is k * step + 1. The mpz_class wrappers give both arms one type, as GMP's
    // operators return differing expression types.
    const mpz_class step = c.is_fermat ? mpz_class(mpz_class(1) << c.exponent) : mpz_class(2 * ((mpz_class(1) << c.exponent) - 1));
    const mpz_class k = (q - 1) / step;
    // The division above truncates, so k means something only if this remainder is zero. An empty
    // record, q = 0, leaves -1 and fails here.
    EXPECT_EQ((q - 1) % step, 0);
    EXPECT_GE(k, mpz_class(std::to_string(c.k_first)));
    // Adding 1000 in GMP rather than in uint64_t keeps the limit from wrapping for k near 2^64.
    EXPECT_LT(k, mpz_class(std::to_string(c.k_first)) + 1000);
    EXPECT_EQ(r, power_of_power_of_two(c.is_fermat ? c.exponent - 2 : c.exponent, q));
    // 1000 is well above the 15 at which the cases above expect an empty record or zero residue to
    // be skipped, so a clean exit here means the record was checked.
    const auto outcome = run_as_entry([&] { verify_launch(state, 1000); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "");
  }
  cudaFree(device_words);
}

}  // namespace
