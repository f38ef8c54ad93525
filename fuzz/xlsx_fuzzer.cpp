// Fuzz target: an XLSX workbook chosen for a batch — the ZIP container, the
// XML of workbook, relationships, shared strings and sheet, the reader's
// bounds, row analysis and naming.
//
// Two input forms, so that mutations reach both layers: bytes starting with
// "PK" are the file itself; any other input is a list of parts, each opened
// by a line "@@ PATH" and holding the part's text, packed here into a ZIP
// with deflate as spreadsheet programs write it.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/sheet_checks.h"

namespace {

using Parts = std::vector<std::pair<std::string, std::string_view>>;

Parts partsOf(std::string_view text) {
  Parts parts;
  constexpr std::string_view kOpen = "@@ ";
  size_t pos = text.starts_with(kOpen) ? 0 : text.find("\n@@ ");
  while (pos != std::string_view::npos) {
    if (text[pos] == '\n') ++pos;
    const size_t nameEnd = text.find('\n', pos);
    if (nameEnd == std::string_view::npos) break;
    std::string name(text.substr(pos + kOpen.size(), nameEnd - pos - kOpen.size()));
    const size_t next = text.find("\n@@ ", nameEnd);
    const size_t end = next == std::string_view::npos ? text.size() : next;
    parts.emplace_back(std::move(name), text.substr(nameEnd + 1, end - nameEnd - 1));
    pos = next;
  }
  return parts;
}

// The ZIP archive of the parts, made by libzip in memory; empty when libzip
// refuses a name.
std::string zipOf(const Parts& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer == nullptr ? nullptr : zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    if (buffer != nullptr) zip_source_free(buffer);
    return {};
  }
  zip_source_keep(buffer);
  bool complete = true;
  for (const auto& [name, text] : parts) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (source != nullptr) zip_source_free(source);
      complete = false;
      break;
    }
  }
  std::string bytes;
  if (!complete) {
    zip_discard(archive);
  } else if (zip_close(archive) != 0) {
    zip_discard(archive);
  } else if (zip_source_open(buffer) == 0) {
    char chunk[1 << 14];
    zip_int64_t got;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = lumora::fuzzing::asText(data, size);
  if (input.starts_with("PK")) {
    lumora::fuzzing::checkSheet("Tabelle.xlsx", input);
    return 0;
  }
  const Parts parts = partsOf(input);
  if (parts.empty()) return 0;
  const std::string file = zipOf(parts);
  if (!file.empty()) lumora::fuzzing::checkSheet("Tabelle.xlsx", file);
  return 0;
}
