// Time as the template subsystem reads it: an injectable clock in whole
// milliseconds since 1970-01-01 00:00 UTC, and the UTC texts made from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumora::presets {

using Clock = std::function<std::int64_t()>;

// The latest moment the UTC texts can write with a four-digit year.
inline constexpr std::int64_t kLatestMs = 253402300799999;  // 9999-12-31T23:59:59.999Z

// The system's current time.
std::int64_t systemNowMs();

// The moment (0 to kLatestMs) as UTC text in a strftime format.
std::string formatUtc(std::int64_t nowMs, const char* format);

// The extended ISO 8601 form with milliseconds: "2024-05-01T09:30:00.042Z".
std::string isoUtc(std::int64_t nowMs);

}  // namespace lumora::presets
