// The result buffer (h_RES on the host, d_RES on the device): where the factor-test
// kernels leave their factors and verification record, and where every host reader
// finds them. One layout for both sides:
//   word 0                  the class's factor count: cleared by the host, counted up by the kernels
//   word 1                  L, the 32-bit words of one factor record
//   words 2 + j·L ..        factor record j, least significant word first, wholly below word 80
//   word 80                 Lv, the words of each number of the launch's verification record
//   words 81 .. 80 + Lv     the candidate q the launch tested
//   words 81 + Lv ..        its residue, Lv words
// All numbers are least significant word first.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"

inline constexpr int RESULT_WORDS = 100;
// Words 0..79: the factor count, record length and records; the host copies them back
// once a class. Words 80..99: the verification record, copied back after a checked launch.
inline constexpr int FACTOR_AREA_WORDS = 80;
// The factor records of a class that its report shows; the others are counted.
inline constexpr int FACTORS_SHOWN = 10;

namespace result_layout {

inline constexpr uint32_t count_word = 0;
inline constexpr uint32_t record_length_word = 1;
inline constexpr uint32_t first_record_word = 2;
inline constexpr uint32_t verification_word = FACTOR_AREA_WORDS;
inline constexpr uint32_t verification_words = RESULT_WORDS - FACTOR_AREA_WORDS;
// Lv, q and the residue must fit the verification area.
inline constexpr uint32_t longest_verified_number = (verification_words - 1) / 2;
inline constexpr uint32_t verified_candidate_word = verification_word + 1;

GREL_HD constexpr uint32_t record_word(uint32_t j, uint32_t length) { return first_record_word + j * length; }

// How many records of `length` words lie wholly below the verification area.
GREL_HD constexpr uint32_t records_fitting(uint32_t length) {
  return length == 0 ? 0 : (verification_word - first_record_word) / length;
}

GREL_HD constexpr bool record_fits(uint32_t j, uint32_t length) { return j < records_fitting(length); }

// How many of a class's `count` factor records its report shows: at most FACTORS_SHOWN,
// and only those that fit.
GREL_HD constexpr int records_shown(int count, uint32_t length) {
  const int fitting = static_cast<int>(records_fitting(length));
  const int shown = count < FACTORS_SHOWN ? count : FACTORS_SHOWN;
  return shown < 0 ? 0 : (shown < fitting ? shown : fitting);
}

GREL_HD constexpr uint32_t verified_residue_word(uint32_t length) { return verified_candidate_word + length; }

// The class's factor count as the kernels counted it, read as a signed number.
GREL_HD inline int factor_count(const uint32_t* RES) { return static_cast<int32_t>(RES[count_word]); }

GREL_HD inline uint32_t record_length(const uint32_t* RES) { return RES[record_length_word]; }

GREL_HD inline int records_shown(const uint32_t* RES) { return records_shown(factor_count(RES), record_length(RES)); }

GREL_HD inline const uint32_t* factor_record(const uint32_t* RES, uint32_t j) {
  return RES + record_word(j, record_length(RES));
}

// Lv of the verification record. No kernel writes a longer number; a longer one is read
// no further than the buffer.
GREL_HD inline uint32_t verified_length(const uint32_t* RES) {
  const uint32_t length = RES[verification_word];
  return length < longest_verified_number ? length : longest_verified_number;
}

}  // namespace result_layout
