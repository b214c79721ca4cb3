#include "nimbrel_geonames/text.hpp"

#include <cmath>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_geonames {

std::string fold_case(std::string_view text) { return nimbrel_core::utils::to_lower(text); }

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
    return out;
}

std::optional<double> parse_double(std::string_view text) {
    // A request's "nan" or "inf" is a mistyped parameter, not a point.
    auto value = nimbrel_core::utils::parse_float(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    // Signs are written by people, never by the atlas or a client; a "+" is
    // as good as none.
    return nimbrel_core::utils::parse_integer<std::int64_t>(text);
}

} // namespace nimbrel_geonames
