#include "app/interface/capacity_meter.h"

#include <set>

#include "core/number_format.h"
#include "core/text.h"

namespace lumora::app {
namespace {

char levelLetter(core::ErrorCorrectionLevel level) {
  switch (level) {
    case core::ErrorCorrectionLevel::L: return 'L';
    case core::ErrorCorrectionLevel::M: return 'M';
    case core::ErrorCorrectionLevel::Q: return 'Q';
    case core::ErrorCorrectionLevel::H: break;
  }
  return 'H';
}

// The field to shorten next: the one typed in, else the longest one not yet shortened.
std::string fieldToShorten(const core::PayloadValues& values, std::string_view editedKey,
                           const std::set<std::string, std::less<>>& done) {
  if (!editedKey.empty() && !done.contains(editedKey) && !values.text(editedKey).empty()) {
    return std::string(editedKey);
  }
  std::string longest;
  size_t longestSize = 0;
  for (const auto& [key, text] : values.texts) {
    if (!done.contains(key) && text.size() > longestSize) {
      longest = key;
      longestSize = text.size();
    }
  }
  return longest;
}

}  // namespace

MeterLine capacityLine(const core::CodeFill& fill) {
  std::string reading =
      "Version " + std::to_string(fill.version) + " · " + std::to_string(fill.percent()) + " % belegt";
  if (!fill.nearlyFull()) return {StatusKind::Neutral, std::move(reading)};
  const char* more = fill.version < core::kMaxVersion ? " – mehr Inhalt macht die Module kleiner."
                                                      : " – viel mehr Inhalt passt nicht in einen QR-Code.";
  return {StatusKind::Warn, "Fast voll: " + reading + more};
}

std::string tooLongMessage(size_t characters, core::ErrorCorrectionLevel level) {
  return "Inhalt zu lang: " + core::germanCount(characters) +
         " Zeichen zu viel für einen QR-Code mit Fehlerkorrektur " + levelLetter(level) + ".";
}

std::string withGermanOverflow(std::string_view message) {
  constexpr std::string_view kEngineOverflow = "code length overflow.";
  const size_t start = message.find(kEngineOverflow);
  if (start == std::string_view::npos) return std::string(message);
  size_t end = start + kEngineOverflow.size();
  if (const size_t close = message.find(')', end); close != std::string_view::npos) end = close + 1;
  return std::string(message.substr(0, start)) + "Inhalt zu lang für einen QR-Code." + std::string(message.substr(end));
}

size_t charactersTooMany(core::ContentType type, const core::PayloadValues& values, std::string_view editedKey,
                         core::ErrorCorrectionLevel level) {
  const size_t most = core::maxPayloadBytes(level);
  const auto fits = [&](const core::PayloadValues& trial) { return core::encodePayload(type, trial).size() <= most; };
  core::PayloadValues trial = values;
  std::set<std::string, std::less<>> done;
  size_t removed = 0;
  while (!fits(trial)) {
    const std::string key = fieldToShorten(trial, editedKey, done);
    if (key.empty()) break;  // every field shortened: nothing more to count
    done.insert(key);
    const std::u32string chars = core::toCodePoints(trial.text(key));
    std::string& text = trial.texts[key];
    text.clear();
    if (!fits(trial)) {
      removed += chars.size();
      continue;
    }
    // The longest prefix that fits: `kept` fits, everything above `limit` does not.
    size_t kept = 0;
    size_t limit = chars.size();
    while (kept < limit) {
      const size_t middle = kept + (limit - kept + 1) / 2;
      text = core::toUtf8(std::u32string_view(chars).substr(0, middle));
      if (fits(trial)) {
        kept = middle;
      } else {
        limit = middle - 1;
      }
    }
    text = core::toUtf8(std::u32string_view(chars).substr(0, kept));
    removed += chars.size() - kept;
  }
  return removed;
}

void clearCapacity(ViewPatch& view) { view.setNote(kCapacityMeter, StatusKind::Neutral, ""); }

void showCapacity(ViewPatch& view, size_t payloadBytes, int version, core::ErrorCorrectionLevel level) {
  const MeterLine line = capacityLine(core::codeFill(payloadBytes, version, level));
  view.setNote(kCapacityMeter, line.kind, line.text);
}

}  // namespace lumora::app
