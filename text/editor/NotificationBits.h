#pragma once

// Notification mask bits that the editor tests on every typed character or
// message, where looking the bit up by event type each time would cost.
// Each equals notificationBitOfType of its event type.

#include <cstdint>

constexpr uint64_t kMacroRecordBit = uint64_t(1) << 20;
