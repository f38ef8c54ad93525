// Test support: running the command-line program as a user would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace lumora::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line with `input` on standard input.
inline RunResult runShell(const std::string& commandLine, const std::string& input = "") {
  static int counter = 0;
  const std::string base = ::testing::TempDir() + "lumora-run-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  {
    std::ofstream in(base + ".in", std::ios::binary);
    in << input;
  }
  const std::string command = "(" + commandLine + ") <" + base + ".in >" + base + ".out 2>" + base + ".err";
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

// Runs `lumora-qr ARGS` through the shell with `input` on standard input.
inline RunResult runCli(const std::string& args, const std::string& input = "") {
  return runShell(std::string(LUMORA_CLI_PATH) + " " + args, input);
}

// Runs a Python script with the system's Python (Debian's modules such as
// openpyxl live there), arguments appended as they stand.
inline RunResult runPython(const std::string& script, const std::string& args = "") {
  static int counter = 0;
  const std::string path = ::testing::TempDir() + "lumora-script-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".py";
  {
    std::ofstream file(path, std::ios::binary);
    file << script;
  }
  return runShell("/usr/bin/python3 " + path + " " + args);
}

// The whole content of a file, or the empty text when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace lumora::testing
