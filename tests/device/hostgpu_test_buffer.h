// A device buffer for the host device's kernel tests: allocated, filled and read
// back through the runtime calls under test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "hostgpu/gpu_runtime.h"

namespace hostgpu_test {

// Holds one device allocation of fixed length for the object's lifetime and copies it whole to and
// from host vectors; a failed allocation, copy or fill marks the test failed through EXPECT_EQ,
// yet the test runs on.
template <typename T>
class DeviceBuffer {
 public:
  explicit DeviceBuffer(std::size_t count) : size_(count) {
    EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&data_), count * sizeof(T)), cudaSuccess);
  }
  explicit DeviceBuffer(const std::vector<T>& host) : DeviceBuffer(host.size()) { write(host); }
  ~DeviceBuffer() { cudaFree(data_); }
  // A copy would hold the same pointer, and both destructors would free it.
  DeviceBuffer(const DeviceBuffer&) = delete;
  DeviceBuffer& operator=(const DeviceBuffer&) = delete;

  T* data() const { return data_; }

  // host must hold at least size_ elements, since the length copied comes from the buffer, not the
  // vector.
  void write(const std::vector<T>& host) {
    EXPECT_EQ(cudaMemcpy(data_, host.data(), size_ * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
  }
  void fill_zero() { EXPECT_EQ(cudaMemset(data_, 0, size_ * sizeof(T)), cudaSuccess); }
  std::vector<T> read() const {
    std::vector<T> host(size_);
    EXPECT_EQ(cudaMemcpy(host.data(), data_, size_ * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
    return host;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_;
};

}  // namespace hostgpu_test
