// Templates with large logos: normalising one, writing the state document of
// ten (our writer beside nlohmann's own dump), storing it in the state file,
// and importing a file near the 3,000,000-byte limit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "presets/exchange_file.h"
#include "presets/preset_library.h"
#include "presets/state_store.h"

namespace {

using namespace lumora;
using namespace lumora::presets;

// A logo as large as the logo intake lets one be (650,000 characters).
Json rawTemplate(int index) {
  return {{"id", "custom-vorlage-" + std::to_string(index)},
          {"name", "Vorlage Nummer " + std::to_string(index) + " – Süd"},
          {"foreground", "#0f172a"},
          {"logo", "data:image/png;base64," + std::string(650'000 - 22, 'A')},
          {"logoSize", 0.22},
          {"filenameScheme", "company-branch-city"}};
}

Json tenTemplates() {
  Json list = Json::array();
  for (int i = 0; i < 10; ++i) list.push_back(rawTemplate(i));
  return Json{{"customPresets", list}, {"visiblePresets", Json::array({"lumora"})}};
}

void BM_NormalizePreset(benchmark::State& state) {
  const Json raw = rawTemplate(1);
  for (auto _ : state) benchmark::DoNotOptimize(normalizePreset(&raw));
}

void BM_StateDocument(benchmark::State& state) {
  PresetLibrary library(appConfig());
  const Json document = tenTemplates();
  library.adopt(&document);
  for (auto _ : state) benchmark::DoNotOptimize(library.stateDocument());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * library.stateDocument().size()));
}

void BM_StateDocumentNlohmannDump(benchmark::State& state) {
  PresetLibrary library(appConfig());
  const Json document = tenTemplates();
  library.adopt(&document);
  const Json parsed = Json::parse(library.stateDocument());
  for (auto _ : state) benchmark::DoNotOptimize(parsed.dump(-1, ' ', false, Json::error_handler_t::replace));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * library.stateDocument().size()));
}

void BM_StateSave(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return;
  PresetLibrary library(appConfig());
  const Json document = tenTemplates();
  library.adopt(&document);
  const std::string text = library.stateDocument();
  StateStore store{std::filesystem::path(folder)};
  for (auto _ : state) benchmark::DoNotOptimize(store.save(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(folder);
}

// One change of a library kept in the state file (show or hide a template),
// with the lock and the read of the file under it; with range 1 another
// program stores a document before each change, which is then taken over
// first.
void BM_StateChange(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return;
  StateStore store{std::filesystem::path(folder)};
  PresetLibrary library(appConfig(), store);
  const Json document = tenTemplates();
  (void)store.save(toCompactJson(document));
  library.refresh();
  PresetLibrary other(appConfig(), store);
  other.refresh();
  bool visible = false;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      (void)other.setPresetVisibility("clean", visible);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(library.setPresetVisibility("lumora", visible));
    visible = !visible;
  }
  std::filesystem::remove_all(folder);
}

void BM_ImportNearTheLimit(benchmark::State& state) {
  Json list = Json::array();
  for (int i = 0; i < 4; ++i) list.push_back(rawTemplate(i));
  const std::string file = toPrettyJson(Json{{"presets", list}});
  for (auto _ : state) {
    PresetLibrary library(appConfig());
    auto report = importPresetsFile(library, file, [](const Preset&) -> core::Result<bool> { return true; });
    benchmark::DoNotOptimize(report);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

}  // namespace

BENCHMARK(BM_NormalizePreset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateDocumentNlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportNearTheLimit)->Unit(benchmark::kMillisecond);
