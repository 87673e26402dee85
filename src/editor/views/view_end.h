// How a structure view ended: closed (Esc, or a step that asks for no view),
// or jumped to a sector, which the analyse step then looks at.
#pragma once
#include <optional>

namespace glim2 {

enum class ViewEnd { kClosed, kJumped };

// What a key did in a view: how the view ended, or nothing that ends it.
using KeyOutcome = std::optional<ViewEnd>;
constexpr KeyOutcome kStaysOpen = std::nullopt;

}  // namespace glim2
