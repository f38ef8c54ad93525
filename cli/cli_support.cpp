#include "cli/cli_support.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/session.h"
#include "cli/terminal_text.h"

namespace lumora::cli {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("Die Datei „" + path + "“ konnte nicht gelesen werden: " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string readInput(const std::string& path) {
  if (path != "-") return readFile(path);
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void writeOutput(const std::string& path, std::string_view bytes) {
  if (path.empty() || path == "-") {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out || !out.flush()) {
    throw Failure("Die Datei „" + path + "“ konnte nicht geschrieben werden: " + std::strerror(errno));
  }
}

presets::PresetLibrary& presetLibrary() {
  static app::Session session;
  static presets::PresetLibrary& library = []() -> presets::PresetLibrary& {
    for (const std::string& warning : session.startupWarnings())
      std::cerr << "lumora-qr: " << forTerminal(warning) << '\n';
    return session.presets();
  }();
  return library;
}

}  // namespace lumora::cli
