// What the page should change after a command: element updates by id, plus a
// few structured parts (fields, lists, table, drawing) and follow-up requests.
// The page applies it without deciding anything itself.
#pragma once

#include <string>
#include <string_view>

#include "json/json_text.h"

namespace lumora::app {

class ViewPatch {
 public:
  // The update record of one element: text, value, checked, disabled, hidden,
  // className, options, html, title, width, clear, remove.
  Json& element(std::string_view id);
  void setText(std::string_view id, std::string_view text) { element(id)["text"] = std::string(text); }
  void setValue(std::string_view id, std::string_view value) { element(id)["value"] = std::string(value); }
  void setHidden(std::string_view id, bool hidden) { element(id)["hidden"] = hidden; }
  void setDisabled(std::string_view id, bool disabled) { element(id)["disabled"] = disabled; }
  // Empties a file chooser.
  void clearFile(std::string_view id) { element(id)["clear"] = true; }

  // A top-level part: "stage", "fields", "summary", "visibilityList", "chips",
  // "table", "logoPreview", "tab", "scrollTo", "alert", "confirm", "save",
  // "upload", "next", "poll", "title", "rootStyle".
  Json& operator[](std::string_view key) { return patch_[std::string(key)]; }
  void alert(std::string_view message) { patch_["alert"] = std::string(message); }

  Json take() { return std::move(patch_); }

 private:
  Json patch_ = Json::object();
};

}  // namespace lumora::app
