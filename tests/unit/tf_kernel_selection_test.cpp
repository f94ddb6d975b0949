// Which factor-test kernel a stage gets, the lines of both choices when none fits, and
// the shift a launch passes.
#include <gtest/gtest.h>

#include <string>

#include "driver/run_state.h"
#include "support/entry_outcome.h"
#include "tf/kernel_selection.h"

namespace {

using grel_test::run_as_entry;

// Readies a stage one bit level wide, ending at bit_max_stage. run_state_init comes first so that
// the values set here are the ones that stand; verbosity 1 makes the stage choice print its kernel
// line.
void set_stage(run_state& state, int is_fermat, uint32_t exponent, int bit_max_stage, int verbosity = 1) {
  run_state_init(state);
  state.is_fermat = is_fermat;
  state.exponent = exponent;
  state.bit_min = bit_max_stage - 1;
  state.bit_max_stage = bit_max_stage;
  state.verbosity = verbosity;
}

std::string number_text(int is_fermat, uint32_t exponent) {
  return (is_fermat ? "E=" : "MM") + std::to_string(exponent);
}

// One stage and the kernel both choices must name for it. is_fermat decides how exponent is read:
// {0, 61, 108} is MM61 up to 108 bits, {1, 40, 120} is E = 40 up to 120 bits.
struct chosen_case {
  int is_fermat;
  uint32_t exponent;
  int bit_max_stage;
  const char* kernel;
};

// The edges of every range of bit levels, and of every range of E.
const chosen_case chosen_cases[] = {
    {0, 31, 1, "plenox_barrett89_M31gs"},        {0, 31, 89, "plenox_barrett89_M31gs"},
    {0, 31, 90, "plenox_barrett96_M31gs"},       {0, 31, 96, "plenox_barrett96_M31gs"},
    {0, 61, 108, "plenox_barrett108_M61gs"},     {0, 61, 109, "plenox_barrett120_M61gs"},
    {0, 61, 120, "plenox_barrett120_M61gs"},     {0, 61, 121, "plenox_barrett128_M61gs"},
    {0, 61, 125, "plenox_barrett128_M61gs"},     {0, 89, 128, "plenox_barrett128_M89gs"},
    {0, 89, 129, "plenox_barrett140_M89gs"},     {0, 89, 141, "plenox_barrett152_M89gs"},
    {0, 89, 153, "plenox_barrett160_M89gs"},     {0, 107, 152, "plenox_barrett152_M107gs"},
    {0, 107, 153, "plenox_barrett160_M107gs"},   {0, 107, 172, "plenox_barrett172_M107gs"},
    {0, 127, 183, "plenox_barrett183_M127gs"},   {0, 127, 184, "plenox_barrett185_M127gs"},
    {0, 127, 186, "plenox_barrett188_M127gs"},   {0, 127, 188, "plenox_barrett188_M127gs"},
    {1, 28, 89, "plenox_barrett89_F0_31gs"},     {1, 31, 90, "plenox_barrett96_F0_31gs"},
    {1, 32, 89, "plenox_barrett89_F32_63gs"},    {1, 63, 97, "plenox_barrett108_F32_63gs"},
    {1, 40, 120, "plenox_barrett120_F32_63gs"},  {1, 40, 128, "plenox_barrett128_F32_63gs"},
    {1, 64, 108, "plenox_barrett108_F64_95gs"},  {1, 95, 129, "plenox_barrett140_F64_95gs"},
    {1, 70, 152, "plenox_barrett152_F64_95gs"},  {1, 70, 160, "plenox_barrett160_F64_95gs"},
    {1, 96, 140, "plenox_barrett140_F96_127gs"}, {1, 127, 161, "plenox_barrett172_F96_127gs"},
    {1, 100, 183, "plenox_barrett183_F96_127gs"}, {1, 128, 172, "plenox_barrett172_F128_159gs"},
    {1, 140, 185, "plenox_barrett185_F128_159gs"}, {1, 140, 189, "plenox_barrett192_F128_159gs"},
    {1, 159, 215, "plenox_barrett215_F128_159gs"}, {1, 160, 215, "plenox_barrett215_F160_191gs"},
    {1, 160, 204, "plenox_barrett204_F160_191gs"}, {1, 191, 218, "plenox_barrett220_F160_191gs"},
    {1, 170, 221, "plenox_barrett224_F160_191gs"}, {1, 170, 247, "plenox_barrett247_F160_191gs"},
    {1, 192, 236, "plenox_barrett236_F192_223gs"}, {1, 223, 237, "plenox_barrett247_F192_223gs"},
    {1, 200, 249, "plenox_barrett249_F192_223gs"}, {1, 200, 252, "plenox_barrett252_F192_223gs"},
};

// Cases on both sides of an edge catch a bound that is off by one: MM61 to 108 bits gets
// plenox_barrett108_M61gs, and to 109 bits plenox_barrett120_M61gs.
TEST(KernelChoice, StageAndLaunchTakeTheSmallestKernelThatCovers) {
  for (const chosen_case& c : chosen_cases) {
    SCOPED_TRACE(number_text(c.is_fermat, c.exponent) + " to " + std::to_string(c.bit_max_stage));
    run_state state{};
    set_stage(state, c.is_fermat, c.exponent, c.bit_max_stage);
    const auto outcome = run_as_entry([&] { choose_stage_kernel(state); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, std::string("Using GPU kernel \"") + c.kernel + "\"\n");
    // The choice is repeated outside run_as_entry, so the name read below was stored in this state
    // by a plain call; verbosity 0 keeps the repeat from printing.
    state.verbosity = 0;
    choose_stage_kernel(state);
    EXPECT_STREQ(state.kernel_name, c.kernel);
    // The launch chooses in a call of its own. Its name must equal the stage's, or the program
    // would announce one kernel and run another.
    EXPECT_STREQ(factor_test_kernel_name(choose_launch_kernel(state)), c.kernel);
  }
}

TEST(KernelChoice, VerbosityZeroStoresTheNameSilently) {
  run_state state{};
    set_stage(state, 0, 61, 82, 0);
  const auto outcome = run_as_entry([&] { choose_stage_kernel(state); });
  EXPECT_EQ(outcome.out, "");
  choose_stage_kernel(state);
  EXPECT_STREQ(state.kernel_name, "plenox_barrett108_M61gs");
}

// The two choices differ for an exponent without kernels: the stage choice prints a placeholder
// name and returns, while the launch choice ends the program, which failure_cases checks with the
// same {0, 37, 80}.
TEST(KernelChoice, UnsupportedDoubleMersenneExponentIsUnknownToTheStage) {
  run_state state{};
    set_stage(state, 0, 37, 80);
  const auto outcome = run_as_entry([&] { choose_stage_kernel(state); });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "Using GPU kernel \"UNKNOWN kernel\"\n");
}

// A stage that no kernel fits, with the exact output of each choice. The launch words some
// failures differently: for E = 191 to 248 bits it adds "(191 248)". A null stage_line means the
// stage choice does not end the program, so only the launch is checked.
struct failure_case {
  int is_fermat;
  uint32_t exponent;
  int bit_max_stage;
  const char* stage_line;
  const char* launch_line;
};

// Failing levels start just past the last kernel for the number: MM31 reaches 96 bits and fails at
// 97, E = 192 reaches 252 and fails at 253. E = 224 fails at level 1 as well as at 230, so there
// it is the number that is refused, not the level.
const failure_case failure_cases[] = {
    {0, 31, 97, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 61, 126, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 89, 154, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 107, 173, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 127, 189, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 127, 191, "No kernel for that bit level\n", "No kernel for that bit level\n"},
    {0, 37, 80, nullptr, "No such kernel!\n"},
    {1, 30, 97, "No kernel for that bit level\n", "1 No kernel for that bit level\n"},
    {1, 63, 129, "No kernel for that bit level\n", "2 No kernel for that bit level\n"},
    {1, 64, 161, "No kernel for that bit level\n", "3 No kernel for that bit level\n"},
    {1, 127, 184, "No kernel for that bit level\n", "4 No kernel for that bit level\n"},
    {1, 128, 216, "No kernel for that bit level\n", "5 No kernel for that bit level\n"},
    {1, 191, 248, "No kernel for that bit level\n", "6 No kernel for that bit level (191 248)\n"},
    {1, 192, 253, "No kernel for that bit level\n", "No kernel for that bit level (192 253)\n"},
    {1, 224, 230, "No kernel for that Fermat number\n", "No kernel for that Fermat number\n"},
    {1, 224, 1, "No kernel for that Fermat number\n", "No kernel for that Fermat number\n"},
};

TEST(KernelChoice, NoKernelEndsTheProgramWithEachChoicesLine) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(number_text(c.is_fermat, c.exponent) + " to " + std::to_string(c.bit_max_stage));
    run_state state{};
    set_stage(state, c.is_fermat, c.exponent, c.bit_max_stage);
    if (c.stage_line != nullptr) {
      const auto at_stage = run_as_entry([&] { choose_stage_kernel(state); });
      EXPECT_EQ(at_stage.exit_code, 1);
      EXPECT_EQ(at_stage.out, c.stage_line);
    }
    // The launch gets a run_as_entry of its own, because a failing choice ends the program and
    // nothing after it in the same run would execute.
    const auto at_launch = run_as_entry([&] { choose_launch_kernel(state); });
    EXPECT_EQ(at_launch.exit_code, 1);
    EXPECT_EQ(at_launch.out, c.launch_line);
  }
}

// The result is unsigned, so a bit_min below the offset wraps: 62 - 63 gives 4294967295. The
// offset belongs to the chosen kernel; worked back from the cases, it is 95 for MM61 at 110 (110 -
// 95 = 15) and 223 for E = 200 at 246 (246 - 223 = 23).
TEST(KernelChoice, ShiftIsBitMinMinusTheKernelsOffsetIn32Bits) {
  struct shift_case {
    int is_fermat;
    uint32_t exponent;
    int bit_min;
    uint32_t shift;
  };
  const shift_case cases[] = {
      {0, 31, 60, 4294967293u},  // 60 - 63
      {0, 31, 88, 25},           {1, 40, 64, 1},  // the signed kernel receives 1
      {1, 40, 62, 4294967295u},  {0, 61, 110, 15}, {0, 89, 150, 23}, {0, 127, 185, 26},
      {1, 150, 210, 19},         {1, 200, 246, 23}, {0, 31, 90, 0},  // plenox_barrett96_M31gs has none
  };
  for (const shift_case& c : cases) {
    SCOPED_TRACE(number_text(c.is_fermat, c.exponent) + " from " + std::to_string(c.bit_min));
    run_state state{};
    // set_stage puts bit_min one below the level it is given, so state.bit_min ends up as
    // c.bit_min. The upper level picks the kernel: 88 makes a stage to 89 bits with the 89-bit
    // kernel, 90 one to 91 bits with the 96-bit kernel.
    set_stage(state, c.is_fermat, c.exponent, c.bit_min + 1);
    EXPECT_EQ(factor_test_shift(choose_launch_kernel(state), state.bit_min), c.shift);
  }
}

}  // namespace
