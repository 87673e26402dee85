/*
 * Compares patterns with raw sector bytes by translating each byte only when it is looked at.
 * Readings 1 to 3 go through three lookup tables built once on first use, while reading 4 decodes
 * UTF-8 in place. Patterns must already be upper-cased, since only the sector side is folded here.
 */
#include "editor/tools/search_image.h"

#include "base/encodings.h"
#include "base/utf8_reading.h"
#include "disk/disk_services.h"

namespace glim2 {

namespace {

ReadingMaps MakeReadings() {
  ReadingMaps maps{};
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<std::uint8_t>(b);
    maps.dos[b] = UpCaseChar(c);
    maps.win[b] = UpCaseChar(WinCharToDos(c));
    maps.uni[b] = UpCaseChar(UniCharToDos(c, 0));
  }
  return maps;
}

}  // namespace

const ReadingMaps& Readings() {
  static const ReadingMaps maps = MakeReadings();
  return maps;
}

std::uint8_t ImageByte(const std::uint8_t* sector, int position, int reading) {
  const ReadingMaps& maps = Readings();
  std::uint8_t b = sector[position];
  if (reading == 2) return maps.win[b];
  if (reading == 3 && position + 1 < kSectorSize && sector[position + 1] == 0x04) return maps.uni[b];
  return maps.dos[b];
}

namespace {

bool MatchUtf8At(std::string_view pattern, const std::uint8_t* sector, int j) {
  int position = j;
  for (char c : pattern) {
    if (position >= kSectorSize) return false;
    const Utf8Sequence s = Utf8SequenceAt(sector, kSectorSize, position);
    // A negative code, from a sequence that is not valid, ends the comparison, so no pattern byte
    // can match it.
    if (s.code < 0 || UpCaseChar(static_cast<std::uint8_t>(s.code)) != static_cast<std::uint8_t>(c)) return false;
    position += s.length;
  }
  return true;
}

}  // namespace

bool MatchAt(std::string_view pattern, const std::uint8_t* sector, int j, int reading) {
  if (reading == 4) return MatchUtf8At(pattern, sector, j);
  const int step = reading == 3 ? 2 : 1;
  int position = j;
  for (char c : pattern) {
    // Checked for every character because the stride changes the room needed: 255 characters in
    // reading 3 reach j + 508, so they fit only for j up to 3.
    if (position >= kSectorSize) return false;
    if (ImageByte(sector, position, reading) != static_cast<std::uint8_t>(c)) return false;
    position += step;
  }
  return true;
}

}  // namespace glim2
