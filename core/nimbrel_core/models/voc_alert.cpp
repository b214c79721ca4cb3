/*
 * Turns a month of void-of-course periods into report text, builds the engine arguments that
 * request such a month, and reads and writes the JSON forms of its times and durations. Dates and
 * clock times are taken from each moment's own local reading, so the two ends of a period may
 * carry different offsets. The formatter writes the heading and zone line first, then hands a
 * non-empty list to the day-by-day grouping, which shares its date and clock helpers with the
 * one-line range text. Reading a date-time recovers both the instant and the offset it was written
 * with.
 */
#include "nimbrel_core/models/voc_alert.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <map>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::models {

namespace {

constexpr std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};
// Sunday comes first because `weekday::c_encoding` counts from Sunday as 0; another order would
// name the wrong days.
constexpr std::array<std::string_view, 7> weekday_names = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

// Uses the wall-clock reading, not the instant, so 23:30 at -05:00 stays on its own day although
// UTC is already on the next. Flooring, unlike truncation, also gives the right day for moments
// before 1970.
date::year_month_day local_date(const OffsetDateTime& t) { return date::year_month_day{date::floor<date::days>(t.local)}; }

// The table starts at 0 and months at 1. The date must hold a month from 1 to 12, as there is no
// bounds check here.
std::string_view month_name(const date::year_month_day& d) { return month_names[unsigned(d.month()) - 1]; }

// "%b %-d": "Mar 5".
std::string short_date(const date::year_month_day& d) {
    return fmt::format("{} {}", month_name(d).substr(0, 3), unsigned(d.day()));
}

// "%A, %B %-d": "Wednesday, March 5".
std::string long_date(const date::year_month_day& d) {
    // The weekday is worked out from the day count: 2025-03-05 encodes as 3, which picks
    // "Wednesday".
    const date::weekday wd{date::sys_days{d}};
    return fmt::format("{}, {} {}", weekday_names[wd.c_encoding()], month_name(d), unsigned(d.day()));
}

// "%-I:%M %p": "2:30 PM", "12:05 AM".
std::string clock_12h(const OffsetDateTime& t) {
    const date::hh_mm_ss hms{t.local - date::floor<date::days>(t.local)};
    const int hour = static_cast<int>(hms.hours().count());
    // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 14 becomes 2. AM or PM is
    // still chosen from the 24-hour value.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}:{:02} {}", hour12, hms.minutes().count(), hour < 12 ? "AM" : "PM");
}

} // namespace

std::string_view to_string(ZodiacSign sign) { return json::Codec<ZodiacSign>::name_of(sign); }

// An offset of -75 seconds leaves a remainder of -15 after `% 60`, so a local 12:00:00 is written
// as 12:01:15Z. An offset of whole minutes keeps its local time.
std::string OffsetDateTime::to_rfc3339() const {
    // RFC 3339 offsets are hours and minutes only: "-00:01:15" (local mean
    // time before a zone had standard time) is NaN to the pages' Date.parse.
    // Such a moment is written in UTC: a rounded offset would pair a local time the
    // zone's clock never showed with an offset the zone never had, while "Z"
    // claims no local time at all. Readers take the instant and show it in
    // the zone they want.
    const auto written = offset.count() % 60 != 0 ? with_offset(std::chrono::seconds{0}) : *this;
    const auto day = date::floor<date::days>(written.local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss hms{written.local - day};
    std::string out = fmt::format("{}T{:02}:{:02}:{:02}", utils::format_iso_date(ymd), hms.hours().count(),
                                  hms.minutes().count(), hms.seconds().count());
    if (written.offset.count() == 0)
        return out + "Z";
    // The sign is written separately, so the digits come from the absolute value: -12600 seconds
    // gives 12600, then 3 hours and 210 % 60 = 30 minutes, written "-03:30".
    const auto total = std::abs(written.offset.count());
    return out + fmt::format("{}{:02}:{:02}", written.offset.count() < 0 ? '-' : '+', total / 3600, total / 60 % 60);
}

std::string VOCPeriod::format_date_range() const {
    const auto start_date = local_date(start);
    const auto end_date = local_date(end);
    if (start_date == end_date)
        return fmt::format("{}, {} - {}", short_date(start_date), clock_12h(start), clock_12h(end));
    return fmt::format("{}, {} - {}, {}", short_date(start_date), clock_12h(start), short_date(end_date),
                       clock_12h(end));
}

std::expected<VOCAlertCommandBuilder, VOCAlertError>
VOCAlertCommandBuilder::create(std::optional<std::string> display_timezone, std::uint32_t month, std::int32_t year) {
    // The month is unsigned, so 0 and values above 12 are the only ones to refuse. The constructor
    // is private, which makes this the one check before the month reaches the date text and the
    // arguments.
    if (month < 1 || month > 12)
        return std::unexpected(
            VOCAlertError::parse_error(fmt::format("Invalid month: {}. Must be between 1 and 12", month)));
    return VOCAlertCommandBuilder(std::move(display_timezone), fmt::format("{}-{:02}-01", year, month), month, year);
}

std::vector<std::string> VOCAlertCommandBuilder::build_command() const {
    // The view borrows the text of `display_timezone_`, which outlives the call below; an absent
    // zone is passed on as absent.
    std::optional<std::string_view> zone;
    if (display_timezone_)
        zone = *display_timezone_;
    return build_command(astrolog::cli_utils::get_display_timezone_for_astrolog(zone, date_text_, std::nullopt));
}

std::vector<std::string> VOCAlertCommandBuilder::build_command(std::string_view zone_argument) const {
    return {"-qm", std::to_string(month_), std::to_string(year_), "-dm", "-z", std::string(zone_argument), "-z0", "0"};
}

std::string format_voc_duration(const SignedDuration& duration) {
    const std::int64_t s = duration.seconds;
    const std::int64_t h = s / 3600;
    // The minutes are what remains after the whole hours: 12840 seconds is 214 minutes, less 3 *
    // 60, giving "3h 34m". Nanoseconds are not looked at.
    const std::int64_t m = s / 60 - h * 60;
    if (s < 3600)
        return fmt::format("{}m", m);
    return fmt::format("{}h {}m", h, m);
}

std::string VOCAlertFormatter::format(const VOCAlertResponse& response) {
    std::string out = "\U0001F319 MOON VOID OF COURSE - " + utils::to_upper(response.month) + "\n";
    out += std::string(39, '=') + "\n\n";
    // The zone the service showed the periods in, by the same rule.
    out += "Displayed for the " + utils::display_zone(response.display_timezone)->name() + " timezone.\n\n";
    if (response.periods.empty())
        return out + "Program error. No Moon VOC periods found for this month.\n";
    // The grouping writes neither heading nor empty-list message, so both are dealt with before it
    // is called.
    return out + format_periods_by_date(response.periods);
}

std::string VOCAlertFormatter::format_periods_by_date(const std::vector<VOCPeriod>& periods) {
    // The ordered map puts the days in ascending order whatever the order of the list. It holds
    // pointers into `periods`, so that vector must not change while the text is built.
    std::map<date::sys_days, std::vector<const VOCPeriod*>> by_date;
    for (const auto& period : periods)
        by_date[date::sys_days{local_date(period.start)}].push_back(&period);

    std::string out;
    for (const auto& [day, group] : by_date) {
        out += "\U0001F4C5 " + long_date(date::year_month_day{day}) + "\n";
        for (const VOCPeriod* p : group) {
            const auto start_date = local_date(p->start);
            const auto end_date = local_date(p->end);
            std::string range;
            // A period that runs past midnight is listed once, under its start day, and then names
            // both dates so the end time isn't taken for the same day.
            if (start_date == end_date)
                range = clock_12h(p->start) + " - " + clock_12h(p->end);
            else
                range = fmt::format("{} ({}) - {} ({})", clock_12h(p->start), short_date(start_date), clock_12h(p->end),
                                    short_date(end_date));
            out += "   VOC: " + range + " (" + format_voc_duration(p->duration) + ")\n";
            out += fmt::format("   Moon leaving {} \u2192 entering {}\n", to_string(p->leaving_sign),
                               to_string(p->entering_sign));
        }
        out += "\n";
    }
    return out;
}

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

JsonResult<models::OffsetDateTime> Codec<models::OffsetDateTime>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "an RFC 3339 date-time with offset"));
    auto instant = utils::parse_rfc3339(v.string);
    if (!instant)
        return std::unexpected(JsonError{"input contains invalid characters: " + instant.error(), v.end});
    // The instant reader has checked the shape; the offset is whatever follows
    // the time: "Z", or a sign with hours and minutes.
    std::chrono::seconds offset{0};
    const std::string& text = v.string;
    // The date's own hyphens stand at positions 4 and 7, so only a sign beyond position 10 can
    // begin an offset. In "2025-03-05T14:30:00-05:00" it is at 19, with the hours at 20 and the
    // minutes at 23, giving -18000 seconds.
    const auto sign = text.find_last_of("+-");
    if (text.back() != 'Z' && text.back() != 'z' && sign != std::string::npos && sign > 10) {
        auto hours = utils::parse_integer<std::int64_t>(std::string_view(text).substr(sign + 1, 2));
        auto minutes = utils::parse_integer<std::int64_t>(std::string_view(text).substr(sign + 4, 2));
        if (!hours || !minutes)
            return std::unexpected(invalid_value(v, "an RFC 3339 date-time with offset"));
        offset = std::chrono::seconds((*hours * 3600 + *minutes * 60) * (text[sign] == '-' ? -1 : 1));
    }
    // Fractions of a second are dropped toward the earlier second. Adding the offset to the
    // instant restores the wall clock: 19:30 UTC with -18000 seconds is 14:30 local.
    const auto seconds = date::floor<std::chrono::seconds>(*instant);
    return models::OffsetDateTime{date::local_seconds{seconds.time_since_epoch() + offset}, offset};
}

JsonResult<models::SignedDuration> Codec<models::SignedDuration>::read(const Value& v) {
    if (v.kind != Value::Kind::Array)
        return std::unexpected(invalid_type(v, "a [seconds, nanoseconds] pair"));
    // The length is checked before either element is indexed, so short arrays end in an error;
    // longer ones are refused too.
    if (v.items.size() != 2)
        return std::unexpected(invalid_length(v.items.size(), "an array of 2 elements", v.end));
    auto seconds = Codec<std::int64_t>::read(v.items[0]);
    if (!seconds)
        return std::unexpected(seconds.error());
    auto nanoseconds = Codec<std::int32_t>::read(v.items[1]);
    if (!nanoseconds)
        return std::unexpected(nanoseconds.error());
    return models::SignedDuration{*seconds, *nanoseconds};
}

void Codec<models::SignedDuration>::write(Writer& w, const models::SignedDuration& d) {
    w.begin_array();
    w.integer(d.seconds);
    w.integer(d.nanoseconds);
    w.end_array();
}

} // namespace nimbrel_core::json
