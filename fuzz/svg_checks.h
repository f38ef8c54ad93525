// The check on every SVG text a target makes: well-formed XML holding only the
// elements and attributes the renderer writes, so that no design text (colour,
// logo) can add markup to the document a page shows.
#pragma once

#include <algorithm>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz/fuzz_support.h"

namespace lumora::fuzzing {

inline void checkSvg(const std::string& svg) {
  static constexpr std::string_view kElements[] = {"svg", "rect", "circle", "path", "image"};
  static constexpr std::string_view kAttributes[] = {"xmlns",      "width", "height", "viewBox", "role",
                                                     "aria-label", "fill",  "x",      "y",       "cx",
                                                     "cy",         "r",     "d",      "href",    "preserveAspectRatio"};
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(svg.data(), svg.size());
  require(static_cast<bool>(parsed), "the SVG text is well-formed XML", svg.substr(0, 2000));
  require(std::string_view(document.first_child().name()) == "svg" && !document.first_child().next_sibling(),
          "the SVG text is one svg element", svg.substr(0, 2000));
  struct Walker : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
      require(node.type() == pugi::node_element, "the SVG text holds elements only", node.value());
      const std::string_view name = node.name();
      require(std::find(std::begin(kElements), std::end(kElements), name) != std::end(kElements),
              "the SVG text holds only the renderer's elements", name);
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view key = attribute.name();
        require(std::find(std::begin(kAttributes), std::end(kAttributes), key) != std::end(kAttributes),
                "the SVG text holds only the renderer's attributes", key);
        if (key == "href") {
          // Schemes are case-insensitive: "DATA:" is a data: URL as well.
          require(core::startsWithIgnoringAsciiCase(attribute.value(), "data:"), "a logo is a data: URL");
        }
      }
      return true;
    }
  } walker;
  document.traverse(walker);
}

}  // namespace lumora::fuzzing
