// The option texts of a closed set: one table per enum serves both directions,
// so a value and its text can never drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace lumora::core {

template <class Enum, std::size_t N>
class EnumTexts {
 public:
  using Entry = std::pair<Enum, std::string_view>;

  constexpr explicit EnumTexts(std::array<Entry, N> entries) : entries_(entries) {}

  // The text of a value; every value of the enum stands in the table.
  constexpr std::string_view text(Enum value) const {
    for (const Entry& entry : entries_) {
      if (entry.first == value) return entry.second;
    }
    return {};
  }

  // The value whose text is exactly `text`, or nothing.
  constexpr std::optional<Enum> find(std::string_view text) const {
    for (const Entry& entry : entries_) {
      if (entry.second == text) return entry.first;
    }
    return std::nullopt;
  }

  // The entries in the order of the table (the order choice lists show).
  constexpr const std::array<Entry, N>& entries() const { return entries_; }

 private:
  std::array<Entry, N> entries_;
};

}  // namespace lumora::core
