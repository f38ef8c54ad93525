#include "presets/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lumora::presets {

std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatUtc(std::int64_t nowMs, const char* format) {
  const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

std::string isoUtc(std::int64_t nowMs) {
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(nowMs % 1000));
  return formatUtc(nowMs, "%Y-%m-%dT%H:%M:%S") + millis;
}

}  // namespace lumora::presets
