/*
 * Recognises the engine's zone texts and turns them into IANA identifiers. A text is trimmed and
 * looked up as it stands; when that fails, patterns split it into hours and direction, from which
 * a whole-hour key is built for a second lookup. Both lookups share one map, filled from the
 * constant table on first use. The recogniser has its own patterns and does not consult that map,
 * so a recognised text may still have no conversion.
 */
#include "nimbrel_core/features/settings/services/migration_service.hpp"

#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::settings::services::migration_service {

namespace {

// In the order the entries were first written down; kept so that the table
// reads like the engine's zone list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> legacy_table{{
    {"0", "UTC"},
    {"0W", "UTC"},
    {"0E", "UTC"},
    {"1W", "Atlantic/Azores"},
    {"2W", "America/Noronha"},
    {"3W", "America/Sao_Paulo"},
    {"4W", "America/Halifax"},
    {"5W", "America/New_York"},
    {"6W", "America/Chicago"},
    {"7W", "America/Denver"},
    {"8W", "America/Los_Angeles"},
    {"9W", "America/Anchorage"},
    {"10W", "Pacific/Honolulu"},
    {"11W", "Pacific/Midway"},
    {"12W", "Pacific/Kwajalein"},
    {"1E", "Europe/London"},
    {"2E", "Europe/Berlin"},
    {"3E", "Europe/Moscow"},
    {"4E", "Asia/Dubai"},
    {"5E", "Asia/Karachi"},
    {"6E", "Asia/Dhaka"},
    {"7E", "Asia/Bangkok"},
    {"8E", "Asia/Shanghai"},
    {"9E", "Asia/Tokyo"},
    {"10E", "Australia/Sydney"},
    {"11E", "Pacific/Noumea"},
    {"12E", "Pacific/Auckland"},
    {"3.5E", "Asia/Tehran"},
    {"4.5E", "Asia/Kabul"},
    {"5.5E", "Asia/Kolkata"},
    {"6.5E", "Asia/Rangoon"},
    {"9.5E", "Australia/Adelaide"},
    {"DT Zone 5W", "America/New_York"},
    {"ST Zone 5W", "America/New_York"},
    {"DT Zone 6W", "America/Chicago"},
    {"ST Zone 6W", "America/Chicago"},
    {"DT Zone 7W", "America/Denver"},
    {"ST Zone 7W", "America/Denver"},
    {"DT Zone 8W", "America/Los_Angeles"},
    {"ST Zone 8W", "America/Los_Angeles"},
    {"DT Zone 0", "UTC"},
    {"ST Zone 0", "UTC"},
    {"DT Zone 1E", "Europe/London"},
    {"ST Zone 1E", "Europe/London"},
    {"DT Zone 2E", "Europe/Berlin"},
    {"ST Zone 2E", "Europe/Berlin"},
}};

const std::unordered_map<std::string, std::string>& mapping() {
    // Built on the first call and kept until the program ends. The initialisation of a
    // function-local static is thread-safe, and the map is const afterwards, so iterators into it
    // stay valid.
    static const auto table = create_timezone_mapping();
    return table;
}

// The table key "{whole hours}{direction}" for an hours text of the form
// digits[.digits]. The hours are read in single precision and truncated
// toward zero, as older conversions did ("5.99" is "5", but a value that
// single precision rounds up, such as "4.99999999", is "5").
std::optional<std::string> truncated_key(std::string_view hours, std::string_view direction) {
    float value = 0;
    auto r = std::from_chars(hours.data(), hours.data() + hours.size(), value);
    // The whole text has to be consumed, so trailing characters or an out-of-range number give no
    // key. "5.75" with "E" becomes "5E", and "0.5" with "W" becomes "0W".
    if (r.ec != std::errc() || r.ptr != hours.data() + hours.size())
        return std::nullopt;
    // No key of the table has more than two digits; anything this large
    // cannot be one and must not reach the integer conversion.
    if (!(value < 1000.0F))
        return std::nullopt;
    return fmt::format("{}{}", static_cast<int>(value), direction);
}

// A missing key passes through as no result, so callers can nest truncated_key directly inside.
std::optional<std::string> lookup(const std::optional<std::string>& key) {
    if (!key)
        return std::nullopt;
    auto it = mapping().find(*key);
    if (it == mapping().end())
        return std::nullopt;
    return it->second;
}

} // namespace

bool is_legacy_timezone_format(std::string_view timezone) {
    static const RE2 zone_text(R"(^(?:DT|ST)\s+Zone\s+\d+(?:\.\d+)?[WE]?$)");
    static const RE2 hours_direction(R"(^\d+(?:\.\d+)?[WE]$)");
    static const RE2 signed_hours(R"(^[+-]?\d+(?:\.\d+)?$)");
    static const RE2 zero(R"(^0$)");

    const std::string_view t = utils::trim(timezone);
    if (t.empty())
        return false;
    if (t.find('/') != std::string_view::npos)
        return false;
    if (t == "UTC" || t == "GMT")
        return false;
    // A match tells of the form, not of a table entry: "13W" is accepted here, while
    // convert_legacy_timezone gives nothing for it.
    for (const RE2* re : {&zone_text, &hours_direction, &signed_hours, &zero})
        if (utils::find_first(*re, t))
            return true;
    return false;
}

std::optional<std::string> convert_legacy_timezone(std::string_view legacy) {
    // Not anchored: the zone text may sit inside a longer atlas line.
    static const RE2 zone_text(R"((?:DT|ST)\s+Zone\s+(\d+(?:\.\d+)?)([WE]))");
    static const RE2 hours_direction(R"(^(\d+(?:\.\d+)?)([WE])$)");
    static const RE2 signed_hours(R"(^([+-]?)(\d+(?:\.\d+)?)$)");

    const std::string_view t = utils::trim(legacy);
    if (t.empty())
        return std::nullopt;
    if (t == "0")
        return "UTC";
    // Compared in upper case, unlike the table keys, so "utc" and "Gmt" both give "UTC".
    if (const std::string upper = utils::to_upper(t); upper == "UTC" || upper == "GMT")
        return "UTC";
    // This has to come before the patterns, which drop the fraction: "9.5E" gives
    // "Australia/Adelaide" here but would be cut to "9E", "Asia/Tokyo", below.
    if (auto it = mapping().find(std::string(t)); it != mapping().end())
        return it->second;

    // A match whose key is not in the table falls through to the next pattern. "ST Zone 9W" is no
    // exact key, so it is cut to "9W" and gives "America/Anchorage".
    if (auto m = utils::find_first(zone_text, t))
        if (auto found = lookup(truncated_key((*m)[1], (*m)[2])))
            return found;
    if (auto m = utils::find_first(hours_direction, t))
        if (auto found = lookup(truncated_key((*m)[1], (*m)[2])))
            return found;
    // The sign picks the direction: "-5" becomes "5W", "America/New_York", while "+5" and "5"
    // become "5E", "Asia/Karachi". "-0.5" becomes "0W", which the table holds as "UTC".
    if (auto m = utils::find_first(signed_hours, t))
        if (auto found = lookup(truncated_key((*m)[2], (*m)[1] == "-" ? "W" : "E")))
            return found;
    return std::nullopt;
}

std::unordered_map<std::string, std::string> create_timezone_mapping() {
    std::unordered_map<std::string, std::string> table;
    table.reserve(legacy_table.size());
    // If a key were entered twice, emplace would keep the first entry and ignore the later one.
    for (const auto& [key, zone] : legacy_table)
        table.emplace(key, zone);
    return table;
}

std::string get_conversion_description(std::string_view from, std::string_view to) {
    return fmt::format("Converted legacy timezone '{}' to IANA timezone '{}'", from, to);
}

} // namespace nimbrel_core::features::settings::services::migration_service
