// How many messages the user-interface queue holds before it holds posters back (see
// window_messages.h for what a held-back poster waits for).
#pragma once

#include <cstddef>

namespace platform {
constexpr std::size_t kQueueHighWater = std::size_t{1} << 16;
constexpr std::size_t kQueueLowWater = kQueueHighWater / 2;
}  // namespace platform
