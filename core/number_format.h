// Numbers as text: the shortest decimal that reads back as the same double, in
// plain notation for magnitudes from 1e-6 to below 1e21 (as a browser's
// Number-to-string conversion writes them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::core {

// Appends the shortest round-trip form of `value` to `out` ("620", "0.2",
// "21.379310344827587", "-3"). NaN and infinities are written "NaN",
// "Infinity" and "-Infinity"; negative zero is written "0".
void appendNumber(std::string& out, double value);

std::string formatNumber(double value);

// A text read the way a script's Number() reads it: white space around is
// ignored, a blank text gives 0, decimal forms with sign, point and exponent,
// 0x/0o/0b integers and "Infinity"; anything else gives NaN.
double textToNumber(std::string_view text);

// A whole number for German text, thousands grouped with points ("1.012", "100.000").
std::string germanCount(uint64_t value);

}  // namespace lumora::core
