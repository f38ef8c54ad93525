// Reading XLSX sheets: an accepted sheet of 100,000 rows, and the two hostile
// files the reader refuses while it inflates them (250 MB of empty elements
// in a file of 256 KB; a million filled rows). Peak memory of the refusals is
// measured on the command line (docs/performance.md).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/xlsx_reader.h"

namespace {

// A workbook of one sheet part: `head`, `unit` `count` times, `tail`, deflated.
std::string sheetWorkbook(const std::string& head, const std::string& unit, size_t count, const std::string& tail) {
  std::string xml = head;
  xml.reserve(head.size() + unit.size() * count + tail.size());
  for (size_t i = 0; i < count; ++i) xml += unit;
  xml += tail;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()) + ".xlsx")).string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_file_add(archive, "xl/worksheets/sheet1.xml", zip_source_buffer(archive, xml.data(), xml.size(), 0),
               ZIP_FL_ENC_UTF_8);
  zip_close(archive);
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

const std::string kLinkRow =
    "<row><c t=\"inlineStr\"><is><t>Muster GmbH</t></is></c><c t=\"inlineStr\"><is><t>4711</t></is></c>"
    "<c t=\"inlineStr\"><is><t>https://www.example.com/standort/4711</t></is></c></row>";
const std::string kHeaderRow =
    "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Firma</t></is></c><c t=\"inlineStr\"><is><t>Kennung</t>"
    "</is></c><c t=\"inlineStr\"><is><t>Ziel-Link</t></is></c></row>";

void readSheet(benchmark::State& state, const std::string& bytes, bool refused) {
  for (auto _ : state) {
    auto rows = lumora::batch::parseXlsx(bytes);
    if (rows.ok() == refused) state.SkipWithError(rows.ok() ? "read, not refused" : rows.message().c_str());
    benchmark::DoNotOptimize(rows);
  }
  state.counters["file KB"] = static_cast<double>(bytes.size()) / 1000;
}

void BM_XlsxRead100kRows(benchmark::State& state) {
  static const std::string bytes = sheetWorkbook(kHeaderRow, kLinkRow, 100'000, "</sheetData></worksheet>");
  readSheet(state, bytes, false);
}
BENCHMARK(BM_XlsxRead100kRows)->Unit(benchmark::kMillisecond);

void BM_XlsxRefuseElementBomb(benchmark::State& state) {
  static const std::string bytes =
      sheetWorkbook("<worksheet><sheetData>", "<a/>", (size_t{250} << 20) / 4, "</sheetData></worksheet>");
  readSheet(state, bytes, true);
}
BENCHMARK(BM_XlsxRefuseElementBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxRefuseMillionRows(benchmark::State& state) {
  static const std::string bytes = sheetWorkbook(kHeaderRow, kLinkRow, 1'000'000, "</sheetData></worksheet>");
  readSheet(state, bytes, true);
}
BENCHMARK(BM_XlsxRefuseMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
