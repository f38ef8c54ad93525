// JSON as this system writes and reads it: record field order kept, numbers in
// the shortest round-trip form, characters outside ASCII written as themselves.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lumora {

using Json = nlohmann::ordered_json;

// Compact form: no white space between tokens.
std::string toCompactJson(const Json& value);
// Exchange-file form: two spaces per level, one member or element per line,
// empty arrays and objects as [] and {}, no line break at the end.
std::string toPrettyJson(const Json& value);

// Deepest nesting of arrays and objects that parseJson accepts; deeper input
// is refused so that no reader or writer of a value can run out of stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses JSON text; fails with a German message naming the byte position.
core::Result<Json> parseJson(std::string_view text);

// The member `key` of a record, or null when the value is no record or lacks it.
const Json* findMember(const Json& value, std::string_view key);

// A value read the way a script's Number() reads it: numbers as they are,
// texts as decimal numbers (white space around ignored, blank gives 0),
// true 1, false and null 0; anything else, or an unreadable text, NaN.
double jsonToNumber(const Json& value);

// A field value as text, the way a script's String() of a field reads it:
// falsy values (see isFalsy) give the empty text, texts stay as they are,
// numbers take the shortest round-trip form, true gives "true"; arrays and
// records give their compact JSON.
std::string jsonToText(const Json* value);

// Whether a value counts as empty the way a script's truth test sees it:
// absent, null, false, 0, NaN or the empty text.
bool isFalsy(const Json* value);

}  // namespace lumora
