#include "host/window_state.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace lumora::host {
namespace {

constexpr const char* kGroup = "Fenster";
constexpr int kMaxSide = 16384;

int integerKey(GKeyFile* keys, const char* name, bool& ok) {
  GError* error = nullptr;
  const int value = g_key_file_get_integer(keys, kGroup, name, &error);
  if (error != nullptr) {
    ok = false;
    g_error_free(error);
  }
  return value;
}

}  // namespace

std::string windowStateFile() { return std::string(g_get_user_config_dir()) + "/app.lumora.qr/window.ini"; }

WindowState loadWindowState(const std::string& file) {
  WindowState state;
  GKeyFile* keys = g_key_file_new();
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    bool sizeOk = true;
    const int width = integerKey(keys, "width", sizeOk);
    const int height = integerKey(keys, "height", sizeOk);
    if (sizeOk && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
      state.width = width;
      state.height = height;
    }
    bool positionOk = true;
    const int x = integerKey(keys, "x", positionOk);
    const int y = integerKey(keys, "y", positionOk);
    if (positionOk && x > -kMaxSide && y > -kMaxSide && x < kMaxSide && y < kMaxSide) state.position = {x, y};
    state.maximized = g_key_file_get_boolean(keys, kGroup, "maximized", nullptr) != FALSE;
    if (gchar* folder = g_key_file_get_string(keys, kGroup, "saveFolder", nullptr)) {
      state.saveFolder = folder;
      g_free(folder);
    }
  }
  g_key_file_free(keys);
  return state;
}

void saveWindowState(const std::string& file, const WindowState& state) {
  GKeyFile* keys = g_key_file_new();
  if (state.width > 0 && state.height > 0) {
    g_key_file_set_integer(keys, kGroup, "width", state.width);
    g_key_file_set_integer(keys, kGroup, "height", state.height);
  }
  if (state.position) {
    g_key_file_set_integer(keys, kGroup, "x", state.position->x);
    g_key_file_set_integer(keys, kGroup, "y", state.position->y);
  }
  g_key_file_set_boolean(keys, kGroup, "maximized", state.maximized ? TRUE : FALSE);
  if (!state.saveFolder.empty()) g_key_file_set_string(keys, kGroup, "saveFolder", state.saveFolder.c_str());
  gchar* folder = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  gsize length = 0;
  gchar* text = g_key_file_to_data(keys, &length, nullptr);
  // g_file_set_contents writes a temporary file and renames it over the old one.
  g_file_set_contents(file.c_str(), text, static_cast<gssize>(length), nullptr);
  g_free(text);
  g_key_file_free(keys);
}

}  // namespace lumora::host
