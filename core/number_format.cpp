#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace lumora::core {

void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // Whole numbers that a double holds exactly need no digit search.
  if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value)).ptr;
    out.append(buf, end);
    return;
  }

  // The shortest round-trip digits, from the scientific form "-d.ddde+XX".
  char sci[40];
  auto end = std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific).ptr;
  *end = '\0';
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[20];
  int k = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exponent = std::atoi(p + 1);  // skips the 'e'; atoi reads the sign
  int n = exponent + 1;             // value = 0.d1d2...dk x 10^n

  if (k <= n && n <= 21) {
    out.append(digits, k);
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, n);
    out += '.';
    out.append(digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out.append(digits, k);
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, k - 1);
    }
    out += 'e';
    out += (n - 1) < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

std::string formatNumber(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

}  // namespace lumora::core
