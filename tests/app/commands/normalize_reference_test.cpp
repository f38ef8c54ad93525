// normalize_preset against a second implementation written separately in
// Python (normalize_reference.py) on thousands of random raw records.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/commands/command_service.h"

namespace lumora::app {
namespace {

std::string runReference(int seed, int count) {
  const std::string command = "python3 " LUMORA_SOURCE_DIR "/tests/app/commands/normalize_reference.py --seed " +
                              std::to_string(seed) + " --count " + std::to_string(count);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "";
  std::string out;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

TEST(NormalizePresetCommand, AgreesWithAnIndependentImplementation) {
  const std::string lines = runReference(20240506, 4000);
  CommandService service;
  int compared = 0;
  int disagreements = 0;
  for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    const Json line = Json::parse(lines.substr(start, end - start));
    const Json answer = Json::parse(answerLine(service.call("normalize_preset", line["args"])));
    ++compared;
    if (answer != line["expect"] && ++disagreements <= 5) {
      ADD_FAILURE() << "args " << line["args"].dump().substr(0, 600) << "\n  ours   " << answer.dump().substr(0, 600)
                    << "\n  theirs " << line["expect"].dump().substr(0, 600);
    }
  }
  EXPECT_EQ(compared, 4000);
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace lumora::app
