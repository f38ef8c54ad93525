// Texts a batch derives from a row: slugs of its values and the tracking
// content with the row's slugs in place of the placeholders.
#pragma once

#include <string>
#include <string_view>

#include "batch/row_analysis.h"

namespace lumora::batch {

inline constexpr std::string_view kDefaultContentTemplate = "{firma}_{standort}_{ort}";

// A value as one token: trimmed, runs of white space and then runs of
// characters other than letters, numbers, ".", "_" and "-" each become one
// "_", and underscores at both ends are removed ("Filiale Nord / Süd" gives
// "Filiale_Nord___Süd").
std::string slugValue(std::string_view text);

// The template with every placeholder {firma}, {projekt}, {kennung},
// {nummer}, {standort}, {bereich}, {filiale} and {ort} (letter case ignored)
// replaced by the slug of the row's matching value; other text stays.
std::string contentTemplate(std::string_view pattern, const BatchRow& row);

}  // namespace lumora::batch
