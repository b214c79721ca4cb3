/*
 * Turns chart settings into one-line diagnostic text. Enum names and orb keys are taken from the
 * JSON codecs, so the log text uses the same spellings as the JSON tables and follows them when
 * they change.
 */
#include "nimbrel_core/models/chart_data.hpp"

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::models {

namespace {

// An orb as a decimal with at least one fractional digit (8 prints as 8.0).
std::string orb_text(double value) {
    std::string text = utils::display_f64(value);
    // A point or an exponent marks text that already reads as a decimal, and the other letters
    // catch "inf" and "nan", so 6.5 and nan stay as they are.
    if (text.find_first_of(".aefin") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string_view to_string(HouseSystem h) { return json::Codec<HouseSystem>::name_of(h); }
std::string_view to_string(ZodiacSystem z) { return json::Codec<ZodiacSystem>::name_of(z); }

std::string debug_string(const AspectOrbs& o) {
    std::string out = "AspectOrbs { ";
    bool first = true;
    // Walks the codec's field table, so an orb added there appears here without further work, in
    // table order.
    json::detail::for_each_field(json::Codec<AspectOrbs>::fields, [&](auto, const auto& f) {
        if (!first)
            out += ", ";
        first = false;
        out += std::string(f.key) + ": " + orb_text(o.*f.member);
    });
    return out + " }";
}

std::string debug_string(const ChartOptions& c) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return "ChartOptions { house_system: " + std::string(to_string(c.house_system)) +
           ", zodiac_system: " + std::string(to_string(c.zodiac_system)) +
           ", aspect_orbs: " + debug_string(c.aspect_orbs) + ", include_aspects: " + flag(c.include_aspects) +
           ", include_midpoints: " + flag(c.include_midpoints) +
           ", include_minor_objects: " + flag(c.include_minor_objects) + " }";
}

} // namespace nimbrel_core::models
