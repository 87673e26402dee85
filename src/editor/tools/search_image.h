// The search image of a sector in each reading (1 DOS, 2 Win, 3 Uni, 4 UTF-8):
// every character converted to code page 866 and upper-cased, built only at
// the positions a comparison looks at.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace glim2 {

using ByteMap = std::array<std::uint8_t, 256>;

struct ReadingMaps {
  ByteMap dos;  // reading 1, and reading 3 where the next byte is not 04h
  ByteMap win;  // reading 2
  ByteMap uni;  // reading 3 where the next byte is 04h
};
const ReadingMaps& Readings();

// The image byte at a position of a 512-byte sector; in reading 3 the byte
// after offset 511 counts as 00h, as on the sector screen.
std::uint8_t ImageByte(const std::uint8_t* sector, int position, int reading);

// Whether the pattern lies in the image at offset j: consecutive positions in
// readings 1 and 2, every second one in reading 3 (the high bytes of UTF-16
// characters are not looked at), one character per valid UTF-8 sequence in
// reading 4, the whole of it inside the sector.
bool MatchAt(std::string_view pattern, const std::uint8_t* sector, int j, int reading);

}  // namespace glim2
