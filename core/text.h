// Text helpers shared by every layer: UTF-8 decoding and encoding, the
// white-space set used for trimming, and lengths counted in UTF-16 code units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::core {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Tab, line feed, vertical tab, form feed, carriage return, U+2028, U+2029,
// U+FEFF and the space separators (category Zs).
bool isWhiteSpace(char32_t c);

// Removes white space at both ends.
std::string_view trim(std::string_view utf8);

// Decodes one code point starting at `pos` and advances `pos`. Invalid input
// yields U+FFFD for each maximal ill-formed subsequence (the WHATWG decoder's rule).
char32_t nextCodePoint(std::string_view utf8, size_t& pos);

void appendUtf8(std::string& out, char32_t c);
std::u32string toCodePoints(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

bool isValidUtf8(std::string_view bytes);
// Replaces every ill-formed sequence by U+FFFD; valid input comes back unchanged.
std::string sanitizeUtf8(std::string_view bytes);
// As sanitizeUtf8, and drops one leading byte-order mark.
std::string decodeUtf8(std::string_view bytes);

// Length in UTF-16 code units (a character outside the BMP counts two).
size_t utf16Length(std::string_view utf8);
// The first `maxUnits` UTF-16 code units. A cut inside a surrogate pair drops
// the whole character, since half a pair cannot be written as UTF-8.
std::string cutUtf16(std::string_view utf8, size_t maxUnits);

// ASCII-only case folding helpers.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(char c);

}  // namespace lumora::core
