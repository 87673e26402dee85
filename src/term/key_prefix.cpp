/*
 * A prefix key is swallowed and leaves its modifier bit in the caller's KeyPrefix; the next other
 * key takes all bits gathered and clears them.
 */
#include "term/key_prefix.h"

#include <array>

#include "term/key_decoder.h"

namespace glim2 {
namespace {

struct PrefixKey {
  KeyCode key;
  unsigned modifiers;
};

constexpr std::array<PrefixKey, 4> kPrefixKeys = {{
    {0x06, 0},               // Ctrl-F: function key
    {0x13, kShiftModifier},  // Ctrl-S
    {0x0B, kCtrlModifier},   // Ctrl-K
    {0x0F, kAltModifier},    // Ctrl-O
}};

}  // namespace

std::optional<KeyCode> ApplyKeyPrefix(KeyPrefix& prefix, KeyCode key) {
  for (const PrefixKey& p : kPrefixKeys) {
    if (p.key != key) continue;
    // Ctrl-F adds no modifier bit, so active alone tells that a prefix waits.
    prefix.active = true;
    prefix.modifiers |= p.modifiers;
    return std::nullopt;
  }
  if (!prefix.active) return key;
  unsigned modifiers = prefix.modifiers;
  prefix = KeyPrefix{};
  return WithModifiers(FunctionKeyOfDigit(key).value_or(key), modifiers);
}

}  // namespace glim2
