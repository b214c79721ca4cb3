/*
 * Turns a requested month and year, and the date, time, duration and sign texts of a listing, into
 * checked values. Texts are split into fields, each field is read as an integer, and only then are
 * ranges tested, so an error can name the part that failed. The month and year checks return plain
 * text, while the other functions that can fail return a `NimbrelError`. No state is shared, and
 * the functions can be called in any order.
 */
#include "nimbrel_core/features/moon_voc_planner/parser.hpp"

#include <array>
#include <fmt/format.h>
#include <limits>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::moon_voc_planner::parser {

namespace {

// Removes every repetition of `suffix` at the end. `suffix` must not be empty: every text ends
// with an empty one, so the loop would not finish.
std::string strip_trailing(std::string text, std::string_view suffix) {
    while (text.ends_with(suffix))
        text.resize(text.size() - suffix.size());
    return text;
}

} // namespace

std::expected<void, std::string> validate_month(std::uint32_t month) {
    if (month < 1 || month > 12)
        return std::unexpected(fmt::format("Invalid month: {}. Must be between 1 and 12", month));
    return {};
}

std::expected<void, std::string> validate_year(std::int32_t year) { return utils::check_supported_year(year); }

std::pair<std::uint32_t, std::int32_t> get_target_month_year(std::optional<std::uint32_t> month,
                                                             std::optional<std::int32_t> year) {
    // The clock is read only when a value is missing, and each gap is filled on its own: month 3
    // without a year gives March of the current year. Nothing is range-checked here.
    if (month && year)
        return {*month, *year};
    const date::year_month_day today = utils::today_in_system_zone();
    return {month.value_or(unsigned(today.month())), year.value_or(int(today.year()))};
}

Result<models::OffsetDateTime> parse_datetime_with_offset(std::string_view date_text, std::string_view time_text,
                                                          std::chrono::seconds offset) {
    // The fields come as month, day, year: "11/13/2026" is 13 November.
    const auto date_parts = utils::split(date_text, '/');
    if (date_parts.size() != 3)
        return fail(NimbrelError::parse(fmt::format("Invalid date format: {}", date_text)));
    auto month = utils::parse_integer<std::uint32_t>(date_parts[0]);
    if (!month)
        return fail(NimbrelError::parse(fmt::format("Invalid month: {}", date_parts[0])));
    auto day = utils::parse_integer<std::uint32_t>(date_parts[1]);
    if (!day)
        return fail(NimbrelError::parse(fmt::format("Invalid day: {}", date_parts[1])));
    auto year = utils::parse_integer<std::int32_t>(date_parts[2]);
    if (!year)
        return fail(NimbrelError::parse(fmt::format("Invalid year: {}", date_parts[2])));

    // Lowercased first so that "PM" and "pm" read alike; the suffix is noted before it is
    // stripped, since the hour needs it below.
    const std::string lower = utils::to_lower(time_text);
    const bool afternoon = lower.ends_with("pm");
    const std::string clock = strip_trailing(strip_trailing(lower, "am"), "pm");
    const auto time_parts = utils::split(clock, ':');
    if (time_parts.size() != 2)
        return fail(NimbrelError::parse(fmt::format("Invalid time format: {}", time_text)));
    auto hour = utils::parse_integer<std::uint32_t>(time_parts[0]);
    if (!hour)
        return fail(NimbrelError::parse(fmt::format("Invalid hour: {}", time_parts[0])));
    auto minute = utils::parse_integer<std::uint32_t>(time_parts[1]);
    if (!minute)
        return fail(NimbrelError::parse(fmt::format("Invalid minute: {}", time_parts[1])));

    // Twelve is the exception on both sides: "12:10am" becomes hour 0 and "12:10pm" stays 12,
    // while "3:07pm" becomes 15. An hour such as "13:00pm" becomes 25 and fails the range check
    // below.
    std::uint32_t h = *hour;
    if (afternoon && h != 12)
        h += 12;
    else if (!afternoon && h == 12)
        h = 0;

    // A month or day beyond 255 must not wrap into a real date inside the
    // calendar types, so range-check before narrowing.
    const date::year_month_day ymd{date::year{*year}, date::month{*month <= 12 ? *month : 0},
                                   date::day{*day <= 31 ? *day : 0}};
    // The year is compared as the integer read, because `date::year` stores a narrower type.
    // `ok()` rejects the zeros substituted above as well as days the month lacks, such as 30
    // February. The message shows the numbers as read, not the substitutes.
    if (*year < int(date::year::min()) || *year > int(date::year::max()) || !ymd.ok())
        return fail(NimbrelError::parse("Invalid date: " + utils::format_date_for_display(*year, *month, *day)));
    if (h >= 24 || *minute > 59)
        return fail(NimbrelError::parse(fmt::format("Invalid time: {}:{}", h, *minute)));

    // The offset travels beside the wall-clock time and is not applied to it here.
    const auto local = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{*minute};
    return models::OffsetDateTime{date::local_seconds{local}, offset};
}

Result<models::SignedDuration> parse_duration_string(std::string_view text) {
    const auto parts = utils::split(text, ':');
    if (parts.size() != 2)
        return fail(NimbrelError::parse(fmt::format("Invalid duration format: {}", text)));
    auto hours = utils::parse_integer<std::int64_t>(parts[0]);
    if (!hours)
        return fail(NimbrelError::parse(fmt::format("Invalid hours: {}", parts[0])));
    auto minutes = utils::parse_integer<std::int64_t>(parts[1]);
    if (!minutes)
        return fail(NimbrelError::parse(fmt::format("Invalid minutes: {}", parts[1])));
    // The engine never prints such values, but the sum must not overflow.
    std::int64_t from_hours = 0, from_minutes = 0, total = 0;
    // Each builtin returns true on overflow, and `||` stops at the first one, so the sum is formed
    // only from products that fit. "2:30" gives 7200 + 1800 = 9000 seconds.
    if (__builtin_mul_overflow(*hours, 3600, &from_hours) || __builtin_mul_overflow(*minutes, 60, &from_minutes) ||
        __builtin_add_overflow(from_hours, from_minutes, &total))
        return fail(NimbrelError::parse(fmt::format("Duration out of range: {}", text)));
    return models::SignedDuration{total, 0};
}

Result<models::ZodiacSign> parse_sign_name(std::string_view text) {
    // The listing's sign names in either form; the enum follows the zodiac.
    using namespace astrolog::bodies;
    // The second lookup runs only when the first finds nothing. The index is cast directly, so the
    // order of `ZodiacSign` must match the order the lookups count in.
    if (auto index = sign_name_index(text).or_else([&] { return sign_index(text); }))
        return static_cast<models::ZodiacSign>(*index);
    return fail(NimbrelError::parse(fmt::format("Unknown zodiac sign: {}", text)));
}

Result<std::chrono::seconds> create_timezone_offset(std::int8_t hours) {
    // Whole hours less than a day either way: -5 gives -18000 seconds, and 24 is refused.
    if (hours < -23 || hours > 23)
        return fail(NimbrelError::validation(fmt::format("Invalid timezone offset: {}", hours)));
    return std::chrono::seconds{hours * 3600};
}

} // namespace nimbrel_core::features::moon_voc_planner::parser
