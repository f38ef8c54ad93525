// Numbers as text: the shortest decimal that reads back as the same double, in
// plain notation for magnitudes from 1e-6 to below 1e21 (as a browser's
// Number-to-string conversion writes them).
#pragma once

#include <string>

namespace lumora::core {

// Appends the shortest round-trip form of `value` to `out` ("620", "0.2",
// "21.379310344827587", "-3"). NaN and infinities are written "NaN",
// "Infinity" and "-Infinity"; negative zero is written "0".
void appendNumber(std::string& out, double value);

std::string formatNumber(double value);

}  // namespace lumora::core
