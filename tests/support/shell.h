// Test support: shell commands and Python scripts run as a user would, for
// checks by independent tools (Python's zipfile, unzip, producers of real files).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace lumora::testing {

struct ShellResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line with `input` on standard input.
inline ShellResult runShell(const std::string& commandLine, const std::string& input = "") {
  TempDir scratch;
  const std::string base = (scratch.path() / "run").string();
  writeBytes(base + ".in", input);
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
  TempDir scratch;
  const std::string path = (scratch.path() / "script.py").string();
  writeBytes(path, script);
  return runShell("/usr/bin/python3 " + path + " " + args);
}

}  // namespace lumora::testing
