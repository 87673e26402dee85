// Arbitrary terminal input: the decoder must take at least one byte of any
// complete input, never more than it was given, and give only valid keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "term/key_decoder.h"
#include "term/key_prefix.h"

namespace {

void CheckKey(glim2::KeyCode key) {
  // Characters are 0-255, extended keys 256 + a scan code below 256.
  if (key >= glim2::kExtended + 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  // The first byte picks the terminal flavour; the rest is what was typed.
  KeyDecoderOptions options;
  if (size > 0) options.shiftedFunctionKeysFrom23 = data[0] & 1;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size > 0) input.remove_prefix(1);

  KeyPrefix prefix;
  std::string_view rest = input;
  while (!rest.empty()) {
    DecodedKey waiting = DecodeKey(rest, false, options);
    if (waiting.length > rest.size()) std::abort();
    DecodedKey decoded = DecodeKey(rest, true, options);
    if (decoded.length == 0 || decoded.length > rest.size()) std::abort();
    // A key found without waiting is the same key once the wait is over.
    if (waiting.length != 0 && (waiting.length != decoded.length || waiting.key != decoded.key)) std::abort();
    if (decoded.key) {
      CheckKey(*decoded.key);
      if (std::optional<KeyCode> key = ApplyKeyPrefix(prefix, *decoded.key)) CheckKey(*key);
    }
    rest.remove_prefix(decoded.length);
  }
  for (KeyCode key : DecodeKeys(input, options)) CheckKey(key);
  return 0;
}
