#include "json/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/number_format.h"
#include "core/text.h"

namespace lumora {
namespace {

void appendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
  }
}

// Copies runs of characters that need no escape in one step, so long texts
// such as logos cost little more than a copy.
void appendString(std::string& out, const std::string& text) {
  std::string sanitized;
  std::string_view safe = text;
  if (!core::isValidUtf8(text)) safe = sanitized = core::sanitizeUtf8(text);
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < safe.size(); ++i) {
    const char c = safe[i];
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') continue;
    out.append(safe, run, i - run);
    appendEscaped(out, c);
    run = i + 1;
  }
  out.append(safe, run, safe.size() - run);
  out += '"';
}

void appendNumberValue(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
  } else {
    core::appendNumber(out, value);
  }
}

void write(std::string& out, const Json& value, int indent, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * level, ' ');
  };
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: appendNumberValue(out, static_cast<double>(value.get<int64_t>())); break;
    case Json::value_t::number_unsigned: appendNumberValue(out, static_cast<double>(value.get<uint64_t>())); break;
    case Json::value_t::number_float: appendNumberValue(out, value.get<double>()); break;
    case Json::value_t::string: appendString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::binary: out += "null"; break;
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(depth + 1);
        write(out, element, indent, depth + 1);
      }
      if (indent) newline(depth);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(depth + 1);
        appendString(out, key);
        out += indent ? ": " : ":";
        write(out, element, indent, depth + 1);
      }
      if (indent) newline(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string toCompactJson(const Json& value) {
  std::string out;
  write(out, value, 0, 0);
  return out;
}

std::string toPrettyJson(const Json& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

namespace {

// The deepest nesting of brackets outside strings, stopping early once it
// passes the limit.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size() && deepest <= kMaxJsonDepth; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

core::Result<Json> parseJson(std::string_view text) {
  if (nestingDepth(text) > kMaxJsonDepth) {
    return core::Error{"Ungültiges JSON: mehr als " + std::to_string(kMaxJsonDepth) + " Ebenen verschachtelt."};
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    return core::Error{"Ungültiges JSON an Position " + std::to_string(e.byte) + "."};
  } catch (const Json::out_of_range&) {
    return core::Error{"Ungültiges JSON: eine Zahl ist zu groß."};
  }
}

const Json* findMember(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

double jsonToNumber(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Json::value_t::null: return 0;
    case Json::value_t::string: return core::textToNumber(value.get_ref<const std::string&>());
    default: return NAN;
  }
}

std::string jsonToText(const Json* value) {
  if (isFalsy(value)) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return "true";
  if (value->is_number()) return core::formatNumber(value->get<double>());
  return toCompactJson(*value);
}

bool isFalsy(const Json* value) {
  if (value == nullptr || value->is_null()) return true;
  if (value->is_boolean()) return !value->get<bool>();
  if (value->is_number()) {
    double number = value->get<double>();
    return number == 0 || std::isnan(number);
  }
  if (value->is_string()) return value->get_ref<const std::string&>().empty();
  return false;
}

}  // namespace lumora
