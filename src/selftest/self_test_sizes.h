// The self-test's own sieve settings and k ranges, the same on every device and
// whatever grel.ini says: short runs in which every launch is checked.
#pragma once

#include <cstdint>

// One sieve block per segment and eight test blocks per launch, so that a short range
// still makes several launches, each with a verification record.
inline constexpr int SELF_TEST_SEGMENT_BITS = 1 << 16;
inline constexpr int SELF_TEST_PROCESS_BITS = 8192;
// The automatic count of the smaller stages: every group of the sieve tables is in use.
inline constexpr int SELF_TEST_SIEVE_PRIMES = 90000;

// A published factor lies half a segment into the second segment of its class, and a
// short third segment follows: the sieve must carry it over a segment boundary.
inline constexpr uint64_t FACTOR_RUN_CANDIDATES_BEFORE = SELF_TEST_SEGMENT_BITS + SELF_TEST_SEGMENT_BITS / 2;
inline constexpr uint64_t FACTOR_RUN_CANDIDATES_AFTER = SELF_TEST_SEGMENT_BITS / 4;

// The runs at a kernel's lowest and highest stage: a few classes of a full segment and
// a last one of a single test block.
inline constexpr int CHECK_RUN_CLASSES = 3;
inline constexpr uint64_t CHECK_RUN_CLASS_CANDIDATES = SELF_TEST_SEGMENT_BITS + SELF_TEST_PROCESS_BITS;
