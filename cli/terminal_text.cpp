#include "cli/terminal_text.h"

#include "core/text.h"

namespace lumora::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool isC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

std::string forTerminal(std::string_view text, TerminalText kind) {
  std::string out;
  out.reserve(text.size());
  const bool message = kind == TerminalText::Message;
  for (size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    if (byte >= 0x80) {
      const size_t start = pos;
      const char32_t c = core::nextCodePoint(text, pos);
      const std::string_view sequence = text.substr(start, pos - start);
      if (c == core::kReplacementCharacter && sequence != "\xEF\xBF\xBD") {
        for (char bad : sequence) appendHexByte(out, "\\x", static_cast<unsigned char>(bad));
      } else if (isC1(c)) {
        appendHexByte(out, "\\u00", static_cast<unsigned char>(c));
      } else {
        out += sequence;
      }
      continue;
    }
    ++pos;
    switch (byte) {
      case '\n': out += message ? "\n" : "\\n"; break;
      case '\t': out += message ? "\t" : "\\t"; break;
      case '\r': out += message && pos < text.size() && text[pos] == '\n' ? "\r" : "\\r"; break;
      default: appendHexByte(out, "\\x", byte);
    }
  }
  return out;
}

std::string jsonForTerminal(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t pos = 0; pos < json.size();) {
    const auto byte = static_cast<unsigned char>(json[pos]);
    if (byte == 0x7F) {
      out += "\\u007f";
      ++pos;
      continue;
    }
    if (byte == 0xC2 && pos + 1 < json.size() && isC1(static_cast<unsigned char>(json[pos + 1]))) {
      appendHexByte(out, "\\u00", static_cast<unsigned char>(json[pos + 1]));
      pos += 2;
      continue;
    }
    out += json[pos++];
  }
  return out;
}

}  // namespace lumora::cli
