// What a decoder found of a checksum the structure stores: it matches the one
// computed over the bytes, it differs, or it was not checked (the structure
// keeps none, or too few bytes were given).
#pragma once

namespace glim2 {

enum class CrcCheck { kMatches, kDiffers, kNotChecked };

}  // namespace glim2
