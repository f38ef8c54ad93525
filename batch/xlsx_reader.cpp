#include "batch/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "core/number_format.h"
#include "core/text.h"

namespace lumora::batch {
namespace {

constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kWorksheetTypes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet",
};
constexpr std::string_view kDefaultSheetPath = "xl/worksheets/sheet1.xml";

// The parts of a workbook, read from its ZIP archive in memory. Entries are
// found by their exact path; folder entries do not count. Everything read
// together may inflate to kMaxSheetBytes at most.
class PartReader {
 public:
  static core::Result<std::unique_ptr<PartReader>> open(std::string_view bytes) {
    // libzip takes no bytes at all for a new, empty archive; a file cannot be one.
    if (bytes.empty()) return core::Error{std::string(kNotAnXlsxArchiveMessage)};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
      if (source != nullptr) zip_source_free(source);
      return core::Error{std::string(kNotAnXlsxArchiveMessage)};
    }
    return std::unique_ptr<PartReader>(new PartReader(archive));
  }
  ~PartReader() { zip_discard(archive_); }
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  bool has(const std::string& path) const { return locate(path).has_value(); }

  // The part as UTF-8 text (bad bytes U+FFFD, a byte-order mark dropped), or
  // nothing when there is no such part.
  core::Result<std::optional<std::string>> read(const std::string& path) {
    auto index = locate(path);
    if (!index) return std::optional<std::string>();
    const core::Error damaged{"Der Teil „" + path +
                              "“ der XLSX-Datei ist beschädigt. Bitte die Tabelle in der Tabellenkalkulation "
                              "erneut als .xlsx speichern."};
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, *index, 0, &stat) != 0) return damaged;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > budget_) return core::Error{std::string(kXlsxTooLargeMessage)};
    zip_file_t* file = zip_fopen_index(archive_, *index, 0);
    if (file == nullptr) return damaged;
    std::string bytes;
    char buffer[1 << 16];
    zip_int64_t got;
    // Declared sizes can lie: the budget is kept on the bytes actually inflated.
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
      if (static_cast<uint64_t>(got) > budget_) {
        zip_fclose(file);
        return core::Error{std::string(kXlsxTooLargeMessage)};
      }
      budget_ -= static_cast<uint64_t>(got);
      bytes.append(buffer, static_cast<size_t>(got));
    }
    const bool failed = got < 0 || zip_fclose(file) != 0;
    if (failed) return damaged;
    return std::optional<std::string>(core::decodeUtf8(bytes));
  }

 private:
  explicit PartReader(zip_t* archive) : archive_(archive) {}

  std::optional<zip_uint64_t> locate(const std::string& path) const {
    if (path.empty() || path.back() == '/') return std::nullopt;
    const zip_int64_t index = zip_name_locate(archive_, path.c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
  }

  zip_t* archive_;
  uint64_t budget_ = kMaxSheetBytes;
};

// A parsed part. Text is kept whole (white space between elements included),
// references resolved, line ends normalised as XML prescribes. A part that is
// not well-formed keeps the elements read before the fault.
struct XmlPart {
  std::string text;
  pugi::xml_document document;

  explicit XmlPart(std::string partText) : text(std::move(partText)) {
    // The parser gives up the buffer's last byte for its terminator; a part
    // cut off inside a text would lose a byte of its last character.
    text.push_back('\0');
    document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                 pugi::encoding_utf8);
  }
};

// Calls `visit` for every node below `root`, in document order.
template <class Visit>
void forEachDescendant(const pugi::xml_node& root, Visit&& visit) {
  for (pugi::xml_node node = root.first_child(); node;) {
    visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

// Calls `visit` for every element below `root` whose name, as written with
// its prefix, is `name`, in document order.
template <class Visit>
void forEachElement(const pugi::xml_node& root, std::string_view name, Visit&& visit) {
  forEachDescendant(root, [&](const pugi::xml_node& node) {
    if (node.type() == pugi::node_element && name == node.name()) visit(node);
  });
}

pugi::xml_node firstElement(const pugi::xml_node& root, std::string_view name) {
  pugi::xml_node found;
  forEachElement(root, name, [&](const pugi::xml_node& node) {
    if (!found) found = node;
  });
  return found;
}

// All character data inside an element at any depth, as UTF-8: the parser
// writes character references to surrogates or beyond U+10FFFF as the bytes
// such a code point would have, which are replaced here.
std::string elementText(const pugi::xml_node& element) {
  std::string text;
  forEachDescendant(element, [&](const pugi::xml_node& node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
  });
  return core::isValidUtf8(text) ? text : core::sanitizeUtf8(text);
}

// The concatenated, unescaped texts of every `t` element inside `element`.
std::string stringItemText(const pugi::xml_node& element) {
  std::string text;
  forEachElement(element, "t", [&](const pugi::xml_node& t) { text += decodeOoxmlEscapes(elementText(t)); });
  return text;
}

// The namespace bound to `prefix` where `element` stands, or null.
const char* namespaceOf(pugi::xml_node element, std::string_view prefix) {
  const std::string declaration = "xmlns:" + std::string(prefix);
  for (; element; element = element.parent()) {
    if (pugi::xml_attribute attribute = element.attribute(declaration.c_str())) return attribute.value();
  }
  return nullptr;
}

// A sheet's relationship id: its attribute written "r:id", else its attribute
// `id` of the relationships namespace under whatever prefix.
std::string relationshipId(const pugi::xml_node& sheet) {
  std::string id = sheet.attribute("r:id").value();
  if (!id.empty()) return id;
  for (pugi::xml_attribute attribute : sheet.attributes()) {
    std::string_view name = attribute.name();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "id") continue;
    const char* uri = namespaceOf(sheet, name.substr(0, colon));
    if (uri != nullptr && uri == kRelationshipsNamespace) return attribute.value();
  }
  return {};
}

pugi::xml_node relationshipById(const XmlPart& relationships, const std::string& id) {
  pugi::xml_node found;
  forEachElement(relationships.document, "Relationship", [&](const pugi::xml_node& node) {
    if (!found && id == node.attribute("Id").value()) found = node;
  });
  return found;
}

bool isWorksheetRelationship(const pugi::xml_node& relationship) {
  const std::string_view type = relationship.attribute("Type").value();
  return std::find(std::begin(kWorksheetTypes), std::end(kWorksheetTypes), type) != std::end(kWorksheetTypes);
}

// The part path of a relationship target: without "xl/" or "/xl/" and one
// leading "/", under "xl/". Nothing else is resolved.
std::string targetPath(std::string_view target) {
  if (target.starts_with("xl/")) {
    target.remove_prefix(3);
  } else if (target.starts_with("/xl/")) {
    target.remove_prefix(4);
  }
  if (target.starts_with('/')) target.remove_prefix(1);
  return "xl/" + std::string(target);
}

// The path of the first worksheet: the first sheet of the workbook whose
// relationship is a worksheet (hidden ones count); when none is, the first
// sheet whatever its relationship; the default path when that leads nowhere.
std::string firstSheetPath(const XmlPart& workbook, const XmlPart& relationships) {
  pugi::xml_node chosen;
  forEachElement(workbook.document, "sheet", [&](const pugi::xml_node& sheet) {
    if (chosen) return;
    const std::string id = relationshipId(sheet);
    if (id.empty()) return;
    pugi::xml_node relationship = relationshipById(relationships, id);
    if (relationship && isWorksheetRelationship(relationship)) chosen = relationship;
  });
  if (!chosen) {
    pugi::xml_node sheet = firstElement(workbook.document, "sheet");
    const std::string id = sheet ? relationshipId(sheet) : std::string();
    if (!id.empty()) chosen = relationshipById(relationships, id);
  }
  const std::string_view target = chosen ? chosen.attribute("Target").value() : "";
  return target.empty() ? std::string(kDefaultSheetPath) : targetPath(target);
}

// The shared-string entry at the index a cell's text names, read as a number.
const std::string* sharedString(const std::vector<std::string>& table, const std::string& text) {
  const double index = core::textToNumber(text);
  if (!(index >= 0) || index != std::floor(index) || index >= static_cast<double>(table.size())) return nullptr;
  return &table[static_cast<size_t>(index)];
}

std::string cellValue(const pugi::xml_node& cell, const std::vector<std::string>& sharedStrings) {
  const std::string_view type = cell.attribute("t").value();
  if (type == "inlineStr") return stringItemText(cell);
  pugi::xml_node v = firstElement(cell, "v");
  std::string text = v ? elementText(v) : std::string();
  if (type == "s") {
    const std::string* shared = sharedString(sharedStrings, text);
    return shared != nullptr ? *shared : text;
  }
  if (type == "b") return text == "1" ? "TRUE" : "FALSE";
  return text;
}

void putCell(SheetRow& row, uint64_t column, std::string text) {
  if (row.empty() || row.back().column < column) {
    row.push_back({column, std::move(text)});
    return;
  }
  auto at = std::lower_bound(row.begin(), row.end(), column,
                             [](const SheetCell& cell, uint64_t position) { return cell.column < position; });
  if (at != row.end() && at->column == column) {
    at->text = std::move(text);
  } else {
    row.insert(at, {column, std::move(text)});
  }
}

}  // namespace

std::string decodeOoxmlEscapes(std::string_view text) {
  const auto escapeAt = [&](size_t pos) -> std::optional<char32_t> {
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
      return std::nullopt;
    }
    char32_t unit = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
      const char c = text[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  };
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> unit = escapeAt(pos);
    if (!unit) {
      out += text[pos++];
      continue;
    }
    pos += 7;
    char32_t c = *unit;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const std::optional<char32_t> low = escapeAt(pos);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
        pos += 7;
      }
    }
    core::appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? core::kReplacementCharacter : c);
  }
  return out;
}

core::Result<std::vector<SpreadsheetRow>> parseXlsx(std::string_view bytes) {
  auto opened = PartReader::open(bytes);
  if (!opened) return opened.error();
  PartReader& parts = **opened;

  std::vector<std::string> sharedStrings;
  {
    auto text = parts.read("xl/sharedStrings.xml");
    if (!text) return text.error();
    if (*text) {
      XmlPart table(std::move(**text));
      forEachElement(table.document, "si",
                     [&](const pugi::xml_node& item) { sharedStrings.push_back(stringItemText(item)); });
    }
  }

  std::string sheetPath(kDefaultSheetPath);
  if (parts.has("xl/workbook.xml") && parts.has("xl/_rels/workbook.xml.rels")) {
    auto workbook = parts.read("xl/workbook.xml");
    if (!workbook) return workbook.error();
    auto relationships = parts.read("xl/_rels/workbook.xml.rels");
    if (!relationships) return relationships.error();
    sheetPath = firstSheetPath(XmlPart(std::move(**workbook)), XmlPart(std::move(**relationships)));
  }
  if (!parts.has(sheetPath)) sheetPath = kDefaultSheetPath;
  auto sheetText = parts.read(sheetPath);
  if (!sheetText) return sheetText.error();
  if (!*sheetText) return core::Error{std::string(kNoSheetMessage)};

  XmlPart sheet(std::move(**sheetText));
  RowCollector collector;
  core::Status status = core::Done{};
  SheetRow row;
  forEachElement(sheet.document, "row", [&](const pugi::xml_node& rowElement) {
    if (!status) return;
    row.clear();
    forEachElement(rowElement, "c", [&](const pugi::xml_node& cell) {
      putCell(row, colIndex(cell.attribute("r").value()), cellValue(cell, sharedStrings));
    });
    status = collector.add(row);
  });
  if (!status) return status.error();
  return std::move(collector).finish();
}

}  // namespace lumora::batch
