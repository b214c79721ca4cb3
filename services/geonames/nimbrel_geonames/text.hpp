#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel_geonames {

// Lower-cases UTF-8 text for matching place names. Malformed bytes pass
// through unchanged, so folding never drops a byte of a name.
std::string fold_case(std::string_view text);

std::string upper_ascii(std::string_view text);

// Whole-string number parsing: "12abc", " 12" and "" are rejected rather
// than read as 12 or 0, so a mistyped parameter is reported, not guessed.
std::optional<double> parse_double(std::string_view text);
std::optional<std::int64_t> parse_int(std::string_view text);

} // namespace nimbrel_geonames
