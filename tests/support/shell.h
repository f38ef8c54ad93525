// Test support: shell commands and Python scripts run as a user would, for
// checks by independent tools (Python's zipfile, unzip, producers of real files).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace lumora::testing {

struct ShellResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The whole content of a file, or the empty text when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A temporary path of this test process (the process id keeps test processes
// that run side by side apart).
inline std::string temporaryPath(const std::string& stem) {
  static int counter = 0;
  return ::testing::TempDir() + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Runs a shell command line with `input` on standard input.
inline ShellResult runShell(const std::string& commandLine, const std::string& input = "") {
  const std::string base = temporaryPath("lumora-shell");
  std::ofstream(base + ".in", std::ios::binary) << input;
  const std::string command = "(" + commandLine + ") <" + base + ".in >" + base + ".out 2>" + base + ".err";
  const int raw = std::system(command.c_str());
  ShellResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readBytes(base + ".out");
  result.err = readBytes(base + ".err");
  return result;
}

// Runs a Python script with the system's Python (Debian's modules such as
// openpyxl live there); `args` are appended as they stand.
inline ShellResult runPython(const std::string& script, const std::string& args = "") {
  const std::string path = temporaryPath("lumora-script") + ".py";
  std::ofstream(path, std::ios::binary) << script;
  return runShell("/usr/bin/python3 " + path + " " + args);
}

}  // namespace lumora::testing
