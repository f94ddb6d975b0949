// The module registry: kernels registered before main under their module, their
// name and the mangled name nvcc's toolchain would give them.
#include "hostgpu/device_code.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "hostgpu/kernel_registry.h"

struct int96 {
  unsigned d0, d1, d2;
};

__global__ void plenox_barrett89_M31gs(int96, unsigned*, unsigned, unsigned*, unsigned) {}
GREL_REGISTER_KERNEL(registry_test, plenox_barrett89_M31gs);
__global__ void plenox_barrett252_F192_223gs(unsigned, int96, unsigned*, unsigned, unsigned*, unsigned) {}
GREL_REGISTER_KERNEL(registry_test, plenox_barrett252_F192_223gs);
__global__ void plenox_barrett108_F32_63gs(unsigned, int96, unsigned*, unsigned, unsigned*) {}
GREL_REGISTER_KERNEL(registry_test, plenox_barrett108_F32_63gs);
__global__ void plenox_barrett89_F32_63gs(unsigned, int96, unsigned*, unsigned, unsigned*, int) {}
GREL_REGISTER_KERNEL(registry_test, plenox_barrett89_F32_63gs);
__global__ void SegSieve(uint8_t*, uint8_t*, uint32_t) {}
GREL_REGISTER_KERNEL(other_module, SegSieve);
__global__ void no_parameters() {}
GREL_REGISTER_KERNEL(other_module, no_parameters);
__global__ void mixed_parameters(int96, int96, const int*, long long, float, unsigned char*, const int*) {}
GREL_REGISTER_KERNEL(other_module, mixed_parameters);

// Registered only while a test holds its registration.
__global__ void short_lived(unsigned*) {}

namespace {

std::string demangled(const std::string& mangled) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 ? std::string(text.get()) : "(not a mangled name: " + mangled + ")";
}

struct Expected {
  const void* function;
  const char* module;
  const char* name;
  const char* mangled;
  const char* declaration;  // as the demangler spells the mangled name
  std::size_t parameters;
};

TEST(HostDeviceRegistry, KernelsAreRegisteredBeforeMainUnderTheirMangledNames) {
  const Expected cases[] = {
      {reinterpret_cast<const void*>(&plenox_barrett89_M31gs), "registry_test", "plenox_barrett89_M31gs",
       "_Z22plenox_barrett89_M31gs5int96PjjS0_j",
       "plenox_barrett89_M31gs(int96, unsigned int*, unsigned int, unsigned int*, unsigned int)", 5},
      {reinterpret_cast<const void*>(&plenox_barrett252_F192_223gs), "registry_test", "plenox_barrett252_F192_223gs",
       "_Z28plenox_barrett252_F192_223gsj5int96PjjS0_j",
       "plenox_barrett252_F192_223gs(unsigned int, int96, unsigned int*, unsigned int, unsigned int*, unsigned int)",
       6},
      {reinterpret_cast<const void*>(&plenox_barrett108_F32_63gs), "registry_test", "plenox_barrett108_F32_63gs",
       "_Z26plenox_barrett108_F32_63gsj5int96PjjS0_",
       "plenox_barrett108_F32_63gs(unsigned int, int96, unsigned int*, unsigned int, unsigned int*)", 5},
      {reinterpret_cast<const void*>(&plenox_barrett89_F32_63gs), "registry_test", "plenox_barrett89_F32_63gs",
       "_Z25plenox_barrett89_F32_63gsj5int96PjjS0_i",
       "plenox_barrett89_F32_63gs(unsigned int, int96, unsigned int*, unsigned int, unsigned int*, int)", 6},
      {reinterpret_cast<const void*>(&SegSieve), "other_module", "SegSieve", "_Z8SegSievePhS_j",
       "SegSieve(unsigned char*, unsigned char*, unsigned int)", 3},
      {reinterpret_cast<const void*>(&no_parameters), "other_module", "no_parameters", "_Z13no_parametersv",
       "no_parameters()", 0},
      {reinterpret_cast<const void*>(&mixed_parameters), "other_module", "mixed_parameters",
       "_Z16mixed_parameters5int96S_PKixfPhS1_",
       "mixed_parameters(int96, int96, int const*, long long, float, unsigned char*, int const*)", 7},
  };
  for (const Expected& c : cases) {
    const std::optional<grel::hostgpu::RegisteredKernel> kernel = grel::hostgpu::find_kernel(c.function);
    ASSERT_TRUE(kernel.has_value()) << c.name;
    EXPECT_EQ(kernel->module, c.module);
    EXPECT_EQ(kernel->name, c.name);
    EXPECT_EQ(kernel->mangled_name, c.mangled);
    EXPECT_EQ(demangled(kernel->mangled_name), c.declaration);
    EXPECT_EQ(kernel->parameter_count, c.parameters) << c.name;
    EXPECT_EQ(kernel->function, c.function) << c.name;
  }
}

TEST(HostDeviceRegistry, ListsEachRegisteredKernelOnceWithItsModule) {
  int in_registry_test = 0;
  int in_other_module = 0;
  for (const grel::hostgpu::RegisteredKernel& kernel : grel::hostgpu::registered_kernels()) {
    in_registry_test += kernel.module == "registry_test";
    in_other_module += kernel.module == "other_module";
  }
  EXPECT_EQ(in_registry_test, 4);
  EXPECT_EQ(in_other_module, 3);
}

TEST(HostDeviceRegistry, AnUnregisteredAddressIsNoKernel) {
  EXPECT_FALSE(grel::hostgpu::find_kernel(reinterpret_cast<const void*>(&demangled)).has_value());
  EXPECT_FALSE(grel::hostgpu::find_kernel(nullptr).has_value());
}

TEST(HostDeviceRegistry, AKernelIsUnregisteredWhenItsRegistrationEnds) {
  const void* function = reinterpret_cast<const void*>(&short_lived);
  {
    const grel::hostgpu::KernelRegistration<&short_lived> registration("scoped", "short_lived");
    ASSERT_TRUE(grel::hostgpu::find_kernel(function).has_value());
    EXPECT_EQ(grel::hostgpu::find_kernel(function)->mangled_name, "_Z11short_livedPj");
  }
  EXPECT_FALSE(grel::hostgpu::find_kernel(function).has_value());
  // The others stay.
  EXPECT_TRUE(grel::hostgpu::find_kernel(reinterpret_cast<const void*>(&SegSieve)).has_value());
}

}  // namespace
