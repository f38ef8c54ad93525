// The interface documents kept inside the program, each as one Brotli stream,
// and the rules by which a request address finds one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::app {

struct StoredDocument {
  const char* key;        // "/index.html", "/ui/main.js", …
  std::string_view data;  // Brotli-compressed bytes
};

namespace generated {
extern const StoredDocument kStoredDocuments[];
extern const size_t kStoredDocumentCount;
}  // namespace generated

// The decompressed bytes of the entry with exactly this key ("/index.html"),
// or nothing when the key is absent or its stream does not decompress.
std::optional<std::string> lookUpDocument(std::string_view key);

struct ServedDocument {
  int status = 200;
  std::string path;  // the key that was served, without the leading "/"
  std::string mediaType;
  std::string body;
};

// Answers a request for `address` (path, optionally with query and fragment):
// the query and fragment are ignored, one trailing "/" is removed, percent
// escapes are decoded; the empty path means index.html; an absent path tries
// ".html", "/index.html" and finally the start document. Every entry is
// decompressed anew.
ServedDocument serveDocument(std::string_view address);

// The media type of a served path and its content: .svg by extension, then
// PNG and HTML recognised from the leading bytes, then the extension list;
// anything else text/html.
std::string mediaTypeFor(std::string_view path, std::string_view content);

}  // namespace lumora::app
