#include "nimbrel_core/astrolog/cli_utils.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::cli_utils {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::cli_utils";

EngineCommand base_command(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                           std::vector<std::string> arguments) {
    EngineCommand command;
    command.program = binary;
    command.arguments = std::move(arguments);
    command.environment.emplace_back("SE_EPHE_PATH", ephemeris.string());
    return command;
}

// An optional sign and digits whose value fits a 32-bit signed integer.
bool fits_i32(std::string_view text) { return utils::parse_integer<std::int32_t>(text).has_value(); }

std::string strip_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return std::string(text);
}

date::local_seconds local_moment(const date::year_month_day& d, const utils::TimeOfDay& t) {
    return date::local_days{d} + std::chrono::hours{t.hour} + std::chrono::minutes{t.minute} +
           std::chrono::seconds{t.second};
}

std::string local_text(const date::year_month_day& d, const utils::TimeOfDay& t) {
    return utils::format_iso_date(d) + " " + utils::format_time_hms(t);
}

// "%H:%M:%S", then "%H:%M"; the error of the second reader when both fail.
[[nodiscard]] std::expected<utils::TimeOfDay, std::string> parse_either_time(std::string_view text) {
    if (auto t = utils::parse_time_hms(text))
        return t;
    return utils::parse_time_hm(text);
}

// The engine reads a decimal point whatever the user's locale, which the
// window's toolkit sets (printf would write "-5,50" under de_DE).
std::string fixed_point(double value, int decimals) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace

std::string zone_argument(std::int64_t offset_seconds, int decimals) {
    double hours = static_cast<double>(offset_seconds) / -3600.0;
    if (hours == std::trunc(hours))
        return std::to_string(static_cast<long long>(hours));
    // Two places hold an offset exactly only when it is a multiple of 36
    // seconds: +0:20 (Amsterdam 1937-40) in two places is 19:48, and a run
    // on that clock lists an event of a minute's first 12 seconds a minute
    // early. The one-place form stays as it is for whole minutes.
    const bool inexact_in_two = decimals >= 2 && offset_seconds % 36 != 0;
    if (offset_seconds % 60 != 0 || inexact_in_two) {
        // Local mean time (London before 1847 is -0:01:15) has seconds, which
        // two decimals would move by up to 18 seconds and one by up to 3
        // minutes. Seven decimals are within a millisecond and read back to
        // the second; the trailing zeros add nothing (0:01:12 is 0.02).
        std::string text = fixed_point(hours, 7);
        while (text.back() == '0')
            text.pop_back();
        return text;
    }
    // Exact ties go to the even digit (-5.75 gives -5.8).
    return fixed_point(hours, decimals);
}

EngineCommand build_command_from_args(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                                      std::vector<std::string> arguments) {
    std::string shown;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            shown.push_back(' ');
        const auto& a = arguments[i];
        shown += a.find_first_of(" ,") != std::string::npos ? "\"" + a + "\"" : a;
    }
    logging::info(log_target, "Building command: {} {}", binary.string(), shown);
    return base_command(binary, ephemeris, std::move(arguments));
}

EngineCommand build_command_from_string(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                                        std::string_view arguments) {
    std::vector<std::string> pieces;
    for (auto piece : utils::split_whitespace(arguments))
        pieces.emplace_back(piece);
    logging::info(log_target, "Building command: {} {}", binary.string(), arguments);
    return base_command(binary, ephemeris, std::move(pieces));
}

std::string convert_timezone_to_astrolog_format_with_date(std::optional<std::string_view> zone,
                                                          std::optional<std::string_view> date,
                                                          std::optional<std::string_view> time) {
    if (!zone || zone->empty()) {
        logging::warn(log_target, "No timezone provided, defaulting to UTC (0)");
        return "0";
    }
    std::string_view text = *zone;
    std::string_view trimmed = utils::trim(text);

    if (trimmed.find("Zone") != std::string_view::npos) {
        std::string_view part = utils::trim(trimmed.substr(trimmed.rfind("Zone") + 4));
        if (!part.empty() && part.back() == 'E')
            return "-" + strip_trailing(part, 'E');
        if (!part.empty() && part.back() == 'W')
            return strip_trailing(part, 'W');
        if (fits_i32(part))
            return std::string(part);
        logging::warn(log_target, "Could not parse timezone from atlas format: {}, defaulting to UTC", text);
        return "0";
    }

    if (text.find('/') != std::string_view::npos || text == "UTC" || text == "GMT") {
        auto tz = utils::find_zone(text);
        if (!tz) {
            logging::warn(log_target, "Invalid IANA timezone: {}, defaulting to UTC", text);
            return "0";
        }
        if (!date || !time) {
            auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
            logging::debug(log_target, "Using current date/time for timezone conversion: {}",
                           date::format("%Y-%m-%d %H:%M", now));
            return convert_iana_to_utc_offset_current_time(text);
        }
        auto d = utils::parse_iso_date(*date);
        if (!d) {
            logging::warn(log_target, "Invalid date format: {}, using current date", *date);
            return convert_iana_to_utc_offset_current_time(text);
        }
        auto t = utils::parse_time_hm(*time);
        if (!t) {
            logging::warn(log_target, "Invalid time format: {}, using 12:00", *time);
            t = utils::TimeOfDay{12, 0, 0};
        }
        auto r = utils::resolve_local(*tz, local_moment(*d, *t));
        if (r.kind == utils::LocalResolution::Kind::Nonexistent) {
            logging::warn(log_target, "Time does not exist due to DST gap, using UTC");
            return "0";
        }
        if (r.kind == utils::LocalResolution::Kind::Ambiguous)
            logging::debug(log_target, "Ambiguous time due to DST, using first occurrence");
        return zone_argument(r.offset.count(), 1);
    }

    if (text == "0")
        return "0";
    if (text.back() == 'W')
        return strip_trailing(text, 'W');
    if (text.back() == 'E')
        return "-" + strip_trailing(text, 'E');
    if (fits_i32(text))
        return std::string(text);
    logging::warn(log_target, "Unexpected timezone format: {}, defaulting to UTC", text);
    return "0";
}

std::string convert_iana_to_utc_offset_current_time(std::string_view zone) {
    auto tz = utils::find_zone(zone);
    if (!tz) {
        logging::warn(log_target, "Invalid IANA timezone: {}, defaulting to UTC", zone);
        return "0";
    }
    return zone_argument(utils::offset_now(*tz).count(), 1);
}

std::string get_display_timezone_for_astrolog(std::optional<std::string_view> display_zone, std::string_view date,
                                              std::optional<std::string_view> time) {
    if (!display_zone || display_zone->empty()) {
        logging::debug(log_target, "No display timezone provided, falling back to system local timezone");
        return get_system_timezone_for_date(date, time);
    }
    auto tz = utils::find_zone(*display_zone);
    if (!tz) {
        logging::error(log_target, "Invalid IANA timezone identifier '{}': {}. Falling back to system local timezone",
                       *display_zone, tz.error());
        return get_system_timezone_for_date(date, time);
    }
    auto d = utils::parse_iso_date(date);
    if (!d) {
        logging::error(log_target,
                       "Invalid date format '{}': {}. Expected YYYY-MM-DD format. Using current date for offset "
                       "calculation",
                       date, d.error());
        d = utils::today_in_system_zone();
    }
    utils::TimeOfDay t;
    if (time) {
        auto parsed = parse_either_time(*time);
        if (parsed) {
            t = *parsed;
        } else {
            logging::warn(log_target, "Invalid time format '{}': {}. Expected HH:MM:SS or HH:MM format. Using midnight",
                          *time, parsed.error());
        }
    }
    auto r = utils::resolve_local(*tz, local_moment(*d, t));
    if (r.kind == utils::LocalResolution::Kind::Nonexistent) {
        // Clocks skipped this time (a midnight that does not exist where
        // daylight time starts at 00:00): the day's first valid instant
        // carries the offset after the change. The machine's zone has
        // nothing to do with the display zone.
        logging::warn(log_target,
                      "Time {} does not exist in timezone {} due to DST gap. Using the offset after the change",
                      local_text(*d, t), *display_zone);
        return zone_argument(r.offset.count(), 2);
    }
    if (r.kind == utils::LocalResolution::Kind::Ambiguous)
        logging::debug(log_target, "Ambiguous time due to DST transition at {} in timezone {}. Using first occurrence",
                       local_text(*d, t), *display_zone);
    return zone_argument(r.offset.count(), 2);
}

std::string get_system_timezone_for_date(std::string_view date, std::optional<std::string_view> time) {
    auto d = utils::parse_iso_date(date);
    if (!d) {
        logging::warn(log_target, "Invalid date format '{}': {}. Using current date", date, d.error());
        d = utils::today_in_system_zone();
    }
    utils::TimeOfDay t;
    if (time) {
        if (auto parsed = parse_either_time(*time))
            t = *parsed;
        else
            logging::warn(log_target, "Invalid time format '{}'. Using midnight", *time);
    }
    const auto* zone = utils::system_zone();
    // As for a display zone: a repeated time takes its first pass, a skipped
    // one the offset after the change. Today's offset would belong to
    // another season.
    auto r = utils::resolve_local(zone, local_moment(*d, t));
    if (r.kind != utils::LocalResolution::Kind::Unique)
        logging::warn(log_target, "Ambiguous or skipped local time {} in the system timezone; using the offset {}",
                      local_text(*d, t), r.kind == utils::LocalResolution::Kind::Ambiguous ? "of its first pass"
                                                                                           : "after the change");
    return zone_argument(r.offset.count(), 2);
}

std::string format_time_12h(std::uint32_t hour, std::uint32_t minute) {
    std::uint32_t shown = hour == 0 ? 12 : hour <= 12 ? hour : hour - 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u:%02u%s", shown, minute, hour < 12 ? "am" : "pm");
    return buf;
}

} // namespace nimbrel_core::astrolog::cli_utils
