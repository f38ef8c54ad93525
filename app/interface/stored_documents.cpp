#include "app/interface/stored_documents.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace lumora::app {
namespace {

std::optional<std::string> decompress(std::string_view data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  size_t availableIn = data.size();
  const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t availableOut = sizeof buffer;
    uint8_t* nextOut = buffer;
    result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - availableOut);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return core::sanitizeUtf8(bytes);
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> lookUpDocument(std::string_view key) {
  for (size_t i = 0; i < generated::kStoredDocumentCount; ++i) {
    if (key == generated::kStoredDocuments[i].key) return decompress(generated::kStoredDocuments[i].data);
  }
  return std::nullopt;
}

std::string mediaTypeFor(std::string_view path, std::string_view content) {
  if (endsWith(path, ".svg")) return "image/svg+xml";
  if (content.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";
  std::string_view head = content.substr(0, 64);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
  const std::string lowered = core::asciiLower(head);
  if (lowered.rfind("<!doctype html", 0) == 0 || lowered.rfind("<html", 0) == 0) return "text/html";
  size_t dot = path.rfind('.');
  const std::string extension = core::asciiLower(dot == std::string_view::npos ? path : path.substr(dot + 1));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"css", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "text/html";
}

ServedDocument serveDocument(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  std::string path(address);
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percentDecode(path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (auto body = lookUpDocument("/" + candidate)) {
      ServedDocument served;
      served.path = candidate;
      served.mediaType = mediaTypeFor(candidate, *body);
      served.body = std::move(*body);
      return served;
    }
  }
  return {500, path, "text/plain", "Das Startdokument fehlt im Programm."};
}

}  // namespace lumora::app
