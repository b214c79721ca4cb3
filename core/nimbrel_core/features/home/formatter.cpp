/*
 * Reduces an engine listing to a short text: the chart's date and time, if found, then the first
 * Sun line, with its sign name expanded before the pattern is tried.
 */
#include "nimbrel_core/features/home/formatter.hpp"

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::home {

namespace {

const RE2& sun_position() {
    // For "Sun : 12 Cancer 34" the groups are 12, Cancer and 34; the caller puts the sign first,
    // giving "Sun at Cancer 12° 34'".
    static const RE2 re(R"(Sun\s*:\s*(\d+)\s*([A-Z][a-z]+)\s*(\d+))");
    return re;
}

} // namespace

std::string format_home_view(std::string_view output) {
    namespace fmtr = astrolog::formatter;
    std::string out;
    if (auto when = fmtr::extract_and_format_datetime(output))
        out += *when + "\n\n";
    for (auto line : utils::split_lines(output)) {
        std::string_view t = utils::trim(line);
        // The colon is part of the test, so a line starting with "Sunday" is passed over.
        if (!t.starts_with("Sun :") && !t.starts_with("Sun:"))
            continue;
        std::string expanded = fmtr::expand_sign_names(line);
        if (auto m = utils::find_first(sun_position(), expanded))
            out += "Sun at " + std::string((*m)[2]) + " " + std::string((*m)[1]) + "\u00B0 " + std::string((*m)[3]) + "'";
        else
            out += std::string(utils::trim(expanded));
        out += "\n";
        break;
    }
    return std::string(utils::trim(out));
}

} // namespace nimbrel_core::features::home
