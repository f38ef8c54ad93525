// Test support: running the command-line program as a user would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace lumora::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `lumora-qr ARGS` through the shell with `input` on standard input.
inline RunResult runCli(const std::string& args, const std::string& input = "") {
  static int counter = 0;
  // The process id keeps test processes that run side by side apart.
  const std::string base =
      ::testing::TempDir() + "lumora-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  {
    std::ofstream in(base + ".in", std::ios::binary);
    in << input;
  }
  // Without a data folder of its own, the program keeps its state file under
  // the test's temporary folder, never in the user's home.
  const std::string dataHome =
      std::getenv("XDG_DATA_HOME") != nullptr ? "" : "XDG_DATA_HOME=" + ::testing::TempDir() + "lumora-data ";
  const std::string command =
      dataHome + LUMORA_CLI_PATH + " " + args + " <" + base + ".in >" + base + ".out 2>" + base + ".err";
  int raw = std::system(command.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto slurp = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  result.out = slurp(base + ".out");
  result.err = slurp(base + ".err");
  return result;
}

// What a run of the program cost: its exit status, standard error, and the
// most memory it held (peak resident set, in KiB).
struct MeasuredRun {
  int status = -1;
  std::string err;
  long peakKiB = 0;
};

// Runs `lumora-qr ARGS` (through the shell, standard output dropped) under
// GNU time, which starts it from its own small process, so the peak is the
// program's alone and not inherited from the test process.
inline MeasuredRun runCliMeasured(const std::string& args) {
  static int counter = 0;
  const std::string base =
      ::testing::TempDir() + "lumora-measured-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  const std::string command = "/usr/bin/time -f %M -o " + base + ".peak " + LUMORA_CLI_PATH + " " + args +
                              " </dev/null >/dev/null 2>" + base + ".err";
  const int raw = std::system(command.c_str());
  const auto slurp = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  MeasuredRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = slurp(base + ".err");
  // GNU time notes a failing status on its first line; the figure comes last.
  const std::string peak = slurp(base + ".peak");
  const size_t line = peak.find_last_of('\n', peak.size() >= 2 ? peak.size() - 2 : 0);
  run.peakKiB = std::atol(peak.c_str() + (line == std::string::npos ? 0 : line + 1));
  return run;
}

}  // namespace lumora::testing
