#include "core/number_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/text.h"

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

double textToNumber(std::string_view raw) {
  const std::string text(trim(raw));
  if (text.empty()) return 0;
  if (text == "Infinity" || text == "+Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (text.size() > 2 && text[0] == '0' && std::string_view("xXoObB").find(text[1]) != std::string_view::npos) {
    int base = (text[1] == 'x' || text[1] == 'X') ? 16 : (text[1] == 'o' || text[1] == 'O') ? 8 : 2;
    double number = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      int digit = std::isdigit(static_cast<unsigned char>(text[i]))    ? text[i] - '0'
                  : std::isxdigit(static_cast<unsigned char>(text[i])) ? (text[i] | 0x20) - 'a' + 10
                                                                       : 99;
      if (digit >= base) return NAN;
      number = number * base + digit;
    }
    return number;
  }
  // Otherwise only decimal forms: digits, sign, point, exponent.
  for (char c : text) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
      return NAN;
    }
  }
  char* end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() ? number : NAN;
}

std::string germanCount(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace lumora::core
