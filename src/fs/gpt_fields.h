// The GUID partition table's header (the sector after the protective MBR, and
// its backup in the drive's last sector) and the entries of its array.
// Offsets and widths as the format defines them; little-endian.
#pragma once
#include <cstdint>

#include "base/le_fields.h"

namespace glim2::gpt {

constexpr Field kSignature{0, 8};  // "EFI PART"
constexpr Field kRevision{8, 4};
constexpr Field kHeaderSize{12, 4};
constexpr Field kHeaderCrc{16, 4};
constexpr Field kCurrentLba{24, 8};
constexpr Field kBackupLba{32, 8};
constexpr Field kFirstUsableLba{40, 8};
constexpr Field kLastUsableLba{48, 8};
constexpr Field kDiskGuid{56, 16};
constexpr Field kArrayLba{72, 8};
constexpr Field kEntryCount{80, 4};
constexpr Field kEntrySize{84, 4};
constexpr Field kArrayCrc{88, 4};

// The header as the CRC covers it at the least, and at the most (one sector).
constexpr std::uint32_t kMinHeaderSize = 92;
static_assert(End(kArrayCrc) == kMinHeaderSize);
constexpr std::uint32_t kMaxHeaderSize = 512;

namespace entry {
constexpr Field kTypeGuid{0, 16};
constexpr Field kUniqueGuid{16, 16};
constexpr Field kFirstLba{32, 8};
constexpr Field kLastLba{40, 8};
constexpr Field kAttributes{48, 8};
constexpr Field kName{56, 72};  // 36 UTF-16LE code units, 0-terminated when shorter
constexpr std::uint32_t kMinSize = 128;
static_assert(End(kName) == kMinSize);
}  // namespace entry

}  // namespace glim2::gpt
