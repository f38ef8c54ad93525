#include "batch/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>

#include "batch/xml_stream.h"
#include "batch/zip_handles.h"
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
constexpr size_t kPieceBytes = 1 << 16;

// Turns a part's bytes, piece by piece, into UTF-8 text as decoding the whole
// part at once would: a byte-order mark at the start dropped, every ill-formed
// sequence U+FFFD. A character cut at the end of a piece waits for the next.
class Utf8Pieces {
 public:
  std::string_view next(std::string_view bytes, bool last) {
    if (!first_ && held_.empty()) {
      // The usual case: valid text, handed on as it stands.
      const size_t complete = last ? bytes.size() : completeLength(bytes);
      if (core::isValidUtf8(bytes.substr(0, complete))) {
        held_.assign(bytes.substr(complete));
        return bytes.substr(0, complete);
      }
    }
    held_.append(bytes);
    std::string_view all = held_;
    if (first_) {
      if (all.size() < 3 && !last) return {};
      first_ = false;
      if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    }
    const size_t complete = last ? all.size() : completeLength(all);
    text_ = core::sanitizeUtf8(all.substr(0, complete));
    held_.erase(0, held_.size() - (all.size() - complete));
    return text_;
  }

 private:
  // The length without a character whose bytes so far are a valid beginning
  // but not yet complete.
  static size_t completeLength(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const size_t lead = bytes.size() - back;
      const unsigned char b0 = byte(lead);
      if ((b0 & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t needed = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                            : b0 >= 0xE0 && b0 <= 0xEF ? 3
                            : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                       : 1;
      if (needed <= back) return bytes.size();
      if (back >= 2) {
        const unsigned char b1 = byte(lead + 1);
        const unsigned char lower = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char upper = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lower || b1 > upper) return bytes.size();
      }
      return lead;
    }
    return bytes.size();
  }

  bool first_ = true;
  std::string held_;
  std::string text_;
};

// The parts of a workbook, read from its ZIP archive in memory. Entries are
// found by their exact path; folder entries do not count. Everything read
// together may inflate to kMaxSheetBytes at most.
class PartReader {
 public:
  static core::Result<PartReader> open(std::string_view bytes) {
    // libzip takes no bytes at all for a new, empty archive; a file cannot be one.
    if (bytes.empty()) return core::Error{std::string(kNotAnXlsxArchiveMessage)};
    zip_error_t error;
    zip_error_init(&error);
    SourceHandle source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
    ArchiveHandle archive(source ? zip_open_from_source(source.get(), ZIP_RDONLY, &error) : nullptr);
    zip_error_fini(&error);
    if (!archive) return core::Error{std::string(kNotAnXlsxArchiveMessage)};
    static_cast<void>(source.release());  // the archive owns its source now
    return PartReader(std::move(archive));
  }

  bool has(const std::string& path) const { return locate(path).has_value(); }

  // Reads the part through `handler` while it inflates, in pieces of 64 KiB
  // of UTF-8 text; false when there is no such part. The part may inflate to
  // `partLimit` bytes (failing with `tooLarge`), and all parts together to
  // kMaxSheetBytes. A bound of the markup or a failure of the handler ends
  // the read at once.
  core::Result<bool> parse(const std::string& path, XmlHandler& handler, XmlBudget& budget,
                           uint64_t partLimit = kMaxSheetBytes, std::string_view tooLarge = kXlsxTooLargeMessage) {
    auto index = locate(path);
    if (!index) return false;
    const core::Error damaged{"Der Teil „" + path +
                              "“ der XLSX-Datei ist beschädigt. Bitte die Tabelle in der Tabellenkalkulation "
                              "erneut als .xlsx speichern."};
    const auto limitMessage = [&](uint64_t size) {
      return core::Error{std::string(size > budget_ ? kXlsxTooLargeMessage : tooLarge)};
    };
    const uint64_t limit = std::min(budget_, partLimit);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), *index, 0, &stat) != 0) return damaged;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) return limitMessage(stat.size);
    EntryHandle file(zip_fopen_index(archive_.get(), *index, 0));
    if (!file) return damaged;
    XmlStream xml(handler, budget);
    Utf8Pieces pieces;
    std::string buffer(kPieceBytes, '\0');
    uint64_t inflated = 0;
    zip_int64_t got;
    // Declared sizes can lie: the bounds are kept on the bytes actually inflated.
    while ((got = zip_fread(file.get(), buffer.data(), buffer.size())) > 0) {
      inflated += static_cast<uint64_t>(got);
      if (inflated > limit) return limitMessage(inflated);
      if (auto status = xml.feed(pieces.next(std::string_view(buffer.data(), static_cast<size_t>(got)), false));
          !status) {
        return status.error();
      }
    }
    if (got < 0 || zip_fclose(file.release()) != 0) return damaged;
    budget_ -= inflated;
    if (auto status = xml.feed(pieces.next({}, true)); !status) return status.error();
    if (auto status = xml.finish(); !status) return status.error();
    return true;
  }

 private:
  explicit PartReader(ArchiveHandle archive) : archive_(std::move(archive)) {}

  std::optional<zip_uint64_t> locate(const std::string& path) const {
    if (path.empty() || path.back() == '/') return std::nullopt;
    const zip_int64_t index = zip_name_locate(archive_.get(), path.c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
  }

  ArchiveHandle archive_;
  uint64_t budget_ = kMaxSheetBytes;
};

// The character data inside elements of interest, collected once: each
// element's text (all character data at any depth inside it) is a range of
// this log, from where it starts to where it ends.
class TextLog {
 public:
  // Starts a range at the current end; its index.
  size_t open() {
    ranges_.push_back({text_.size(), std::string::npos});
    ++open_;
    return ranges_.size() - 1;
  }
  void close(size_t range) {
    ranges_[range].second = text_.size();
    --open_;
  }
  bool capturing() const { return open_ > 0; }
  void append(std::string_view text) {
    if (open_ > 0) text_ += text;
  }
  size_t size() const { return ranges_.size(); }
  std::string_view range(size_t i) const {
    return std::string_view(text_).substr(ranges_[i].first, ranges_[i].second - ranges_[i].first);
  }
  void clear() {
    text_.clear();
    ranges_.clear();
    open_ = 0;
  }

 private:
  std::string text_;
  std::vector<std::pair<size_t, size_t>> ranges_;
  size_t open_ = 0;
};

// Open `t` elements of a string item, each with the depth it opened at and
// its range in the log. The item's text is the unescaped text of every `t`
// inside it at any depth, in document order.
class StringItem {
 public:
  void start() { log_.clear(), open_.clear(); }
  void startElement(size_t depth, std::string_view name) {
    if (name == "t") open_.push_back({depth, log_.open()});
  }
  void characters(std::string_view text) { log_.append(text); }
  void endElement(size_t depth) {
    if (!open_.empty() && open_.back().first == depth) {
      log_.close(open_.back().second);
      open_.pop_back();
    }
  }
  std::string text() const {
    std::string text;
    for (size_t i = 0; i < log_.size(); ++i) text += decodeOoxmlEscapes(log_.range(i));
    return text;
  }

 private:
  TextLog log_;
  std::vector<std::pair<size_t, size_t>> open_;
};

// The shared-string table, kept compactly: every entry's text in one block.
class SharedStrings {
 public:
  size_t size() const { return entries_.size(); }
  std::string_view operator[](size_t i) const {
    return std::string_view(text_).substr(entries_[i].first, entries_[i].second);
  }
  void add(std::string_view text) {
    entries_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())});
    text_ += text;
  }
  uint64_t textBytes() const { return text_.size(); }

 private:
  static_assert(kMaxKeptTextBytes <= UINT32_MAX, "offsets of kept text fit 32 bits");
  std::string text_;
  std::vector<std::pair<uint32_t, uint32_t>> entries_;
};

// xl/sharedStrings.xml: one entry per `si`, in document order. A `si` inside
// another counts as part of the outer one.
class SharedStringsReader final : public XmlHandler {
 public:
  explicit SharedStringsReader(SharedStrings& table) : table_(table) {}

  bool keepsAttribute(std::string_view, std::string_view) const override { return false; }
  std::vector<std::string_view> reportedEmptyElements() const override { return {"si"}; }
  core::Status startElement(std::string_view name, const std::vector<XmlAttribute>&) override {
    ++depth_;
    if (itemDepth_ == 0 && name == "si") {
      itemDepth_ = depth_;
      item_.start();
    } else if (itemDepth_ != 0) {
      item_.startElement(depth_, name);
    }
    return core::Done{};
  }
  core::Status characters(std::string_view text) override {
    if (itemDepth_ != 0) item_.characters(text);
    return core::Done{};
  }
  core::Status endElement() override {
    if (itemDepth_ != 0) item_.endElement(depth_);
    if (depth_-- == itemDepth_) {
      itemDepth_ = 0;
      const std::string text = item_.text();
      if (table_.textBytes() + text.size() > kMaxKeptTextBytes) return core::Error{std::string(kTooMuchTextMessage)};
      table_.add(text);
    }
    return core::Done{};
  }

 private:
  SharedStrings& table_;
  StringItem item_;
  size_t depth_ = 0;
  size_t itemDepth_ = 0;
};

// Where the relationships namespace is bound: for each prefix, the depths
// that declare it, innermost last, and whether that declaration names it.
class PrefixBindings {
 public:
  void startElement(size_t depth, const std::vector<XmlAttribute>& attributes) {
    declared_.emplace_back();
    for (const XmlAttribute& attribute : attributes) {
      if (!attribute.name.starts_with("xmlns:")) continue;
      auto& scopes = bindings_[attribute.name.substr(6)];
      if (!scopes.empty() && scopes.back().first == depth) continue;  // the first declaration on an element counts
      scopes.push_back({depth, attribute.value == kRelationshipsNamespace});
      declared_.back().push_back(&scopes);
    }
  }
  void endElement() {
    for (auto* scopes : declared_.back()) scopes->pop_back();
    declared_.pop_back();
  }
  bool boundToRelationships(std::string_view prefix) const {
    auto found = bindings_.find(std::string(prefix));
    return found != bindings_.end() && !found->second.empty() && found->second.back().second;
  }

 private:
  std::unordered_map<std::string, std::vector<std::pair<size_t, bool>>> bindings_;
  std::vector<std::vector<std::vector<std::pair<size_t, bool>>*>> declared_;
};

// xl/workbook.xml: the relationship ids of the `sheet` elements in document
// order. A sheet's id is its attribute written "r:id", else its attribute
// `id` of the relationships namespace under whatever prefix.
class WorkbookReader final : public XmlHandler {
 public:
  bool keepsAttribute(std::string_view element, std::string_view attribute) const override {
    if (attribute.starts_with("xmlns:")) return true;
    const size_t colon = attribute.find(':');
    return element == "sheet" && colon != std::string_view::npos && attribute.substr(colon + 1) == "id";
  }
  std::vector<std::string_view> reportedEmptyElements() const override { return {"sheet"}; }
  core::Status startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    bindings_.startElement(++depth_, attributes);
    if (name == "sheet") sheetIds.push_back(relationshipId(attributes));
    return core::Done{};
  }
  core::Status endElement() override {
    bindings_.endElement();
    --depth_;
    return core::Done{};
  }
  core::Status characters(std::string_view) override { return core::Done{}; }

  std::vector<std::string> sheetIds;

 private:
  std::string relationshipId(const std::vector<XmlAttribute>& attributes) const {
    for (const XmlAttribute& attribute : attributes) {
      if (attribute.name == "r:id") {
        if (!attribute.value.empty()) return attribute.value;
        break;
      }
    }
    for (const XmlAttribute& attribute : attributes) {
      if (attribute.name.starts_with("xmlns:")) continue;
      const size_t colon = attribute.name.find(':');
      if (bindings_.boundToRelationships(std::string_view(attribute.name).substr(0, colon))) return attribute.value;
    }
    return {};
  }

  PrefixBindings bindings_;
  size_t depth_ = 0;
};

// xl/_rels/workbook.xml.rels: the first `Relationship` of each id.
class RelationshipsReader final : public XmlHandler {
 public:
  struct Relationship {
    bool worksheet = false;
    std::string target;
  };

  bool keepsAttribute(std::string_view element, std::string_view attribute) const override {
    return element == "Relationship" && (attribute == "Id" || attribute == "Type" || attribute == "Target");
  }
  std::vector<std::string_view> reportedEmptyElements() const override { return {"Relationship"}; }
  core::Status startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    if (name != "Relationship") return core::Done{};
    const auto first = [&](std::string_view wanted) -> std::string {
      for (const XmlAttribute& attribute : attributes) {
        if (attribute.name == wanted) return attribute.value;
      }
      return {};
    };
    const std::string type = first("Type");
    byId.try_emplace(first("Id"), Relationship{std::find(std::begin(kWorksheetTypes), std::end(kWorksheetTypes),
                                                         type) != std::end(kWorksheetTypes),
                                               first("Target")});
    return core::Done{};
  }
  core::Status endElement() override { return core::Done{}; }
  core::Status characters(std::string_view) override { return core::Done{}; }

  std::unordered_map<std::string, Relationship> byId;
};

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
std::string firstSheetPath(const WorkbookReader& workbook, const RelationshipsReader& relationships) {
  const RelationshipsReader::Relationship* chosen = nullptr;
  const auto relationship = [&](const std::string& id) -> const RelationshipsReader::Relationship* {
    if (id.empty()) return nullptr;
    auto found = relationships.byId.find(id);
    return found == relationships.byId.end() ? nullptr : &found->second;
  };
  for (const std::string& id : workbook.sheetIds) {
    const auto* candidate = relationship(id);
    if (candidate != nullptr && candidate->worksheet) {
      chosen = candidate;
      break;
    }
  }
  if (chosen == nullptr && !workbook.sheetIds.empty()) chosen = relationship(workbook.sheetIds.front());
  const std::string_view target = chosen != nullptr ? std::string_view(chosen->target) : std::string_view();
  return target.empty() ? std::string(kDefaultSheetPath) : targetPath(target);
}

// The shared-string entry at the index a cell's text names, read as a number.
std::optional<std::string_view> sharedString(const SharedStrings& table, const std::string& text) {
  const double index = core::textToNumber(text);
  if (!(index >= 0) || index != std::floor(index) || index >= static_cast<double>(table.size())) return std::nullopt;
  return table[static_cast<size_t>(index)];
}

void putCell(SheetRow& row, uint64_t column, std::string&& text) {
  if (row.empty() || row.back().column < column) {
    row.push_back({column, std::move(text)});
    return;
  }
  if (row.back().column == column) {  // the same cell again, as in a run of cells without a reference
    row.back().text = std::move(text);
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

// The worksheet: every `row` becomes one row of cells, handed to the
// collector as soon as it ends. A cell's position is its reference `r`; its
// value is, for the type `inlineStr`, the unescaped text of every `t` inside
// it, else the text of its first `v`: for `s` the shared string it names,
// for `b` TRUE or FALSE, for every other type the text as stored. A `row`
// inside a row, or a `c` inside a cell, counts as part of the outer one.
class SheetReader final : public XmlHandler {
 public:
  SheetReader(const SharedStrings& sharedStrings, RowCollector& collector)
      : sharedStrings_(sharedStrings), collector_(collector) {}

  bool keepsAttribute(std::string_view element, std::string_view attribute) const override {
    return (element == "c" && (attribute == "r" || attribute == "t")) || (element == "row" && attribute == "r");
  }
  // An empty cell still takes its place and an empty first `v` still gives
  // the value; an empty `row` is blank and an empty `t` adds nothing.
  std::vector<std::string_view> reportedEmptyElements() const override { return {"c", "v"}; }

  core::Status startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    ++depth_;
    if (rowDepth_ == 0) {
      if (name == "row") {
        rowDepth_ = depth_;
        row_.clear();
        rowLine_ = rowNumber(attributes);
      }
    } else if (cellDepth_ == 0) {
      if (name == "c") return startCell(attributes);
    } else if (inlineString_) {
      item_.startElement(depth_, name);
    } else if (name == "v" && !valueSeen_) {
      valueSeen_ = true;
      valueDepth_ = depth_;
      valueRange_ = valueLog_.open();
    }
    return core::Done{};
  }

  // An empty cell inside a row, the commonest empty element, is put in one
  // step with the value its type gives to no text.
  core::Status emptyElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    if (rowDepth_ == 0 || cellDepth_ != 0 || name.size() != 1 || name[0] != 'c')
      return XmlHandler::emptyElement(name, attributes);
    if (!readCellAttributes(attributes)) return core::Error{std::string(kTooManyColumnsMessage)};
    putCell(row_, column_, type_ == CellType::Plain || inlineString_ ? std::string() : typedValue(std::string()));
    return core::Done{};
  }

  core::Status characters(std::string_view text) override {
    if (cellDepth_ == 0) return core::Done{};
    if (inlineString_) {
      item_.characters(text);
    } else {
      valueLog_.append(text);
    }
    return core::Done{};
  }

  core::Status endElement() override {
    const size_t depth = depth_--;
    if (depth == cellDepth_) return endCell();
    if (cellDepth_ != 0) {
      if (inlineString_) {
        item_.endElement(depth);
      } else if (depth == valueDepth_) {
        valueLog_.close(valueRange_);
        valueDepth_ = 0;
      }
    } else if (depth == rowDepth_) {
      rowDepth_ = 0;
      return collector_.add(row_, rowLine_);
    }
    return core::Done{};
  }

 private:
  core::Status startCell(const std::vector<XmlAttribute>& attributes) {
    cellDepth_ = depth_;
    if (!readCellAttributes(attributes)) return core::Error{std::string(kTooManyColumnsMessage)};
    item_.start();
    valueLog_.clear();
    valueSeen_ = false;
    valueDepth_ = 0;
    return core::Done{};
  }

  // Where the cell goes and its type; false for a column past the last, which
  // the collector would refuse anyway: saying so at once keeps the row small.
  // A row's `r` (its number in the sheet, from 1), or 0 when it has none or it is not a number.
  static size_t rowNumber(const std::vector<XmlAttribute>& attributes) {
    for (const XmlAttribute& attribute : attributes) {
      if (attribute.name != "r") continue;
      const std::string_view digits = attribute.value;
      if (digits.empty() || digits.size() > 9) return 0;
      size_t number = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<size_t>(c - '0');
      }
      return number;
    }
    return 0;
  }

  bool readCellAttributes(const std::vector<XmlAttribute>& attributes) {
    const auto first = [&](std::string_view wanted) -> std::string_view {
      for (const XmlAttribute& attribute : attributes) {
        if (attribute.name == wanted) return attribute.value;
      }
      return {};
    };
    column_ = colIndex(first("r"));
    const std::string_view type = first("t");
    type_ = type == "s" ? CellType::Shared : type == "b" ? CellType::Boolean : CellType::Plain;
    inlineString_ = type == "inlineStr";
    return column_ < kMaxColumns;
  }

  // A cell's value from the text of its first `v` and its type.
  std::string typedValue(std::string text) const {
    if (type_ == CellType::Shared) {
      auto shared = sharedString(sharedStrings_, text);
      return shared ? std::string(*shared) : std::move(text);
    }
    if (type_ == CellType::Boolean) return text == "1" ? "TRUE" : "FALSE";
    return text;
  }

  core::Status endCell() {
    cellDepth_ = 0;
    std::string value = inlineString_
                            ? item_.text()
                            : typedValue(valueSeen_ ? std::string(valueLog_.range(valueRange_)) : std::string());
    putCell(row_, column_, std::move(value));
    return core::Done{};
  }

  const SharedStrings& sharedStrings_;
  RowCollector& collector_;
  size_t depth_ = 0;
  size_t rowDepth_ = 0;
  size_t rowLine_ = 0;  // the open row's number in the sheet (0: the one after the last)
  size_t cellDepth_ = 0;
  SheetRow row_;
  uint64_t column_ = 0;
  enum class CellType : uint8_t { Plain, Shared, Boolean };
  CellType type_ = CellType::Plain;
  bool inlineString_ = false;
  StringItem item_;
  TextLog valueLog_;
  bool valueSeen_ = false;
  size_t valueDepth_ = 0;
  size_t valueRange_ = 0;
};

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
  PartReader& parts = opened.value();
  XmlBudget budget{kMaxXmlElements};

  SharedStrings sharedStrings;
  {
    SharedStringsReader reader(sharedStrings);
    if (auto read = parts.parse("xl/sharedStrings.xml", reader, budget); !read) return read.error();
  }

  std::string sheetPath(kDefaultSheetPath);
  if (parts.has("xl/workbook.xml") && parts.has("xl/_rels/workbook.xml.rels")) {
    WorkbookReader workbook;
    if (auto read = parts.parse("xl/workbook.xml", workbook, budget, kMaxWorkbookPartBytes, kWorkbookTooLargeMessage);
        !read) {
      return read.error();
    }
    RelationshipsReader relationships;
    if (auto read = parts.parse("xl/_rels/workbook.xml.rels", relationships, budget, kMaxWorkbookPartBytes,
                                kWorkbookTooLargeMessage);
        !read) {
      return read.error();
    }
    sheetPath = firstSheetPath(workbook, relationships);
  }
  if (!parts.has(sheetPath)) sheetPath = kDefaultSheetPath;

  RowCollector collector(kMaxKeptTextBytes - sharedStrings.textBytes());
  SheetReader sheet(sharedStrings, collector);
  auto read = parts.parse(sheetPath, sheet, budget);
  if (!read) return read.error();
  if (!*read) return core::Error{std::string(kNoSheetMessage)};
  return std::move(collector).finish();
}

}  // namespace lumora::batch
