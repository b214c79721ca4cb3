#include "nimbrel_core/models/timezone_utils.hpp"

#include <charconv>
#include <cmath>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::models::timezone_utils {

namespace {

constexpr std::string_view log_target = "nimbrel_core::models::timezone_utils";

using utils::display_f64;

// The engine's atlas writes a zone that is not a whole hour in hours and
// minutes ("ST Zone 5:30E" for India, "4:56W" for Boston's mean time before
// standard time); other engines may write a decimal ("5.5").
std::optional<double> zone_hours(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return utils::parse_float(text);
    std::string_view hours_text = text.substr(0, colon);
    const bool negative = hours_text.starts_with('-');
    if (negative || hours_text.starts_with('+'))
        hours_text.remove_prefix(1);
    const std::string_view minutes_text = text.substr(colon + 1);
    if (hours_text.starts_with('+') || minutes_text.starts_with('+'))
        return std::nullopt;
    const auto h = utils::parse_integer<unsigned>(hours_text);
    const auto m = utils::parse_integer<unsigned>(minutes_text);
    if (!h || !m || *m > 59 || minutes_text.size() > 2)
        return std::nullopt;
    const double value = *h + *m / 60.0;
    return negative ? -value : value;
}

} // namespace

std::expected<double, std::string> parse_timezone_offset(std::string_view zone) {
    std::string_view text = utils::trim(zone);
    if (text.empty() || text == "0") {
        logging::debug(log_target, "Timezone offset: '{}' \u2192 0.0 hours (UTC)", text);
        return 0.0;
    }
    const bool daylight = text.starts_with("DT");
    std::string_view piece;
    for (auto p : utils::split_whitespace(text)) {
        if (p.back() == 'E' || p.back() == 'W') {
            piece = p;
            break;
        }
    }
    if (piece.empty())
        return std::unexpected("Invalid timezone format: '" + utils::input_excerpt(text) +
                               "'. Expected format like 'DT Zone 5W' or 'ST Zone 4E'");
    const char letter = piece.back();
    std::string_view number_text = piece.substr(0, piece.size() - 1);
    auto number = zone_hours(number_text);
    if (!number)
        return std::unexpected("Invalid timezone offset number: '" + utils::input_excerpt(number_text) + "'");
    double hours = *number;
    logging::debug(log_target, "Timezone parsing: '{}' \u2192 {} Time, Zone {}{}", text,
                   daylight ? "Daylight" : "Standard", display_f64(hours), letter);
    if (daylight) {
        // Summer time is one hour east of the standard zone on either side
        // of Greenwich: west offsets shrink, east offsets grow.
        double adjusted = letter == 'W' ? hours - 1 : hours + 1;
        logging::debug(log_target, "  Daylight time adjustment: {} {} 1 = {}", display_f64(hours),
                       letter == 'W' ? "-" : "+", display_f64(adjusted));
        hours = adjusted;
    }
    double result;
    if (letter == 'W') {
        logging::debug(log_target, "  West of UTC: local + {} hours = UTC", display_f64(hours));
        result = hours;
    } else {
        logging::debug(log_target, "  East of UTC: local - {} hours = UTC", display_f64(hours));
        result = -hours + 0.0; // no "-0" for a zero offset east
    }
    logging::info(log_target, "Timezone offset: '{}' \u2192 {} hours (UTC{}{})", text, display_f64(result),
                  result >= 0 ? "+" : "-", display_f64(std::fabs(result)));
    return result;
}

std::expected<std::pair<std::string, std::string>, std::string>
convert_to_utc(std::string_view local_date, std::string_view local_time, std::string_view zone) {
    const double hours = TRY(parse_timezone_offset(zone));
    logging::debug(log_target, "UTC Conversion: timezone='{}' \u2192 offset={} hours", zone, display_f64(hours));
    auto d = utils::parse_iso_date(local_date);
    if (!d)
        return std::unexpected("Invalid date format '" + utils::input_excerpt(local_date) + "': " + d.error() +
                               ". Expected YYYY-MM-DD");
    auto t = utils::parse_time_hm(local_time);
    if (!t)
        return std::unexpected("Invalid time format '" + utils::input_excerpt(local_time) + "': " + t.error() +
                               ". Expected HH:MM");
    auto local = date::sys_days{*d} + std::chrono::hours{t->hour} + std::chrono::minutes{t->minute};
    auto show = [](auto moment) { return date::format("%Y-%m-%d %H:%M:%S", moment); };
    logging::debug(log_target, "UTC Conversion: local datetime = {}", show(local));

    // Hours and minutes in binary are a hair off their minute (4:07 is
    // 246.99999999999997 minutes), which truncation would take a minute back.
    double minutes = std::trunc(hours * 60.0 + std::copysign(1e-9, hours));
    // No real zone is more than a day away from UTC; refusing anything past
    // a few days keeps absurd texts from leaving the calendar's range.
    if (!std::isfinite(minutes) || std::fabs(minutes) > 7 * 24 * 60)
        return std::unexpected("Timezone offset out of range: '" + utils::input_excerpt(zone) + "'");
    auto utc = local + std::chrono::minutes{static_cast<long long>(minutes)};
    logging::debug(log_target, "UTC Conversion: adding {} minutes \u2192 UTC datetime = {}",
                   static_cast<long long>(minutes), show(utc));
    std::string utc_date = date::format("%Y-%m-%d", utc);
    std::string utc_time = date::format("%H:%M", utc);
    logging::info(log_target, "UTC Conversion: {} {} ({}) \u2192 {} {} UTC", local_date, local_time, zone, utc_date,
                  utc_time);
    return std::pair{utc_date, utc_time};
}

} // namespace nimbrel_core::models::timezone_utils
