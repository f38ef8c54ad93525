#include "batch/batch_content.h"

#include <array>
#include <utility>

#include "core/text.h"
#include "core/unicode.h"

namespace lumora::batch {

std::string slugValue(std::string_view text) {
  const std::string_view trimmed = core::trim(text);
  std::string slug;
  slug.reserve(trimmed.size());
  // Both replacement steps end in "_", so one pass gives the same result:
  // a white-space run becomes "_", and a run of other characters becomes "_".
  enum class Run { None, WhiteSpace, Other } run = Run::None;
  for (size_t pos = 0; pos < trimmed.size();) {
    const char32_t c = core::nextCodePoint(trimmed, pos);
    if (core::isWhiteSpace(c)) {
      if (run != Run::WhiteSpace) slug += '_';
      run = Run::WhiteSpace;
    } else if (core::isLetter(c) || core::isNumber(c) || c == '.' || c == '_' || c == '-') {
      core::appendUtf8(slug, c);
      run = Run::None;
    } else {
      if (run != Run::Other) slug += '_';
      run = Run::Other;
    }
  }
  const size_t begin = slug.find_first_not_of('_');
  if (begin == std::string::npos) return {};
  return slug.substr(begin, slug.find_last_not_of('_') - begin + 1);
}

std::string contentTemplate(std::string_view pattern, const BatchRow& row) {
  const std::array<std::pair<std::string_view, const std::string*>, 8> placeholders = {{
      {"{firma}", &row.company},
      {"{projekt}", &row.company},
      {"{kennung}", &row.station},
      {"{nummer}", &row.station},
      {"{standort}", &row.branch},
      {"{bereich}", &row.branch},
      {"{filiale}", &row.branch},
      {"{ort}", &row.ort},
  }};
  std::string text(pattern);
  for (const auto& [placeholder, value] : placeholders) {
    if (core::asciiLower(text).find(placeholder) == std::string::npos) continue;
    const std::string slug = slugValue(*value);
    std::string replaced;
    const std::string lower = core::asciiLower(text);
    size_t from = 0;
    for (size_t at; (at = lower.find(placeholder, from)) != std::string::npos; from = at + placeholder.size()) {
      replaced.append(text, from, at - from);
      replaced += slug;
    }
    replaced.append(text, from);
    text = std::move(replaced);
  }
  return text;
}

}  // namespace lumora::batch
