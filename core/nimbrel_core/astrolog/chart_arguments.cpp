/*
 * Turns a stored birth record into the argument lists of the engine's chart switches.
 * `chart_values` asks `chart_moment` for the checked UTC date and time, then `engine_place` for
 * the checked coordinates, and the `ChartValues` methods lay both out as separate arguments. The
 * first failure ends the work and comes back in the returned `Result`. The chosen wording decides
 * the message and which fault is told first, not which texts are accepted. No state is kept
 * between calls.
 */
#include "nimbrel_core/astrolog/chart_arguments.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::chart_arguments {

namespace {

// Only ASCII digits count: "+7" and " 7" read as numbers elsewhere, but a
// stored text that is not plain digits is a damaged record, not a time.
bool digits(std::string_view text) {
    // The empty text needs its own test, since a search for a non-digit finds none in it; with it,
    // the minute of "14:" is refused.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gives nothing both for a text that is not plain digits and for digits too large for 32 bits, so
// callers need only one test for either.
std::optional<std::uint32_t> number(std::string_view text) {
    if (!digits(text))
        return std::nullopt;
    return utils::parse_integer<std::uint32_t>(text);
}

NimbrelError invalid(std::string text) { return NimbrelError::validation(std::move(text)); }

std::string missing(Wording wording, std::string_view field) {
    switch (wording.texts) {
    case Texts::Planner:
        return fmt::format("UTC {} is required for {}. Please re-save the birth record.", field, wording.report);
    case Texts::Genesis:
        return fmt::format("UTC {} not available in genesis data", field);
    case Texts::BirthData:
        break;
    }
    return fmt::format("UTC {} not available in birth data", field);
}

// Birth data and genesis get one message for every malformed date, while a planner is told which
// part is wrong. Both branches must accept the same dates, so a rule changed in one has to change
// in the other.
[[nodiscard]] Result<UtcDate> checked_date(std::string_view text, Wording wording) {
    const auto parts = utils::split(text, '-');
    if (wording.texts == Texts::BirthData || wording.texts == Texts::Genesis) {
        // The count comes first because the later tests index the parts. The defaults lie outside
        // the ranges (0 below 1, 13 above 12, 32 above 31), so a month or day that is not a number
        // fails. "1990-7-4" fails on its one-digit month.
        const bool shaped = parts.size() == 3 && parts[0].size() == 4 && digits(parts[0]) && parts[1].size() == 2 &&
                            parts[2].size() == 2 && number(parts[1]).value_or(0) >= 1 &&
                            number(parts[1]).value_or(13) <= 12 && number(parts[2]).value_or(0) >= 1 &&
                            number(parts[2]).value_or(32) <= 31;
        if (!shaped)
            return fail(invalid(wording.texts == Texts::Genesis
                                    ? std::string("Invalid date format. Expected YYYY-MM-DD")
                                    : "UTC date in birth data must be YYYY-MM-DD in digits, got " +
                                          utils::debug_quote(utils::input_excerpt(text))));
        // The stored order is year, month, day but `UtcDate` starts with the month: "1990-07-04"
        // becomes "07", "04", "1990".
        return UtcDate{std::string(parts[1]), std::string(parts[2]), std::string(parts[0])};
    }
    if (parts.size() != 3)
        return fail(invalid(fmt::format("Invalid UTC date format: {}. Expected YYYY-MM-DD", utils::input_excerpt(text))));
    const auto year = parts[0], month = parts[1], day = parts[2];
    if (year.size() != 4 || !digits(year))
        return fail(invalid(fmt::format("Invalid year format: {}. Expected 4 digits", utils::input_excerpt(year))));
    if (month.size() != 2 || !digits(month))
        return fail(invalid(fmt::format("Invalid month format: {}. Expected 2 digits (01-12)", utils::input_excerpt(month))));
    // The month is known to be two digits here, so only values such as "00" or "13" fail, and the
    // text can be shown without an excerpt.
    if (const auto m = number(month).value_or(0); m < 1 || m > 12)
        return fail(invalid(fmt::format("Invalid month: {}. Must be 01-12", month)));
    if (day.size() != 2 || !digits(day))
        return fail(invalid(fmt::format("Invalid day format: {}. Expected 2 digits (01-31)", utils::input_excerpt(day))));
    if (const auto d = number(day).value_or(0); d < 1 || d > 31)
        return fail(invalid(fmt::format("Invalid day: {}. Must be 01-31", day)));
    return UtcDate{std::string(month), std::string(day), std::string(year)};
}

// Reads all three numbers up front and lets each wording choose the order of its complaints.
// Widths are not checked, unlike in a date: "9:5" reads as 9 hours 5 minutes.
[[nodiscard]] Result<UtcClock> checked_time(std::string_view text, Wording wording) {
    const auto parts = utils::split(text, ':');
    const auto hour = number(parts[0]);
    const auto minute = number(parts.size() > 1 ? parts[1] : std::string_view{});
    // No seconds read as 0; a fourth part is no time at all.
    const auto second = parts.size() == 3 ? number(parts[2]) : parts.size() < 3 ? std::optional<std::uint32_t>(0)
                                                                                 : std::nullopt;
    switch (wording.texts) {
    case Texts::BirthData:
        if (!hour || *hour > 23)
            return fail(invalid("Invalid UTC hour format"));
        if (!minute || *minute > 59)
            return fail(invalid("Invalid UTC minute format"));
        if (!second || *second > 59)
            return fail(invalid("Invalid UTC second format"));
        break;
    case Texts::Genesis:
        // Formats are judged before ranges, so "25:xx" is told as a bad minute here, while the
        // birth data wording stops at the hour.
        if (parts.size() < 2 || parts.size() > 3)
            return fail(invalid("Invalid time format. Expected HH:MM"));
        if (!hour)
            return fail(invalid("Invalid hour format"));
        if (!minute)
            return fail(invalid("Invalid minute format"));
        if (!second)
            return fail(invalid("Invalid second format"));
        if (*hour > 23)
            return fail(invalid("Hour must be between 0 and 23"));
        if (*minute > 59)
            return fail(invalid("Minute must be between 0 and 59"));
        if (*second > 59)
            return fail(invalid("Second must be between 0 and 59"));
        break;
    case Texts::Planner:
        // This count check also guards the messages below: `parts[1]` exists after it, and
        // `second` can be empty only when there is a `parts[2]` to quote.
        if (parts.size() < 2 || parts.size() > 3)
            return fail(invalid(fmt::format("Invalid UTC time format: {}. Expected HH:MM", utils::input_excerpt(text))));
        if (!hour)
            return fail(invalid(fmt::format("Invalid hour in UTC time: {}", utils::input_excerpt(parts[0]))));
        if (!minute)
            return fail(invalid(fmt::format("Invalid minute in UTC time: {}", utils::input_excerpt(parts[1]))));
        if (!second)
            return fail(invalid(fmt::format("Invalid second in UTC time: {}", utils::input_excerpt(parts[2]))));
        if (*hour > 23)
            return fail(invalid(fmt::format("Invalid hour: {}. Must be 0-23", *hour)));
        if (*minute > 59)
            return fail(invalid(fmt::format("Invalid minute: {}. Must be 0-59", *minute)));
        if (*second > 59)
            return fail(invalid(fmt::format("Invalid second: {}. Must be 0-59", *second)));
        break;
    }
    // Each case above has returned if any of the three is empty, which these dereferences rely on;
    // a new wording must do the same.
    return UtcClock{*hour, *minute, *second};
}

// A stored UTC text that is there at all: an empty one is what a record
// saved before its place was looked up holds.
bool stored(const std::optional<std::string>& text) { return text && !utils::trim(*text).empty(); }

// The engine reads these values by position: date, time, flags, then longitude before latitude.
// With "-qb", 14:30 on 1990-07-04 at 51.5, -0.1167 gives "-qb", "07", "04", "1990", "02:30pm",
// "0", "0", "0:07:00W", "51:30:00N".
std::vector<std::string> joined(std::string_view chart_switch, const ChartValues& v,
                                std::initializer_list<std::string_view> flags) {
    std::vector<std::string> out{std::string(chart_switch), v.moment.month, v.moment.day, v.moment.year,
                                 v.moment.time};
    for (auto f : flags)
        out.emplace_back(f);
    out.push_back(v.place.longitude);
    out.push_back(v.place.latitude);
    return out;
}

} // namespace

// Runs the same check as `chart_moment`, but a blank text is told as malformed here, not as
// missing.
Result<UtcDate> utc_date(std::string_view text, Wording wording) { return checked_date(text, wording); }

Result<UtcClock> utc_time(std::string_view text, Wording wording) { return checked_time(text, wording); }

std::string clock_text(UtcClock clock, Texts texts) {
    // Expects an hour of 0 to 23, which `checked_time` ensures. Hour 0 shows as 12, 12 stays 12
    // and 14 becomes 2.
    const std::uint32_t shown = clock.hour == 0 ? 12 : clock.hour <= 12 ? clock.hour : clock.hour - 12;
    const char* half = clock.hour < 12 ? "am" : "pm";
    const std::string seconds = clock.second == 0 ? std::string() : fmt::format(":{:02}", clock.second);
    if (texts == Texts::Planner)
        return fmt::format("{}:{:02}{}{}", shown, clock.minute, seconds, half);
    return fmt::format("{:02}:{:02}{}{}", shown, clock.minute, seconds, half);
}

std::string engine_coordinate(double value, char positive, char negative) {
    // Whole seconds first, so that 59.6 seconds becomes the next minute
    // rather than a "60" the engine would refuse.
    const auto seconds = static_cast<long long>(std::llround(std::fabs(value) * 3600.0));
    // Tests the rounded count, not `value`: -0.0001 degrees is 0.36 seconds, rounds to 0 and takes
    // the positive letter.
    const char letter = seconds == 0 || value > 0 ? positive : negative;
    // For 34.8811 the count is 125572 seconds: 34 whole degrees, 2092 whole minutes leaving 52,
    // and 52 seconds.
    return fmt::format("{}:{:02}:{:02}{}", seconds / 3600, seconds / 60 % 60, seconds % 60, letter);
}

Result<EnginePlace> engine_place(double latitude, double longitude) {
    // The record's own range check, so a place is refused in the same words everywhere.
    models::Location place;
    place.name = "-";
    place.latitude = latitude;
    place.longitude = longitude;
    // Must come before the conversion, because rounding a NaN or an infinity to an integer has no
    // defined value.
    TRY(place.validate());
    return EnginePlace{engine_coordinate(longitude, 'E', 'W'), engine_coordinate(latitude, 'N', 'S')};
}

Result<ChartMoment> chart_moment(const models::BirthData& person, Wording wording) {
    // The local clock is never a stand-in for a missing moment: read as
    // UT it would chart another instant, hours away, under the right birth.
    const std::optional<std::string> utc_date = stored(person.utc_date) ? person.utc_date : std::nullopt;
    const std::optional<std::string> utc_time = stored(person.utc_time) ? person.utc_time : std::nullopt;
    // A planner tells first what is missing from the record, then what is wrong in it.
    if (wording.texts == Texts::Planner && utc_date && !utc_time)
        return fail(invalid(missing(wording, "time")));
    // A planner's record lacking both texts also ends here, so the date is named first.
    if (!utc_date)
        return fail(invalid(missing(wording, "date")));
    auto date = TRY(checked_date(*utc_date, wording));
    // Reached without a time only in the birth data and genesis wordings, where a malformed date
    // is therefore told before a missing time.
    if (!utc_time)
        return fail(invalid(missing(wording, "time")));
    const auto clock = TRY(checked_time(*utc_time, wording));
    return ChartMoment{std::move(date.month), std::move(date.day), std::move(date.year), clock.hour, clock.minute,
                       clock.second, clock_text(clock, wording.texts)};
}

// When both the moment and the place are bad, only the moment's error is returned.
Result<ChartValues> chart_values(const models::BirthData& person, Wording wording) {
    auto moment = TRY(chart_moment(person, wording));
    auto place = TRY(engine_place(person.location.latitude, person.location.longitude));
    return ChartValues{std::move(moment), std::move(place)};
}

std::vector<std::string> ChartValues::qa(Chart chart) const {
    return joined(chart == Chart::First ? "-qa" : "-qa2", *this, {"0"});
}

std::vector<std::string> ChartValues::qb(Chart chart) const {
    return joined(chart == Chart::First ? "-qb" : "-qb2", *this, {"0", "0"});
}

// Takes nothing from `moment`, and keeps the longitude first as `joined` does.
std::vector<std::string> ChartValues::zl() const { return {"-zl", place.longitude, place.latitude}; }

} // namespace nimbrel_core::astrolog::chart_arguments
