// The factor-test kernels' parameter lists as the host lays them out for a launch, in
// this build (64- or 32-bit), and the names they are registered under.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "tf/kernel_table.h"
#include "tf_barrett96_gs/tf_kernels.h"

#ifdef GREL_HOST_DEVICE
#include "hostgpu/kernel_registry.h"
#endif

namespace {

// Each parameter at the next offset its alignment allows, as CUDA lays out a launch.
template <typename... Params>
std::vector<std::size_t> parameter_offsets(void (*)(Params...)) {
  std::vector<std::size_t> offsets;
  // Rounding up before each push is what leaves the gaps: an int96 of 12 bytes at 0 ends at 12,
  // and a pointer aligned to 8 then starts at (12 + 7) / 8 * 8 = 16. The comma fold runs left to
  // right, so the offsets come out in declaration order.
  std::size_t end = 0;
  ((end = (end + alignof(Params) - 1) / alignof(Params) * alignof(Params), offsets.push_back(end),
    end += sizeof(Params)),
   ...);
  offsets.push_back(end);  // the size of the parameter block
  return offsets;
}

// A kernel's entry point as declared, with the parameter list of its declaration.
struct kernel_entry {
  const void* function;
  std::vector<std::size_t> offsets;
};

struct declared_kernel {
  const char* name;
  const void* function;
  bool is_fermat;
  bool has_shift;
  std::vector<std::size_t> offsets;
};

// The declared entry points, in the order of the table's rows, beside what the rows say.
#define GREL_TEST_ENTRY(bound, suffix, form, first, last, level, blocks, shift) \
  kernel_entry{reinterpret_cast<const void*>(&GREL_TF_KERNEL_NAME(bound, suffix)),  \
               parameter_offsets(&GREL_TF_KERNEL_NAME(bound, suffix))},

const std::vector<declared_kernel>& kernels() {
  static const std::vector<declared_kernel> all = [] {
    const std::vector<kernel_entry> entries = {GREL_TF_KERNELS(GREL_TEST_ENTRY)};
    const std::span<const kernel_row> rows = kernel_rows();
    EXPECT_EQ(entries.size(), rows.size());
    std::vector<declared_kernel> declared;
    for (std::size_t i = 0; i < entries.size() && i < rows.size(); ++i) {
      declared.push_back({rows[i].name, entries[i].function, rows[i].is_fermat != 0,
                         rows[i].shift != shift_kind::no_shift, entries[i].offsets});
    }
    return declared;
  }();
  return all;
}

#undef GREL_TEST_ENTRY

// Offsets of every parameter, then the block's size.
std::vector<std::size_t> expected_offsets(bool is_fermat, bool has_shift) {
  const bool wide = sizeof(void*) == 8;
  std::vector<std::size_t> offsets = is_fermat ? (wide ? std::vector<std::size_t>{0, 4, 16, 24, 32, 40}
                                                       : std::vector<std::size_t>{0, 4, 16, 20, 24, 28})
                                               : (wide ? std::vector<std::size_t>{0, 16, 24, 32, 40}
                                                       : std::vector<std::size_t>{0, 12, 16, 20, 24});
  // The old end becomes the shift's offset and the new end lies 4 bytes on: {..., 40} turns into
  // {..., 40, 44}.
  if (has_shift) offsets.push_back(offsets.back() + 4);
  return offsets;
}

TEST(FactorTestKernels, FiftyOneKernelsTwentyFiveWithShift) {
  int with_shift = 0;
  for (const declared_kernel& row : kernels()) with_shift += row.has_shift;
  EXPECT_EQ(kernels().size(), 51u);
  EXPECT_EQ(with_shift, 25);
}

TEST(FactorTestKernels, ParametersLieAtTheirOffsets) {
  for (const declared_kernel& row : kernels()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.offsets, expected_offsets(row.is_fermat, row.has_shift));
  }
}

#ifdef GREL_HOST_DEVICE
TEST(FactorTestKernels, RegisteredUnderTheirMangledNames) {
  const std::pair<const void*, const char*> examples[] = {
      {reinterpret_cast<const void*>(&plenox_barrett89_M31gs), "_Z22plenox_barrett89_M31gs5int96PjjS0_j"},
      {reinterpret_cast<const void*>(&plenox_barrett252_F192_223gs), "_Z28plenox_barrett252_F192_223gsj5int96PjjS0_j"},
      {reinterpret_cast<const void*>(&plenox_barrett108_F32_63gs), "_Z26plenox_barrett108_F32_63gsj5int96PjjS0_"},
      {reinterpret_cast<const void*>(&plenox_barrett89_F32_63gs), "_Z25plenox_barrett89_F32_63gsj5int96PjjS0_i"},
  };
  for (const auto& [function, mangled] : examples) {
    const auto kernel = grel::hostgpu::find_kernel(function);
    ASSERT_TRUE(kernel.has_value()) << mangled;
    EXPECT_EQ(kernel->mangled_name, mangled);
  }
  for (const declared_kernel& row : kernels()) {
    SCOPED_TRACE(row.name);
    const auto kernel = grel::hostgpu::find_kernel(row.function);
    ASSERT_TRUE(kernel.has_value());
    EXPECT_EQ(kernel->module, "tf_barrett96_gs");
    EXPECT_EQ(kernel->name, row.name);
    const std::string prefix = "_Z" + std::to_string(std::string(row.name).size()) + row.name;
    const std::string params = row.is_fermat ? "j5int96PjjS0_" : "5int96PjjS0_";
    EXPECT_EQ(kernel->mangled_name.substr(0, prefix.size() + params.size()), prefix + params);
  }
}
#endif

}  // namespace
