// The CRC-32 that ends a checkpoint line, taken bit by bit, most significant bit first.
#include "checkpoint/checkpoint.h"

namespace {

constexpr uint32_t polynomial = 0x04C11DB7;

}  // namespace

uint32_t checkpoint_crc32(const char* data, size_t length) {
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ polynomial : crc << 1;
    }
  }
  return crc;
}
