// The undo file, shared by glim2 (which appends to it) and glim2-undo (which
// replays it). Little-endian throughout.
//
// Header: "GLIM2UND", version (32 bits), drive size in sectors (64 bits),
// length of the drive's path (32 bits), the path, CRC-32 of all before it.
// Then fixed-size records, one per sector about to be written: its number
// (64 bits), flags (32 bits), CRC-32 of the 512 bytes about to be written,
// the 512 bytes it held before, CRC-32 of the record before this field.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "disk/disk_services.h"

namespace glim2 {

constexpr std::uint32_t kUndoVersion = 1;
constexpr std::size_t kUndoRecordSize = 8 + 4 + 4 + kSectorSize + 4;
// The sector could not be read before it was written: nothing to put back.
constexpr std::uint32_t kUndoPreviousUnreadable = 1;

struct UndoHeader {
  std::string drivePath;
  std::uint64_t driveSectors = 0;
};

struct UndoRecord {
  std::uint64_t sector = 0;
  std::uint32_t flags = 0;
  std::uint32_t writtenCrc = 0;  // of the bytes written over `previous`
  Sector previous{};
};

std::vector<std::uint8_t> EncodeUndoHeader(const UndoHeader& header);
// Writes kUndoRecordSize bytes.
void EncodeUndoRecord(const UndoRecord& record, std::uint8_t* out);

enum class UndoHeaderResult { kOk, kIncomplete, kNotAnUndoFile, kUnknownVersion, kDamaged };
// Reads the header at the start of bytes; its length goes to headerSize.
// kIncomplete: bytes end before the header does.
UndoHeaderResult DecodeUndoHeader(const std::uint8_t* bytes, std::size_t length, UndoHeader& header,
                                  std::size_t& headerSize);
// False when the record's own checksum does not match: the record is damaged.
bool DecodeUndoRecord(const std::uint8_t* bytes, UndoRecord& record);

}  // namespace glim2
