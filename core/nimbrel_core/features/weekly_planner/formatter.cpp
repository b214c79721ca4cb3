/*
 * Turns the text outputs of a week's engine runs into one data structure, then prints that
 * structure as the planner report. Assembly sorts the results by run name, parses each one, drops
 * what an unknown birth time makes meaningless, renumbers the ranks and derives trends, combustion
 * and critical degrees. Printing reads only the assembled structure, never the raw results, so
 * assembly has to come first. The two halves share the list of failed run names: each section
 * looks itself up there to tell a calculation that failed from a week in which nothing happened.
 */
#include "nimbrel_core/features/weekly_planner/formatter.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::weekly_planner {

namespace log = nimbrel_core::logging;
using namespace parser::data_structures;
using formatter::data_structures::LunarPhase;
using astrolog::voc_parser::VocPeriod;

namespace {
// Every log line written here goes out under this one target, whether it comes from assembly or
// from printing.
constexpr std::string_view target = "nimbrel_core::features::weekly_planner::service";
// Each section starts with this string; its two line ends leave a blank line before the section's
// heading.
constexpr std::string_view rule = "------------------------------------------------------------\n\n";

// Cuts by characters rather than bytes, so a degree sign at the limit is not split in half. It
// walks from lead byte to lead byte and counts one character per step.
std::string_view preview_500(std::string_view text) {
    std::size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < 500) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        // The lead byte tells the length of the UTF-8 sequence: below 0xC0 one byte, from 0xC0
        // two, from 0xE0 three, from 0xF0 four. So "29°" takes three steps for four bytes. The
        // minimum keeps the position inside the text when its last sequence is incomplete, which
        // substr below relies on.
        bytes = std::min(text.size(), bytes + (lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2));
        ++chars;
    }
    return text.substr(0, bytes);
}

// The name must match in full. The list holds runs that returned an error as well as those
// assembly added because they were needed but absent from the results.
bool failed(const service::WeeklyPlannerData& data, std::string_view name) {
    return std::ranges::find(data.failed_runs, name) != data.failed_runs.end();
}

// The week's days whose runs of `prefix` failed, as "Wed Dec 31".
std::vector<std::string> failed_days(const service::WeeklyPlannerData& data, std::string_view prefix) {
    std::vector<std::string> out;
    auto start = utils::parse_iso_date(data.start_date);
    for (int k = 1; k <= 7; ++k) {
        // Run names carry the day's number from 1 to 7, so the names built here must stay the same
        // as those assemble_weekly_data sorts by.
        if (!failed(data, fmt::format("{}{}", prefix, k)))
            continue;
        // With an unreadable start date the day can still be named by its number, so the failure
        // is reported either way.
        if (!start) {
            out.push_back(fmt::format("day {}", k));
            continue;
        }
        // Day 1 is the start date itself, hence k - 1: a week starting 2025-12-29 has 2025-12-31
        // as day 3. Adding to sys_days carries over month and year ends.
        const auto day = utils::format_iso_date(date::sys_days{*start} + date::days{k - 1});
        out.push_back(formatter::helpers::get_day_of_week(day) + " " + utils::format_date_to_abbreviated(day));
    }
    return out;
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out;
}

// The date may be in either form get_day_of_week reads, month/day/year or year-month-day; the time
// is printed as the listing gave it.
std::string when(std::string_view date, std::string_view time) {
    return formatter::helpers::get_day_of_week(date) + " " + utils::format_date_to_abbreviated(date) + " " +
           std::string(time);
}
} // namespace

namespace service {

// Builds a key that tuples compare from left to right, year first, so 12/31/2025 sorts before
// 1/1/2026. Nothing here fails: a part that cannot be read falls back to 2025, 1, 1 or 0:00. For
// example "12/31/2025" with "1:05pm" gives {2025, 12, 31, 13, 5}.
std::tuple<std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>
parse_datetime_for_sorting(std::string_view date, std::string_view time) {
    std::int32_t year = 2025;
    std::uint32_t month = 1, day = 1;
    // Only a text without slashes and with exactly three dash-separated parts is read as
    // year-month-day. Everything else takes the slash branch, which uses as many parts as it
    // finds, so "3/14" becomes March 14 of the default year.
    if (date.find('/') == std::string_view::npos && utils::split(date, '-').size() == 3) {
        auto p = utils::split(date, '-');
        year = utils::parse_integer<std::int32_t>(p[0]).value_or(2025);
        month = utils::parse_integer<std::uint32_t>(p[1]).value_or(1);
        day = utils::parse_integer<std::uint32_t>(p[2]).value_or(1);
    } else {
        auto p = utils::split(date, '/');
        if (p.size() > 0)
            month = utils::parse_integer<std::uint32_t>(p[0]).value_or(1);
        if (p.size() > 1)
            day = utils::parse_integer<std::uint32_t>(p[1]).value_or(1);
        if (p.size() > 2)
            year = utils::parse_integer<std::int32_t>(p[2]).value_or(2025);
    }
    std::string t = utils::to_lower(time);
    // Must be noted before the suffix is cut off below, because the hour is corrected only after
    // the split.
    const bool pm = t.ends_with("pm");
    if (t.ends_with("am"))
        t.resize(t.size() - 2);
    if (t.ends_with("pm"))
        t.resize(t.size() - 2);
    auto tp = utils::split(t, ':');
    std::uint32_t hour = tp.size() > 0 ? utils::parse_integer<std::uint32_t>(tp[0]).value_or(0) : 0;
    std::uint32_t minute = tp.size() > 1 ? utils::parse_integer<std::uint32_t>(tp[1]).value_or(0) : 0;
    // Twelve is the special hour of this clock: 12:15pm stays 12, 12:15am becomes 0, and 1:15pm
    // becomes 13.
    if (pm)
        hour = hour == 12 ? 12 : hour + 12;
    else if (hour == 12)
        hour = 0;
    return {year, month, day, hour, minute};
}

// Every path returns a value: a failed run is not an error of the whole but a name in failed_runs,
// and the remaining sections are still filled. The daily texts are kept in the order of the
// results, and the transits and aspects parsed from them are appended in that same order.
std::expected<WeeklyPlannerData, std::string>
assemble_weekly_data(const std::vector<StepResult>& results, std::string_view start_date,
                     std::string_view end_date, const std::optional<models::BirthData>& person, bool has_natal_data,
                     bool birth_time_known, const std::optional<std::string>& display_timezone) {
    log::info(target, "Assembling weekly planner data from {} command results", results.size());
    WeeklyPlannerData data;
    data.start_date = std::string(start_date);
    data.end_date = std::string(end_date);
    std::vector<std::string> mundane, personal;
    std::optional<std::string> moon_around;
    std::optional<std::string> aspect_list, positions_start, positions_end, long_start, long_end;
    std::optional<std::string> motion_before, motion_after;
    std::optional<std::string> long_motion_end, natal_positions;
    // The instants of the days' and the Moon's dated lines.
    astrolog::listing_clock::LineInstants instants;
    for (const auto& r : results) {
        // A failed run leaves only its name behind. Its listing is not touched, since it is
        // dereferenced only past this check.
        if (!r.ok()) {
            data.failed_runs.push_back(r.name);
            continue;
        }
        // The instants of all successful runs are gathered in one table before any period is
        // detected, because a void-of-course period can begin in one run's listing and end in
        // another's.
        instants.add(r.listing->instants);
        // The daily runs are told by prefix and collected in lists, the others by their full name.
        // A name that fits none of these is passed over here; the lunar phases are such a case and
        // are read from the results again further down.
        if (r.name.starts_with("mundane_aspects_day_"))
            mundane.emplace_back(r.text());
        else if (r.name.starts_with("personal_transits_day_"))
            personal.emplace_back(r.text());
        else if (r.name == service::moon_around_run)
            moon_around = std::string(r.text());
        else if (r.name == "aspect_list")
            aspect_list = std::string(r.text());
        else if (r.name == "positions_start")
            positions_start = std::string(r.text());
        else if (r.name == "positions_end")
            positions_end = std::string(r.text());
        else if (r.name == "long_term_transits_start")
            long_start = std::string(r.text());
        else if (r.name == "long_term_transits_end")
            long_end = std::string(r.text());
        else if (r.name == service::aspect_motion_before_run)
            motion_before = std::string(r.text());
        else if (r.name == service::aspect_motion_after_run)
            motion_after = std::string(r.text());
        else if (r.name == service::long_term_motion_end_run)
            long_motion_end = std::string(r.text());
        else if (r.name == service::natal_positions_run)
            natal_positions = std::string(r.text());
    }
    // Treats an empty output like an absent one, so the parsers behind this check are given text
    // only.
    auto present = [](const std::optional<std::string>& o) { return o && !o->empty(); };
    // A run a person's week needs that could not be built (no birth moment
    // in UTC) is reported as failed, not as a sky without transits.
    if (person) {
        std::vector<std::string> needed = {"long_term_transits_start", "long_term_transits_end",
                                           std::string(service::long_term_motion_end_run),
                                           std::string(service::natal_positions_run), "positions_start",
                                           "positions_end"};
        // These seven names follow the same numbering failed_days looks up, so a day that was not
        // built shows in the report as a failed day.
        for (int k = 1; k <= 7; ++k)
            needed.push_back(fmt::format("personal_transits_day_{}", k));
        // The search goes through the results and not through failed_runs: a run that was tried
        // and failed is in the results already and is not entered a second time.
        for (const auto& name : needed)
            if (std::ranges::none_of(results, [&](const StepResult& r) { return r.name == name; })) {
                log::info(target, "Run {} was not built; its section reports a failed calculation", name);
                data.failed_runs.push_back(name);
            }
    }
    log::info(target,
              "Extracted outputs: {} daily aspects, {} personal transits, long_term_start={}, long_term_end={}, "
              "positions_start={}, positions_end={}, aspect_list={}",
              mundane.size(), personal.size(), present(long_start), present(long_end), present(positions_start),
              present(positions_end), present(aspect_list));

    for (std::size_t i = 0; i < mundane.size(); ++i) {
        auto parsed = parser::parsers::parse_mundane_daily_aspects(mundane[i]);
        log::info(target, "Parsed {} aspects from day {}", parsed.size(), i + 1);
        data.mundane_aspects.insert(data.mundane_aspects.end(), parsed.begin(), parsed.end());
    }
    log::info(target, "Parsed {} total mundane aspects", data.mundane_aspects.size());
    // The days around the week lend the periods that overlap it: one in
    // progress when it begins, and the sign change ending one begun on its
    // last day. Their sign changes are not the week's.
    std::vector<std::string> moon_days;
    if (moon_around)
        moon_days.push_back(*moon_around);
    moon_days.insert(moon_days.end(), mundane.begin(), mundane.end());
    data.voc_periods = parser::parse_and_detect_voc_periods(moon_days, instants);
    // The sign changes are parsed from a text of the week's own days, apart from moon_days, which
    // also holds the surrounding ones. The line end after each day keeps its last line from
    // running into the first line of the next.
    std::string week_days;
    for (const auto& day : mundane)
        week_days += day + "\n";
    for (auto& event : astrolog::voc_parser::parse_moon_events(week_days))
        if (event.is_sign_change())
            data.sign_changes.push_back(std::move(event));
    // Midnight of a day as the listings' plain calendar values.
    auto midnight = [](date::sys_days day) {
        const date::year_month_day ymd{day};
        // Going through the same parse_datetime as the periods' own dates makes the values
        // comparable. 2025-12-29 is handed over as "12/29/2025" with "12:00am".
        return astrolog::voc_parser::parse_datetime(
            fmt::format("{}/{}/{}", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year())), "12:00am");
    };
    if (const auto first = utils::parse_iso_date(start_date)) {
        const auto from = midnight(date::sys_days{*first});
        // Drops the periods that were over before the week began. The comparison is strict, so one
        // that ends exactly at the first midnight stays, and so does one that began earlier and
        // runs into the week.
        std::erase_if(data.voc_periods, [&](const astrolog::voc_parser::VocPeriod& p) {
            return astrolog::voc_parser::parse_datetime(p.end.date, p.end.time) < from;
        });
    }
    if (const auto last = utils::parse_iso_date(end_date)) {
        // The end date belongs to the week, so the limit is the midnight after it: for a week
        // ending 2026-01-04 a period starting late on the 4th is kept and one starting at 12:00am
        // on the 5th is dropped.
        const auto to = midnight(date::sys_days{*last} + date::days{1});
        std::erase_if(data.voc_periods, [&](const astrolog::voc_parser::VocPeriod& p) {
            return astrolog::voc_parser::parse_datetime(p.start.date, p.start.time) >= to;
        });
    }
    log::info(target, "Detected {} VOC periods", data.voc_periods.size());

    if (personal.empty())
        log::info(target, "No personal transits outputs to parse");
    for (std::size_t k = 0; k < personal.size(); ++k) {
        if (personal[k].empty())
            continue;
        auto parsed = parser::parsers::parse_personal_transits_td(personal[k]);
        log::info(target, "Parsed {} personal transits from day {} ({} bytes)", parsed.size(), k + 1,
                  personal[k].size());
        // Tested before the birth-time filter below, so that the warning speaks of a text the
        // parser found nothing in and not of transits removed on purpose.
        if (parsed.empty()) {
            log::info(target, "WARNING: Parser returned 0 transits from non-empty output for day {}!", k + 1);
            log::info(target, "First 500 chars of output:\n{}", preview_500(personal[k]));
        }
        // Without a birth time the natal angles and the points reckoned from
        // them belong to an assumed noon chart, and its Moon is too far from
        // the real one to time a transit by.
        if (!birth_time_known)
            std::erase_if(parsed, [](const PersonalTransit& t) {
                return astrolog::formatter::untimed_chart_omits(t.natal_planet);
            });
        data.personal_transits.insert(data.personal_transits.end(), parsed.begin(), parsed.end());
    }
    if (!personal.empty())
        log::info(target, "Parsed {} total personal transits from {} days", data.personal_transits.size(),
                  personal.size());

    // The start and the end of the week take the same path: parse, filter, then number the rows
    // from 1. If the second of three rows is filtered out, the other two are ranked 1 and 2. An
    // absent or empty output gives an empty list; whether the run failed is recorded in
    // failed_runs.
    auto long_term = [&](const std::optional<std::string>& output, std::string_view which) {
        std::vector<LongTermTransit> parsed;
        if (!present(output)) {
            log::info(target, "No long-term {} output to parse", which);
            return parsed;
        }
        parsed = parser::parsers::parse_long_term_transits(*output);
        log::info(target, "Parsed {} long-term transits ({}) from {} bytes", parsed.size(), which, output->size());
        if (parsed.empty())
            log::info(target, "WARNING: Parser returned 0 long-term transits from non-empty {} output!", which);
        if (!birth_time_known)
            std::erase_if(parsed, [](const LongTermTransit& t) {
                return astrolog::formatter::untimed_chart_omits(t.natal_planet);
            });
        // The engine ranks every transit it lists; the table ranks the ones
        // it shows.
        for (std::size_t i = 0; i < parsed.size(); ++i)
            parsed[i].rank = static_cast<decltype(parsed[i].rank)>(i + 1);
        return parsed;
    };
    data.long_term_transits_start = long_term(long_start, "start");
    data.long_term_transits_end = long_term(long_end, "end");
    log::info(target, "Parsed {} long-term transits (start), {} (end)", data.long_term_transits_start.size(),
              data.long_term_transits_end.size());
    // Both lists are kept for calculate_transit_trend: this one supplies the moving body as it
    // stands at the week's end, the natal one the fixed point it moves against.
    data.long_term_sky_end = astrolog::motion::parse_body_motions(long_motion_end.value_or(""));
    data.natal_motions = astrolog::motion::parse_body_motions(natal_positions.value_or(""));

    const auto start_positions =
        present(positions_start) ? parser::parsers::parse_planetary_positions(*positions_start)
                                 : std::vector<PlanetaryPosition>{};
    const auto end_positions = present(positions_end) ? parser::parsers::parse_planetary_positions(*positions_end)
                                                      : std::vector<PlanetaryPosition>{};
    log::info(target, "Parsed {} positions (start), {} (end)", start_positions.size(), end_positions.size());

    if (present(aspect_list)) {
        data.aspect_list = parser::parsers::parse_aspect_list(*aspect_list);
        // The aspect listing is parsed twice, once for the aspects and once for the motions of the
        // bodies. The runs before and after it add two more sets of motions for the trend; when
        // one of them is absent, an empty text is parsed in its place.
        const auto motions = parser::parsers::parse_body_motions(*aspect_list);
        const auto before = parser::parsers::parse_body_motions(motion_before.value_or(""));
        const auto after = parser::parsers::parse_body_motions(motion_after.value_or(""));
        // Ranked among the aspects the table shows, as the long-term table is.
        for (std::size_t i = 0; i < data.aspect_list.size(); ++i) {
            // Taken by reference, as both the trend and the rank are written back into the stored
            // entry. The rank is its position in the list, counted from 1.
            auto& e = data.aspect_list[i];
            e.trend = parser::parsers::aspect_trend(e, motions, before, after);
            e.rank = static_cast<decltype(e.rank)>(i + 1);
        }
        log::info(target, "Parsed {} aspect list entries from {} bytes", data.aspect_list.size(), aspect_list->size());
        if (data.aspect_list.empty()) {
            log::info(target, "WARNING: Parser returned 0 aspect list entries from non-empty output!");
            log::info(target, "First 500 chars of output:\n{}", preview_500(*aspect_list));
        }
    } else {
        log::info(target, "No aspect list output to parse");
    }
    log::info(target, "Parsed {} aspect list entries", data.aspect_list.size());

    // The week's phases may come from two months' listings.
    auto phases = joined_lunar_phases_output(results, start_date, end_date);
    // When the joined listing is missing and the second month's run is the one that failed, the
    // first month's listing is used alone. moon_activity then prints the phases it has and names
    // the month it lacks.
    if (!phases && std::ranges::find(data.failed_runs, std::string(next_month_lunar_phases_run)) !=
                       data.failed_runs.end())
        for (const auto& r : results)
            if (r.name == "lunar_phases" && r.ok())
                phases = std::string(r.text());
    // No listing and no failed run to explain it would print as a week without phases. Entering
    // the name here makes the section report a failed calculation instead; the prefix test avoids
    // adding it when a phase run is listed as failed already.
    if (!phases && std::ranges::none_of(data.failed_runs, [](const std::string& n) { return n.starts_with("lunar_phases"); }))
        data.failed_runs.push_back("lunar_phases");
    if (phases && !phases->empty()) {
        // The listing can reach beyond the week, so the two dates are passed along to the parser.
        data.lunar_phases = parser::parsers::parse_lunar_phases(*phases, start_date, end_date);
        log::info(target, "Parsed {} lunar phases from {} bytes of output", data.lunar_phases.size(), phases->size());
        if (data.lunar_phases.empty()) {
            log::info(target, "WARNING: Parser returned 0 lunar phases from non-empty output!");
            log::info(target, "First 500 chars of output:\n{}", preview_500(*phases));
        }
    } else {
        log::info(target, "No lunar phases output to parse");
    }
    log::info(target, "Parsed {} lunar phases", data.lunar_phases.size());

    // Both ends are needed, as each status compares the two. The text of the end positions is
    // parsed again for the speeds, which decide the trend; it can be dereferenced here because
    // end_positions is filled only from a text that was present.
    if (!start_positions.empty() && !end_positions.empty())
        data.combustion = parser::combustion::calculate_combustion_with_trend(
            start_positions, end_positions, astrolog::motion::parse_body_motions(*positions_end));
    log::info(target, "Calculated {} combustion statuses", data.combustion.size());
    // Only the positions at the start of the week are examined for critical degrees, so this works
    // even when the end positions are absent.
    if (!start_positions.empty())
        data.critical_degrees = parser::critical_degrees::find_critical_degrees(start_positions);
    log::info(target, "Found {} critical degrees", data.critical_degrees.size());

    // A zone that moves across the date line can leave out a whole calendar day, so each day of
    // the week, the last one included, is checked in the display zone. The error text of a day
    // that did not exist is stored as it is and printed right under the header. If either date
    // cannot be read, no day is checked.
    if (const auto first = utils::parse_iso_date(start_date), last = utils::parse_iso_date(end_date); first && last) {
        const utils::Zone* zone = utils::display_zone(display_timezone);
        for (auto day = date::local_days{*first}; day <= date::local_days{*last}; day += date::days{1})
            if (auto existed = utils::check_day_existed(zone, day); !existed)
                data.skipped_days.push_back(existed.error());
    }

    // Without a person the name stays unset, which the header is later told as an absent value.
    if (person)
        data.person_name = person->name;
    data.display_timezone = display_timezone;
    data.birth_time_known = birth_time_known;
    data.has_natal_data = has_natal_data;
    return data;
}

} // namespace service

namespace formatter {

namespace helpers {
// Reads month/day/year or year-month-day and returns an empty string for everything else.
// "12/31/2025" and "2025-12-31" both give "Wed".
std::string get_day_of_week(std::string_view date) {
    std::int64_t y = 0, m = 0, d = 0;
    auto slash = utils::split(date, '/');
    auto dash = utils::split(date, '-');
    if (slash.size() == 3) {
        m = utils::parse_integer<std::int64_t>(slash[0]).value_or(0);
        d = utils::parse_integer<std::int64_t>(slash[1]).value_or(0);
        y = utils::parse_integer<std::int64_t>(slash[2]).value_or(0);
    } else if (dash.size() == 3) {
        y = utils::parse_integer<std::int64_t>(dash[0]).value_or(0);
        m = utils::parse_integer<std::int64_t>(dash[1]).value_or(0);
        d = utils::parse_integer<std::int64_t>(dash[2]).value_or(0);
    }
    // Parts that could not be read are 0 and are refused here. The test runs on the wide integers
    // because the calendar types below store less: a day of 257 would be cut to 1 and pass as
    // valid.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return "";
    const date::year_month_day ymd{date::year{int(y)}, date::month{unsigned(m)}, date::day{unsigned(d)}};
    // The ranges above still let through days a month does not have, such as 2/29/2025; the
    // calendar check refuses those.
    if (!ymd.ok())
        return "";
    static constexpr std::string_view names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // c_encoding counts from Sunday as 0, so the table has to begin with "Sun"; Wednesday is 3.
    return std::string(names[date::weekday{date::sys_days{ymd}}.c_encoding()]);
}

// Used for display only. The stored aspects keep their three-letter form, which comparisons such
// as the one with "Con" in combustion_section depend on. An abbreviation not listed here is
// returned unchanged.
std::string expand_aspect_name(std::string_view a) {
    if (a == "Con")
        return "Conjunction";
    if (a == "Opp")
        return "Opposition";
    if (a == "Squ")
        return "Square";
    if (a == "Tri")
        return "Trine";
    if (a == "Sex")
        return "Sextile";
    return std::string(a);
}

// Prints whole hours and two-digit minutes. The hours are not folded into days: 65 minutes give
// "1:05" and 1505 minutes give "25:05". When the length cannot be determined, a question mark
// takes its place.
std::string calculate_voc_duration(const VocPeriod& period, const utils::Zone* zone) {
    const auto minutes = astrolog::listing_clock::voc_minutes(period, zone);
    if (!minutes)
        return "?";
    return fmt::format("{}:{:02}", *minutes / 60, *minutes % 60);
}

// Judges the trend from the motion at the week's end rather than from the difference of two orbs.
// The transit has to be in both listings, and its aspect angle, the moving body and the natal body
// all have to be found; if one of them is missing the answer is "Unknown", never a guess.
std::string calculate_transit_trend(const LongTermTransit& t, const std::vector<LongTermTransit>& start,
                                    const std::vector<LongTermTransit>& end,
                                    const std::vector<astrolog::motion::BodyMotion>& sky_at_end,
                                    const std::vector<astrolog::motion::BodyMotion>& natal) {
    namespace motion = astrolog::motion;
    // Rank, orb and power are left out of the comparison, as they change over the week; the two
    // bodies and the aspect make it the same transit.
    auto same = [&](const LongTermTransit& x) {
        return x.transiting_planet == t.transiting_planet && x.aspect == t.aspect && x.natal_planet == t.natal_planet;
    };
    auto a = std::ranges::find_if(start, same);
    auto b = std::ranges::find_if(end, same);
    // The start entry is needed only as proof that the transit was listed then. The end entry also
    // supplies the side of the orb further down.
    if (a == start.end() || b == end.end())
        return "Unknown";
    const auto angle = motion::aspect_angle(t.aspect);
    const auto* moving = motion::find_body(sky_at_end, t.transiting_planet);
    const auto* fixed = motion::find_body(natal, t.natal_planet);
    if (!angle || !moving || !fixed)
        return "Unknown";
    // Works on a copy, because the speed is changed for this calculation while the natal list is
    // shared by every row of the table.
    motion::BodyMotion birth = *fixed;
    birth.speed = 0; // the birth chart does not move
    // Listed at 0.000° a day, the body is at its station: the orb stands.
    if (moving->speed == 0)
        return "Stable";
    // An orb sign of 0 tells nothing about the side, so the value stays unset and aspect_trend has
    // to do without it.
    std::optional<int> side;
    if (b->orb_sign != 0)
        side = b->orb_sign;
    auto trend = motion::aspect_trend(*moving, birth, *angle, side);
    // Places that read alike to the second are exact at that moment, and
    // the moving body takes the aspect apart.
    if (!trend && motion::reads_exact(*moving, birth, *angle))
        trend = motion::Trend::Separating;
    if (!trend)
        return "Unknown";
    return *trend == motion::Trend::Applying ? "Applying" : "Separating";
}
} // namespace helpers

namespace sections {
using helpers::expand_aspect_name;

namespace {
// There is no default label, so a compiler that warns about switches can point out a new section
// without a line. Until it had one, it would appear in the numbered list with no description.
std::string_view data_section_line(DataSection section) {
    switch (section) {
    case DataSection::MoonActivity: return "MOON ACTIVITY: Lunar cycles including VOC periods, sign changes, and phases";
    case DataSection::MundaneAspects: return "MUNDANE ASPECTS: Collective planetary aspects affecting everyone";
    case DataSection::PersonalTransits: return "PERSONAL TRANSITS: Individual transits to your natal chart";
    case DataSection::LongTermTransits: return "LONG-TERM TRANSITS: Outer planet influences with power rankings";
    case DataSection::Combustion: return "COMBUSTION/CAZIMI: Mercury and Venus proximity to the Sun";
    case DataSection::CriticalDegrees: return "CRITICAL DEGREES: Planets at significant degrees (0°, 29°, 28°30'+)";
    }
    return {};
}
} // namespace

// The list of present sections drives the whole prompt: it is numbered in the given order, and
// hints tied to a section appear only if that section is in it. A report without a person and
// without combustion data lists just the Moon activity and the mundane aspects, as 1 and 2,
// without gaps.
std::string format_ai_interpretation_prompt(std::span<const DataSection> present) {
    std::string out(rule);
    out += "You are an expert astrologer analyzing this weekly planner data.\n"
           "\n"
           "Please provide a comprehensive interpretation that helps the user\n"
           "understand the astrological influences for this week.\n"
           "\n"
           "DATA SECTIONS:\n"
           "\n";
    for (std::size_t i = 0; i < present.size(); ++i)
        out += fmt::format("{}. {}\n", i + 1, data_section_line(present[i]));
    // A marker is asked about only where the report has the section that
    // shows it: a week without a person has no transits to a chart, no
    // positions and so no critical degrees or Cazimi.
    const auto has = [&](DataSection section) { return std::ranges::find(present, section) != present.end(); };
    out += "\n"
           "PRIORITIZATION:\n"
           "\n"
           "- Focus on exact aspects and transits (closer orbs = stronger influence)\n"
           "- Pay attention to applying vs separating trends\n"
           "- Consider VOC periods for timing decisions\n";
    if (has(DataSection::CriticalDegrees))
        out += "- Note critical degrees for heightened planetary energy\n";
    if (has(DataSection::PersonalTransits))
        out += "- Emphasize personal transits over mundane aspects for individual guidance\n";
    out += "\n"
           "TIMING MARKERS:\n"
           "\n"
           "- Applying = getting stronger, Separating = getting weaker\n"
           "- VOC periods = avoid new beginnings, good for completion\n";
    if (has(DataSection::Combustion))
        out += "- Cazimi = heart of the Sun, powerful but brief influence\n";
    if (has(DataSection::CriticalDegrees))
        out += "- Anaretic degrees = urgent, crisis energy requiring action\n";
    out += "\n"
           "INTERPRETATION GUIDELINES:\n"
           "\n"
           "- Synthesize multiple factors rather than listing individual aspects\n"
           "- Provide practical guidance for the week ahead\n"
           "- Balance optimism with realistic cautions\n"
           "- Consider the overall energy flow and themes\n"
           "- Suggest optimal timing for important activities\n";
    return out;
}
} // namespace sections

} // namespace formatter

namespace service {

namespace {
using formatter::helpers::expand_aspect_name;

// Holds just the three texts of a printed line, so the event's variant is resolved once, before
// sorting.
struct SignChangeLine {
    std::string date, time, sign;
};

// Takes the items by value and returns the sorted copy, which leaves the const planner data
// untouched. The sort is stable: entries with the same minute keep the order in which they were
// parsed.
template <class T, class Key>
std::vector<T> sorted(std::vector<T> items, Key key) {
    std::ranges::stable_sort(items, [&](const T& a, const T& b) { return key(a) < key(b); });
    return items;
}

// Failure notices come first, then periods, sign changes and phases. The Moon's events are read
// from the daily mundane runs, so one failed day is reported both here and in the mundane section,
// each time with what that section lacks.
std::string moon_activity(const WeeklyPlannerData& data) {
    std::string out(rule);
    out += "MOON ACTIVITY:\n\n";
    const auto days = failed_days(data, "mundane_aspects_day_");
    if (!days.empty())
        out += "Calculation failed for " + join(days) +
               ": void-of-course periods and sign changes of those days are missing\n\n";
    // Without the days around the week a void in progress when it begins,
    // or one begun on its last day, has no known start or end: say so
    // rather than show the week as if it had none.
    if (failed(data, moon_around_run))
        out += "Calculation failed for the days around the week: void-of-course periods begun before the week "
               "or ending after it are missing\n\n";
    const utils::Zone* zone = utils::display_zone(data.display_timezone);
    // The periods come from several runs, so they are put in order of their start before printing;
    // the same is done below for sign changes and phases.
    const auto periods = sorted(data.voc_periods, [](const VocPeriod& p) {
        return parse_datetime_for_sorting(p.start.date, p.start.time);
    });
    if (periods.empty()) {
        out += "No VOC periods this week\n\n";
    } else {
        out += "VOC Periods:\n";
        for (const auto& p : periods)
            out += when(p.start.date, p.start.time) + " - " + when(p.end.date, p.end.time) +
                   " (Duration: " + formatter::helpers::calculate_voc_duration(p, zone) + ")\n";
        out += "\n";
    }
    std::vector<SignChangeLine> changes;
    // get_if yields null for an event of another kind, so only sign changes reach the list,
    // whatever the data holds.
    for (const auto& e : data.sign_changes)
        if (const auto* c = std::get_if<astrolog::voc_parser::SignChange>(&e.kind))
            changes.push_back({e.date, e.time, c->to_sign});
    log::info(target, "Read {} sign changes of the week", changes.size());
    changes = sorted(changes, [](const SignChangeLine& c) { return parse_datetime_for_sorting(c.date, c.time); });
    if (changes.empty()) {
        out += "No sign changes this week\n\n";
    } else {
        out += "Sign Changes:\n";
        for (const auto& c : changes)
            out += when(c.date, c.time) + ": Moon enters " + c.sign + "\n";
        out += "\n";
    }
    const auto phases =
        sorted(data.lunar_phases, [](const LunarPhase& p) { return parse_datetime_for_sorting(p.date, p.time); });
    // Three cases in this order: the phases failed altogether, only the second month failed, or
    // nothing failed. The first hides the second, so the section never reports both.
    if (failed(data, "lunar_phases")) {
        out += "Lunar phases: calculation failed\n";
    } else if (failed(data, next_month_lunar_phases_run)) {
        // The start date's month was listed; the end date's month was not.
        const auto end = utils::parse_iso_date(data.end_date);
        // Months count from 1 and the name table from 0: a week ending 2026-01-04 takes
        // month_names[0] and the year 2026. If the end date cannot be read, a general wording
        // stands in for the name.
        const std::string month =
            end ? fmt::format("{} {}", utils::month_names[unsigned(end->month()) - 1], int(end->year()))
                : std::string("the next month");
        // The phases of the month that was listed are still shown, and the line after them limits
        // the gap to the other month.
        if (phases.empty())
            out += "No lunar phases before " + month + "\n";
        else
            out += "Lunar Phases:\n";
        for (const auto& p : phases)
            out += when(p.date, p.time) + ": " + p.phase + "\n";
        out += "Lunar phases of " + month + ": calculation failed\n";
    } else if (phases.empty()) {
        out += "No lunar phases this week\n";
    } else {
        out += "Lunar Phases:\n";
        for (const auto& p : phases)
            out += when(p.date, p.time) + ": " + p.phase + "\n";
    }
    return out;
}

// Two independent sources feed this section: the daily runs give the aspects that become exact,
// the aspect_list run gives the ranked table. Each reports its own failure, so one can be missing
// while the other is printed. The daily aspects appear in the order assembly stored them.
std::string mundane_aspects(const WeeklyPlannerData& data) {
    std::string out(rule);
    out += "MUNDANE ASPECTS:\n\n";
    const auto days = failed_days(data, "mundane_aspects_day_");
    if (!days.empty())
        out += "Calculation failed for " + join(days) + ": aspects of those days are missing\n\n";
    if (data.mundane_aspects.empty()) {
        out += "No aspects perfecting this week\n\n";
    } else {
        out += "Aspects Perfecting This Week:\n";
        for (const auto& a : data.mundane_aspects)
            out += when(a.date, a.time) + ": " + a.planet1 + " " + expand_aspect_name(a.aspect) + " " + a.planet2 + "\n";
        out += "\n";
    }
    if (failed(data, "aspect_list")) {
        out += "Major aspects in effect: calculation failed\n";
    } else if (data.aspect_list.empty()) {
        out += "No major aspects in effect\n";
    } else {
        out += "Major Aspects In Effect:\n";
        out += "Rank | Aspect              | Orb    | Power | Trend\n";
        out += "-----|---------------------|--------|-------|----------\n";
        // The widths must match the heading and the dashes above. They are minimums: "Sun Square
        // Mars" has 15 characters and gets four spaces to reach 19, while a longer text is printed
        // whole and not cut.
        for (const auto& e : data.aspect_list)
            out += fmt::format(" {:>3} | {:<19} | {:>6} | {:>5.2f} | {}\n", e.rank,
                               e.planet1 + " " + expand_aspect_name(e.aspect) + " " + e.planet2, e.orb, e.power,
                               e.trend);
    }
    return out;
}

std::string personal_transits(const WeeklyPlannerData& data) {
    std::string out(rule);
    out += "PERSONAL TRANSITS:\n\n";
    const auto days = failed_days(data, "personal_transits_day_");
    // Seven is the number of days failed_days looks at. If all of them failed there is nothing to
    // list, so one line replaces the whole section; with fewer failures the missing days are named
    // and the rest is shown.
    if (days.size() == 7) {
        out += "Personal transits: calculation failed\n";
        return out;
    }
    if (!days.empty())
        out += "Calculation failed for " + join(days) + ": transits of those days are missing\n\n";
    // These are pointers into the planner data, which is const and outlives them, so nothing is
    // copied. Each group keeps the order of the stored transits.
    std::vector<const PersonalTransit*> planets, moon;
    for (const auto& t : data.personal_transits)
        (t.transiting_planet == "Moon" ? moon : planets).push_back(&t);
    if (planets.empty()) {
        out += "No planetary transits this week\n\n";
    } else {
        out += "Planetary Transits:\n";
        for (const auto* t : planets)
            out += when(t->date, t->time) + ": " + t->transiting_planet + " " + expand_aspect_name(t->aspect) +
                   " natal " + t->natal_planet + "\n";
        out += "\n";
    }
    if (moon.empty()) {
        out += "No Moon transits this week\n";
    } else {
        out += "Moon Transits:\n";
        for (const auto* t : moon)
            out += when(t->date, t->time) + ": Moon " + expand_aspect_name(t->aspect) + " natal " + t->natal_planet +
                   "\n";
    }
    // Assembly has removed the natal points that depend on the birth time, and this note tells the
    // reader so.
    if (!data.birth_time_known)
        out += "\n" + std::string(astrolog::header::natal_moon_untimed_note) + "\n";
    return out;
}

// The rows, with their ranks, orbs and powers, are those of the week's start; the week's end
// contributes the trend alone. A transit listed only at the end therefore has no row, and one
// listed only at the start shows "Unknown".
std::string long_term_transits(const WeeklyPlannerData& data) {
    std::string out(rule);
    out += "LONG-TERM TRANSITS:\n\n";
    if (failed(data, "long_term_transits_start")) {
        out += "Long-term transits: calculation failed\n";
    } else if (data.long_term_transits_start.empty()) {
        out += "No significant long-term transits this week\n";
    } else {
        out += "Rank | Transit                    | Orb    | Power | Trend\n";
        out += "-----|----------------------------|--------|-------|----------\n";
        for (const auto& t : data.long_term_transits_start)
            out += fmt::format(" {:>3} | {:<26} | {:>6} | {:>5.2f} | {}\n", t.rank,
                               t.transiting_planet + " " + expand_aspect_name(t.aspect) + " natal " + t.natal_planet,
                               t.orb, t.power,
                               formatter::helpers::calculate_transit_trend(t, data.long_term_transits_start,
                                                                           data.long_term_transits_end,
                                                                           data.long_term_sky_end,
                                                                           data.natal_motions));
        // If any of these three runs is missing the table is still valid, but its trends read
        // "Unknown"; the line below gives the reason.
        if (failed(data, "long_term_transits_end") || failed(data, service::long_term_motion_end_run) ||
            failed(data, service::natal_positions_run))
            out += "\nTrend: calculation failed (the end of the week was not computed)\n";
    }
    return out;
}

// Needs the positions of both ends, so the failure of either one replaces the section's content.
std::string combustion_section(const WeeklyPlannerData& data) {
    std::string out(rule);
    out += "COMBUSTION/CAZIMI STATUS:\n\n";
    if (failed(data, "positions_start") || failed(data, "positions_end")) {
        out += "Combustion: calculation failed\n";
        return out;
    }
    for (const auto& c : data.combustion) {
        // The named state is the one at the week's end, while both separations are shown, rounded
        // to one decimal place.
        out += fmt::format("{}: {} ({:.1f}° → {:.1f}°, {})", c.planet, parser::combustion::to_string(c.end_state),
                           c.start_separation, c.end_separation, parser::combustion::to_string(c.trend));
        // The two ends can hide the week's conjunction with the Sun; the
        // week's exact aspects have it.
        const auto is_planet = [&](std::string_view name) { return name == c.planet || name == c.planet.substr(0, 4); };
        // The Sun can be either partner of the aspect, and the planet may be written in full or
        // cut to four letters, such as "Merc" for "Mercury". Every match is appended to the
        // planet's line with its date and time.
        for (const auto& a : data.mundane_aspects)
            if (a.aspect == "Con" && ((a.planet1 == "Sun" && is_planet(a.planet2)) ||
                                      (a.planet2 == "Sun" && is_planet(a.planet1))))
                out += ", exact conjunction " + when(a.date, a.time);
        out += "\n";
    }
    return out;
}

std::string critical_degrees_section(const WeeklyPlannerData& data) {
    using parser::critical_degrees::CriticalDegreeKind;
    std::string out(rule);
    out += "CRITICAL DEGREES:\n\n";
    if (failed(data, "positions_start")) {
        out += "Critical degrees: calculation failed\n";
        return out;
    }
    // An empty list after the check above means the positions were computed and no planet
    // qualified, which is worth saying.
    if (data.critical_degrees.empty()) {
        out += "(None this week)\n";
        return out;
    }
    const std::pair<CriticalDegreeKind, std::string_view> groups[] = {
        {CriticalDegreeKind::Anaretic, "Anaretic (29°):\n"},
        {CriticalDegreeKind::FreshIngress, "Fresh Ingress (0°):\n"},
        {CriticalDegreeKind::ApproachingAnaretic, "Approaching Anaretic (28°30'+):\n"},
    };
    // The groups are printed in the fixed order of the table above, and planets keep their stored
    // order within a group.
    for (const auto& [kind, title] : groups) {
        std::string lines;
        // Degree and minute are printed from the integer fields, with the minute padded to two
        // digits: 29 and 5 give 29°05'.
        for (const auto& c : data.critical_degrees)
            if (c.kind == kind)
                lines += fmt::format("- {} at {}°{:02}' {}\n", c.planet, c.degree, c.minute, c.sign);
        // A kind without planets leaves out its title as well.
        if (lines.empty())
            continue;
        out += std::string(title) + lines;
        // The blank line separates a group from a following one; the last kind in the table has
        // none after it.
        if (kind != CriticalDegreeKind::ApproachingAnaretic)
            out += "\n";
    }
    return out;
}

// Puts the report together and records each section as it is written. Whatever is appended to the
// output has to be entered in the list in the same order, because the closing prompt numbers and
// describes its sections from that list.
std::string format_with_header(const WeeklyPlannerData& data, const std::string& header) {
    log::info(target, "Formatting weekly planner output");
    using formatter::sections::DataSection;
    // The Moon and mundane sections are part of every report; the others are added only when their
    // conditions below hold.
    std::vector<DataSection> present = {DataSection::MoonActivity, DataSection::MundaneAspects};
    std::string out = header;
    // Days that the display zone left out are mentioned directly after the header, before the
    // sections that would seem to lack them.
    for (const auto& skipped : data.skipped_days)
        out += skipped + "\n";
    out += moon_activity(data);
    out += mundane_aspects(data);
    if (data.has_natal_data) {
        out += personal_transits(data);
        out += long_term_transits(data);
        present.insert(present.end(), {DataSection::PersonalTransits, DataSection::LongTermTransits});
    }
    // With a person the positions were run: a failed run is said, not left out.
    if (!data.combustion.empty() ||
        (data.has_natal_data && (failed(data, "positions_start") || failed(data, "positions_end")))) {
        // The section is reached with statuses to show, or with a failure to report for a chart
        // that needed the positions.
        out += combustion_section(data);
        present.push_back(DataSection::Combustion);
    }
    // Without a person no positions were computed, so there is nothing to say.
    if (data.has_natal_data) {
        // Printed for every natal chart, even with no findings, since the section itself tells a
        // failed run from an empty result.
        out += critical_degrees_section(data);
        present.push_back(DataSection::CriticalDegrees);
    }
    out += formatter::sections::format_ai_interpretation_prompt(present);
    return out;
}

std::string title(const WeeklyPlannerData& data) {
    return "WEEKLY PLANNER: " + data.start_date + " - " + data.end_date;
}

// The result points into the given string, so that string has to live as long as the view is used.
// Here it belongs to the planner data, which outlasts the header call. An unset value stays unset
// instead of becoming an empty text.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}
} // namespace

std::string format_weekly_planner_output(const WeeklyPlannerData& data) {
    return format_with_header(data, astrolog::header::format_planner_header(title(data), view(data.person_name),
                                                                           data.birth_time_known,
                                                                           view(data.display_timezone)));
}

// Gives the same report, with the time for the header supplied by the caller.
std::string format_weekly_planner_output(const WeeklyPlannerData& data, std::chrono::sys_seconds now) {
    return format_with_header(data, astrolog::header::format_planner_header(title(data), view(data.person_name),
                                                                           data.birth_time_known,
                                                                           view(data.display_timezone), now));
}

} // namespace service

} // namespace nimbrel_core::features::weekly_planner
