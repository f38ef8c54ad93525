#include "app/interface/control_table.h"

namespace lumora::app {

void ControlTable::add(std::string control, ControlHandler handler) {
  handlers_[std::move(control)] = std::move(handler);
}

void ControlTable::addText(std::string control, std::string& target, std::function<void(ViewPatch&)> after) {
  add(std::move(control), [&target, after = std::move(after)](ViewPatch& view, const PageEvent& event) {
    target = event.value;
    if (after) after(view);
  });
}

const ControlHandler* ControlTable::find(std::string_view control) const {
  auto it = handlers_.find(control);
  return it == handlers_.end() ? nullptr : &it->second;
}

std::vector<std::string> ControlTable::controls() const {
  std::vector<std::string> ids;
  for (const auto& entry : handlers_) ids.push_back(entry.first);
  return ids;
}

}  // namespace lumora::app
