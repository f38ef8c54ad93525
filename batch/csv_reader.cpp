#include "batch/csv_reader.h"

#include <array>

#include "core/text.h"

namespace lumora::batch {
namespace {

// The code points of the bytes 0x80 to 0x9F in windows-1252 as the WHATWG
// Encoding Standard defines it; its five undefined bytes map to the C1
// control of the same value. Every other byte is its Latin-1 code point.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decodeWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    core::appendUtf8(out, b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : char32_t{b});
  }
  return out;
}

}  // namespace

std::string decodeCsvBytes(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF") || core::isValidUtf8(bytes)) return core::decodeUtf8(bytes);
  return decodeWindows1252(bytes);
}

char chooseDelimiter(std::string_view text) {
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  char best = ',';
  size_t bestCount = 0;
  for (char candidate : {',', ';', '\t'}) {
    const auto count = static_cast<size_t>(std::count(firstLine.begin(), firstLine.end(), candidate));
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

core::Status scanCsv(std::string_view text, const std::function<core::Status(const SheetRow&)>& onRow) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const char delimiter = chooseDelimiter(text);
  bool insideQuotes = false;
  std::string field;
  SheetRow row;
  // Delimiter, quote and line breaks are ASCII, which never occurs inside a
  // UTF-8 sequence, so the scanner can walk bytes.
  const auto endField = [&]() -> core::Status {
    if (row.size() >= kMaxColumns) return core::Error{std::string(kTooManyColumnsMessage)};
    row.push_back({row.size(), std::move(field)});
    field.clear();
    return core::Done{};
  };
  const auto dropCarriageReturn = [&] {
    if (!field.empty() && field.back() == '\r') field.pop_back();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (insideQuotes) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        insideQuotes = false;
      }
    } else if (c == '"') {
      insideQuotes = true;
    } else if (c == delimiter) {
      if (auto status = endField(); !status) return status;
    } else if (c == '\n') {
      dropCarriageReturn();
      if (auto status = endField(); !status) return status;
      if (auto status = onRow(row); !status) return status;
      row.clear();
    } else {
      field += c;
    }
  }
  dropCarriageReturn();
  if (auto status = endField(); !status) return status;
  const bool hasText = std::any_of(row.begin(), row.end(), [](const SheetCell& cell) { return !cell.text.empty(); });
  return hasText ? onRow(row) : core::Status(core::Done{});
}

core::Result<std::vector<SpreadsheetRow>> parseCsv(std::string_view text) {
  RowCollector collector;
  if (auto status = scanCsv(text, [&](const SheetRow& row) { return collector.add(row); }); !status) {
    return status.error();
  }
  return std::move(collector).finish();
}

}  // namespace lumora::batch
