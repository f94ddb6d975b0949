// The settings readers on any grel.ini: every key, integer and text, as read_settings asks.
#include <cstring>

#include "fuzz_input.h"
#include "settings/settings_file.h"

// Puts the input in grel.ini, then looks up each key in it; integer lookups need only return
// without a crash, while text lookups must also keep result code and buffer consistent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("grel.ini", data, size);
  const char* int_keys[] = {"GPUSievePrimes", "GPUSieveSize", "GPUSieveProcessSize", "Checkpoints",
                            "CheckpointDelay", "StopAfterFactor", "PrintMode", "TimeStampInResults"};
  for (const char* key : int_keys) {
    int value = 0;
    read_int_setting("grel.ini", key, &value);
  }
  const struct {
    const char* key;
    int size;
  } text_keys[] = {{"WorkFile", 50}, {"V5UserID", 50}, {"ComputerID", 50}, {"GPUProgressHeader", 250},
                   {"ProgressFormat", 250}};
  for (const auto& key : text_keys) {
    char value[250];
    const int result = read_text_setting("grel.ini", key.key, value, key.size);
    // With size 50 at most 49 characters fit before the terminator; value holds 250 bytes, so a
    // slight overrun of 50 stays inside the array and shows only here.
    fuzz::require(std::strlen(value) < static_cast<size_t>(key.size));
    // Zero goes with a non-empty text, any other result with an empty one; value starts
    // uninitialized, so the reader must write the terminator even when it finds nothing.
    fuzz::require(result == 0 ? value[0] != '\0' : value[0] == '\0');
  }
  return 0;
}
