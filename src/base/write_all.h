// Writes the whole buffer to a file descriptor, as many calls as it takes:
// a signal's interruption is retried, a descriptor that would block (a
// terminal or pipe in non-blocking mode) is waited for. False when the file
// takes no more (a full disk) or fails. Async-signal-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glim2 {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length);
bool WriteAll(int fd, std::string_view bytes);

}  // namespace glim2
