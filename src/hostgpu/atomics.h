// CUDA's atomic functions on int and unsigned for the host device. In device memory
// (blocks on several workers) they are atomic operations, with CUDA's relaxed ordering;
// in the shared memory of the block that the calling worker runs, plain
// read-modify-writes are just as atomic (shared_memory.h) and far cheaper.
#pragma once

#include <atomic>

#include "hostgpu/shared_memory.h"

namespace grel::hostgpu {

template <typename T>
std::atomic_ref<T> atomic_at(T* address) {
  return std::atomic_ref<T>(*address);
}

// Stores next(old) and returns old: plainly in block shared memory, else with
// `atomic` on the word.
template <typename T, typename Next, typename Atomic>
T atomic_apply(T* address, Next next, Atomic atomic) {
  if (in_block_shared_memory(address)) {
    const T old = *address;
    *address = next(old);
    return old;
  }
  return atomic(atomic_at(address));
}

// Applies next(old) atomically and returns the old value.
template <typename T, typename Next>
T atomic_update(T* address, Next next) {
  return atomic_apply(address, next, [next](std::atomic_ref<T> word) {
    T old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, next(old), std::memory_order_relaxed)) {
    }
    return old;
  });
}

// Stores val if the word holds compare; returns what it held.
template <typename T>
T atomic_compare_and_swap(T* address, T compare, T val) {
  return atomic_apply(
      address, [compare, val](T old) { return old == compare ? val : old; },
      [compare, val](std::atomic_ref<T> word) {
        T old = compare;
        word.compare_exchange_strong(old, val, std::memory_order_relaxed);
        return old;
      });
}

}  // namespace grel::hostgpu

inline int atomicAdd(int* address, int val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](int old) { return old + val; },
      [val](auto word) { return word.fetch_add(val, std::memory_order_relaxed); });
}
inline unsigned atomicAdd(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](unsigned old) { return old + val; },
      [val](auto word) { return word.fetch_add(val, std::memory_order_relaxed); });
}
inline int atomicSub(int* address, int val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](int old) { return old - val; },
      [val](auto word) { return word.fetch_sub(val, std::memory_order_relaxed); });
}
inline unsigned atomicSub(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](unsigned old) { return old - val; },
      [val](auto word) { return word.fetch_sub(val, std::memory_order_relaxed); });
}
inline int atomicExch(int* address, int val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](int) { return val; },
      [val](auto word) { return word.exchange(val, std::memory_order_relaxed); });
}
inline unsigned atomicExch(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](unsigned) { return val; },
      [val](auto word) { return word.exchange(val, std::memory_order_relaxed); });
}
inline int atomicOr(int* address, int val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](int old) { return old | val; },
      [val](auto word) { return word.fetch_or(val, std::memory_order_relaxed); });
}
inline unsigned atomicOr(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](unsigned old) { return old | val; },
      [val](auto word) { return word.fetch_or(val, std::memory_order_relaxed); });
}
inline int atomicAnd(int* address, int val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](int old) { return old & val; },
      [val](auto word) { return word.fetch_and(val, std::memory_order_relaxed); });
}
inline unsigned atomicAnd(unsigned* address, unsigned val) {
  return ::grel::hostgpu::atomic_apply(
      address, [val](unsigned old) { return old & val; },
      [val](auto word) { return word.fetch_and(val, std::memory_order_relaxed); });
}

inline int atomicCAS(int* address, int compare, int val) {
  return ::grel::hostgpu::atomic_compare_and_swap(address, compare, val);
}
inline unsigned atomicCAS(unsigned* address, unsigned compare, unsigned val) {
  return ::grel::hostgpu::atomic_compare_and_swap(address, compare, val);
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
