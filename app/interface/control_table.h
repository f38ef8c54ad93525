// The controls a tab handles: each control id with its handler, in one table
// that both routes an event and answers whether the tab handles a control.
// The page declares the same ids in the document, with the event that counts.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/interface/page_events.h"
#include "app/interface/view_patch.h"

namespace lumora::app {

using ControlHandler = std::function<void(ViewPatch& view, const PageEvent& event)>;

// A handler of one tab, called with the tab, the view and the event.
template <class Tab>
using TabHandler = void (*)(Tab& tab, ViewPatch& view, const PageEvent& event);

template <class Tab>
struct ControlEntry {
  std::string_view control;
  TabHandler<Tab> handler;
};

// One entry of a tab's control table: on this control, this handler.
template <class Tab>
ControlEntry<Tab> on(std::string_view control, TabHandler<Tab> handler) {
  return {control, handler};
}

class ControlTable {
 public:
  void add(std::string control, ControlHandler handler);

  // Adds a tab's handlers, one entry per control (see `on`).
  template <class Tab>
  void add(Tab& tab, std::initializer_list<ControlEntry<Tab>> entries) {
    for (const ControlEntry<Tab>& entry : entries) {
      add(std::string(entry.control),
          [&tab, handler = entry.handler](ViewPatch& view, const PageEvent& event) { handler(tab, view, event); });
    }
  }

  // A control whose value is only kept: each input writes it into `target`,
  // then `after` (when given) runs. `target` must outlive the table.
  void addText(std::string control, std::string& target, std::function<void(ViewPatch&)> after = {});

  // The handler of a control, or null when this table does not handle it.
  const ControlHandler* find(std::string_view control) const;
  // Every control id the table holds, in id order.
  std::vector<std::string> controls() const;

 private:
  std::map<std::string, ControlHandler, std::less<>> handlers_;
};

}  // namespace lumora::app
