// Fuzz target: the command service as a page calls it — the browser front end
// and the desktop window's bridge hand every request to callFromPage, with
// arguments parsed from the page's JSON. A session lives for one input, with
// its own state file, so inputs replay alike.
//
// Input: lines "NAME ARGUMENTS", one command each (ARGUMENTS is JSON, empty
// for {}), for example "ui_start" then "ui_event {"control":"generateBtn"}";
// PNGs above 1024 px are skipped, print PNGs too (see kMaxRasterSide).
// Beyond the sanitizers it checks that every answer is one line of JSON, that
// every drawing handed to a page is a clean SVG, and that no other element
// update of the window is markup.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "app/commands/command_service.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "fuzz/svg_checks.h"
#include "json/json_text.h"

namespace {

using namespace lumora;
using fuzzing::require;

// Enough for every workflow of the page; more lines only repeat them.
constexpr size_t kMaxCommands = 64;
constexpr size_t kMaxReadBack = 16 * 1024;
// Larger PNGs only cost time: under the sanitizers one of 4096 px of a
// version-40 code takes over a minute, and every size up to this is drawn
// by the same code.
constexpr double kMaxRasterSide = 1024;

double numberOr(const Json& args, std::string_view key, double fallback) {
  const Json* value = findMember(args, key);
  return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

// A print PNG is sizeMm / 25.4 × dpi pixels wide (300 dpi unless given), up
// to 12,000; otherwise the side is `size`.
bool rastersLarge(std::string_view name, const Json& args) {
  if (name != "render_png" && name != "validate") return false;
  if (numberOr(args, "size", 0) > kMaxRasterSide) return true;
  if (name != "render_png") return false;
  const double sizeMm = numberOr(args, "sizeMm", 0);
  const double dpi = numberOr(args, "dpi", 0);
  if (sizeMm == 0 && dpi == 0) return false;
  return (sizeMm == 0 ? 0 : sizeMm / 25.4 * (dpi == 0 ? 300 : dpi)) > kMaxRasterSide;
}

std::filesystem::path dataFolder() { return fuzzing::scratchFolder() / "data"; }
std::filesystem::path tempFolder() { return fuzzing::scratchFolder() / "tmp"; }

// Every SVG text a command hands back, at any depth of its result.
void checkDrawings(const Json& value, int depth = 0) {
  if (depth > 8) return;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.starts_with("<svg")) fuzzing::checkSvg(text);
  } else if (value.is_structured()) {
    for (const Json& element : value) checkDrawings(element, depth + 1);
  }
}

// Markup reaches the page only as the drawing and the configured hero title:
// every other element update is text the page inserts as text.
void checkMarkup(const Json& patch) {
  const Json* elements = findMember(patch, "elements");
  if (elements == nullptr || !elements->is_object()) return;
  for (const auto& [id, update] : elements->items()) {
    require(id == "heroTitle" || findMember(update, "html") == nullptr, "only the hero title is set as markup", id);
  }
}

void run(std::string_view input) {
  app::CommandService service;
  size_t count = 0;
  for (std::string_view line : fuzzing::splitLines(input)) {
    if (++count > kMaxCommands) break;
    const size_t space = line.find(' ');
    const std::string name(line.substr(0, space));
    const std::string_view body = space == std::string_view::npos ? "" : line.substr(space + 1);
    Json args = Json::object();
    if (!body.empty()) {
      auto parsed = parseJson(body);
      if (!parsed) continue;
      args = std::move(parsed).value();
    }
    if (rastersLarge(name, args)) continue;
    const app::CommandResult result = service.callFromPage(name, args);
    const std::string answer = app::answerLine(result);
    require(answer.find('\n') == std::string::npos && core::isValidUtf8(answer), "an answer is one line of UTF-8",
            answer.substr(0, 2000));
    // Long answers are drawings; reading them again would take most of the run's time,
    // and the JSON writer's texts are checked by the presets target.
    if (answer.size() <= kMaxReadBack) {
      auto reread = parseJson(answer);
      require(reread.ok() && reread->is_object(), "an answer is a JSON record", answer);
    }
    if (result) {
      checkDrawings(result.value());
      if (name == "ui_start" || name == "ui_event") checkMarkup(result.value());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The state file and every temporary file of the session stay in the scratch folder.
  std::filesystem::create_directories(dataFolder());
  std::filesystem::create_directories(tempFolder());
  ::setenv("XDG_DATA_HOME", dataFolder().c_str(), 1);
  ::setenv("TMPDIR", tempFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(fuzzing::asText(data, size));
  fuzzing::emptyFolder(dataFolder());
  fuzzing::emptyFolder(tempFolder());
  return 0;
}

// Half of the mutations are libFuzzer's own; the other half replace one value
// in the arguments of one command, or repeat a command elsewhere.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<std::string> lines;
  for (std::string_view line : fuzzing::splitLines(fuzzing::asText(data, size))) lines.emplace_back(line);
  const size_t chosen = random() % lines.size();
  if (random() % 4 == 0) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(random() % (lines.size() + 1)), lines[chosen]);
  } else {
    const size_t space = lines[chosen].find(' ');
    if (space == std::string::npos) return LLVMFuzzerMutate(data, size, maxSize);
    auto args = parseJson(std::string_view(lines[chosen]).substr(space + 1));
    if (!args) return LLVMFuzzerMutate(data, size, maxSize);
    fuzzing::replaceOneValue(args.value(), random);
    lines[chosen] = lines[chosen].substr(0, space + 1) + toCompactJson(*args);
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  const size_t stored = fuzzing::storeMutation(text, data, maxSize);
  return stored != 0 ? stored : LLVMFuzzerMutate(data, size, maxSize);
}
