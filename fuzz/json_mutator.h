// Structure-aware mutation for targets whose input is JSON: one value of the
// document is replaced by a value that programs often get wrong (numbers at
// the edges of their types, numeric and empty texts, other kinds of value).
// Byte-level mutation rarely turns 0.25 into 1e300 or a text into an array;
// this does it in one step, and libFuzzer's own mutations do the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/json_text.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace lumora::fuzzing {

// Every value of the document, the document itself included.
inline void collectValues(Json& value, std::vector<Json*>& out, int depth = 0) {
  out.push_back(&value);
  if (depth > 32 || !value.is_structured()) return;
  for (Json& element : value) collectValues(element, out, depth + 1);
}

inline Json interestingValue(std::minstd_rand& random) {
  static const Json kValues[] = {
      0,
      -1,
      1,
      0.5,
      0.28,
      255,
      256,
      4096,
      65536,
      2147483648.0,
      4294967296.0,
      9007199254740993.0,
      1e21,
      1e300,
      -1e300,
      5e-324,
      "",
      " ",
      "0",
      "-1",
      "0.1",
      "1e300",
      "-1e300",
      "NaN",
      "Infinity",
      "0x1F",
      std::string(1000, 'a'),
      "\xC3\xA4\xF0\x9F\x98\x80",
      "<b>&amp;\"'",
      std::string("a\0b", 3),
      true,
      false,
      nullptr,
      Json::array(),
      Json::object(),
  };
  return kValues[random() % std::size(kValues)];
}

// Replaces one value of `value`, possibly `value` itself.
inline void replaceOneValue(Json& value, std::minstd_rand& random) {
  std::vector<Json*> values;
  collectValues(value, values);
  Json& chosen = *values[random() % values.size()];
  chosen = interestingValue(random);
}

// Writes `text` into libFuzzer's buffer when it fits; the new size, or 0.
inline size_t storeMutation(const std::string& text, uint8_t* data, size_t maxSize) {
  if (text.empty() || text.size() > maxSize) return 0;
  std::copy(text.begin(), text.end(), data);
  return text.size();
}

}  // namespace lumora::fuzzing
