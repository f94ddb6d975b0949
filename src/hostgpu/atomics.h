// CUDA's atomic functions on int and unsigned for the host device. The same calls
// serve device memory (blocks on several workers) and shared memory (one worker).
#pragma once

#include <atomic>

namespace grel::hostgpu {

template <typename T>
std::atomic_ref<T> atomic_at(T* address) {
  return std::atomic_ref<T>(*address);
}

// Applies next(old) atomically and returns the old value.
template <typename T, typename Next>
T atomic_update(T* address, Next next) {
  std::atomic_ref<T> word = atomic_at(address);
  T old = word.load();
  while (!word.compare_exchange_weak(old, next(old))) {
  }
  return old;
}

}  // namespace grel::hostgpu

inline int atomicAdd(int* address, int val) { return ::grel::hostgpu::atomic_at(address).fetch_add(val); }
inline unsigned atomicAdd(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_at(address).fetch_add(val);
}

inline int atomicSub(int* address, int val) { return ::grel::hostgpu::atomic_at(address).fetch_sub(val); }
inline unsigned atomicSub(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_at(address).fetch_sub(val);
}

inline int atomicExch(int* address, int val) { return ::grel::hostgpu::atomic_at(address).exchange(val); }
inline unsigned atomicExch(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_at(address).exchange(val);
}

inline int atomicOr(int* address, int val) { return ::grel::hostgpu::atomic_at(address).fetch_or(val); }
inline unsigned atomicOr(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_at(address).fetch_or(val);
}

inline int atomicAnd(int* address, int val) { return ::grel::hostgpu::atomic_at(address).fetch_and(val); }
inline unsigned atomicAnd(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_at(address).fetch_and(val);
}

inline int atomicCAS(int* address, int compare, int val) {
  ::grel::hostgpu::atomic_at(address).compare_exchange_strong(compare, val);
  return compare;
}
inline unsigned atomicCAS(unsigned* address, unsigned compare, unsigned val) {
  ::grel::hostgpu::atomic_at(address).compare_exchange_strong(compare, val);
  return compare;
}

// ((old >= val) ? 0 : (old + 1)), as CUDA defines it.
inline unsigned atomicInc(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_update(address, [val](unsigned old) { return old >= val ? 0u : old + 1; });
}

inline int atomicMin(int* address, int val) {
  return ::grel::hostgpu::atomic_update(address, [val](int old) { return val < old ? val : old; });
}
inline unsigned atomicMin(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_update(address, [val](unsigned old) { return val < old ? val : old; });
}

inline int atomicMax(int* address, int val) {
  return ::grel::hostgpu::atomic_update(address, [val](int old) { return val > old ? val : old; });
}
inline unsigned atomicMax(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_update(address, [val](unsigned old) { return val > old ? val : old; });
}
