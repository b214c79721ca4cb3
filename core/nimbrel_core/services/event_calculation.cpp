/*
 * Runs the astrology engine for a year's listing, picks out Mercury's station lines and pairs them
 * into retrograde periods. A listing covers one year, so a period crossing New Year shows only one
 * of its stations there; the calculation then runs the neighbouring year to find the other half.
 * Text flows from the command through the line reader to the date and time extractors, and the
 * joined list is finally checked for gaps too long to be real. Pairing relies on the listing being
 * in time order.
 */
#include "nimbrel_core/services/event_calculation.hpp"

#include <chrono>
#include <limits>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::services {

namespace log = nimbrel_core::logging;
using models::EventPeriod;

namespace {

constexpr std::string_view target = "nimbrel_core::services::event_calculation";

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + utils::debug_quote(*text) + ")" : "None";
}

std::string debug_list(const std::vector<std::string_view>& tokens) {
    std::string out = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i)
            out += ", ";
        out += utils::debug_quote(tokens[i]);
    }
    return out + "]";
}

std::optional<std::uint32_t> number(std::string_view text) { return utils::parse_integer<std::uint32_t>(text); }

// Pads to ISO form, so year 2024, month 4 and day 1 give "2024-04-01". It formats the numbers as
// given and does not check that they form a real date.
std::string iso_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The first am/pm time among `tokens` as 24-hour "HH:MM:SS", or none. The
// engine lists a station's seconds when asked ("10:14:29pm"); a time without
// them ("10:14pm") is read at the start of its minute.
std::optional<std::string> find_time(const std::vector<std::string_view>& tokens) {
    for (auto token : tokens) {
        std::string lower = utils::to_lower(token);
        // The colon is required as well as the suffix, so an ordinary word that happens to end in
        // "am" or "pm" is passed over.
        if (lower.size() < 2 || !(ends_with(lower, "am") || ends_with(lower, "pm")) ||
            lower.find(':') == std::string::npos)
            continue;
        const bool pm = ends_with(lower, "pm");
        std::string_view rest = lower;
        while (rest.ends_with("am"))
            rest.remove_suffix(2);
        while (rest.ends_with("pm"))
            rest.remove_suffix(2);
        auto pieces = utils::split(rest, ':');
        // Two pieces are hour and minute, three add the second; any other count is not a time and
        // the search moves to the next token.
        if (pieces.size() != 2 && pieces.size() != 3)
            continue;
        auto hour = number(pieces[0]);
        auto minute = number(pieces[1]);
        auto second = pieces.size() == 3 ? number(pieces[2]) : std::optional<std::uint32_t>(0);
        if (!hour || !minute || !second)
            continue;
        // Noon and midnight are the special cases: "12:05pm" stays 12:05:00 while "12:05am"
        // becomes 00:05:00. Otherwise pm adds twelve, so "10:14:29pm" becomes 22:14:29. The wider
        // type keeps the addition from wrapping for a huge hour.
        std::uint64_t h = *hour;
        if (pm && h != 12)
            h += 12;
        else if (!pm && h == 12)
            h = 0;
        return fmt::format("{:02}:{:02}:{:02}", h, *minute, *second);
    }
    return std::nullopt;
}

// Looks for a date held in one token, month first: "4/15/2024" gives "2024-04-15". A token that
// fails a test does not end the search; the next one is tried.
std::optional<std::string> whole_date(const std::vector<std::string_view>& tokens, std::uint32_t year) {
    for (auto token : tokens) {
        if (token.find('/') == std::string_view::npos)
            continue;
        log::debug(target, "Found date-like part: {}", token);
        auto pieces = utils::split(token, '/');
        // The "1/2024" half of a date broken by a blank has two pieces and is skipped here, which
        // leaves it to `split_date`.
        if (pieces.size() != 3)
            continue;
        auto m = number(pieces[0]);
        auto d = number(pieces[1]);
        auto y = number(pieces[2]);
        if (!m || !d || !y)
            continue;
        log::debug(target, "Parsed date: month={}, day={}, year={}", *m, *d, *y);
        // A date of another year is not accepted as this listing's, so a station line carrying
        // just such a date counts as unreadable.
        if (*y != year) {
            log::debug(target, "Year mismatch: expected {}, got {}", year, *y);
            continue;
        }
        auto date = iso_date(*y, *m, *d);
        log::debug(target, "Converted to ISO format: {}", date);
        return date;
    }
    return std::nullopt;
}

// The engine pads one-digit days with a blank ("4/ 1/2024"), which splits
// the date into a month token ending in "/" and a day/year token.
std::optional<std::string> split_date(const std::vector<std::string_view>& tokens, std::uint32_t year) {
    // The bound is written as `i + 1 < size` because `size - 1` would wrap around for an empty
    // list.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        auto token = tokens[i];
        auto next = tokens[i + 1];
        if (!token.ends_with('/') || next.find('/') == std::string_view::npos)
            continue;
        // For the tokens "4/" and "1/2024" this leaves "4" as the month; the second token then
        // splits into day 1 and year 2024, giving "2024-04-01".
        auto month_text = token;
        while (month_text.ends_with('/'))
            month_text.remove_suffix(1);
        log::debug(target, "Found split date pattern: '{}' + '{}'", month_text, next);
        auto pieces = utils::split(next, '/');
        if (pieces.size() != 2)
            continue;
        auto m = number(month_text);
        auto d = number(utils::trim(pieces[0]));
        auto y = number(pieces[1]);
        if (!m || !d || !y)
            continue;
        log::debug(target, "Parsed split date: month={}, day={}, year={}", *m, *d, *y);
        if (*y != year)
            continue;
        auto date = iso_date(*y, *m, *d);
        log::debug(target, "Converted split date to ISO format: {}", date);
        return date;
    }
    return std::nullopt;
}

// What the reader does with the halves of the periods that cross the
// year's edges.
enum class EdgeStations { Drop, Keep };

// The listing of `year` read line by line; see `read_mercury_stations`.
YearStations read_stations(std::string_view output, std::uint32_t year, EdgeStations edges) {
    // The pieces are views into `output`, so the text must outlive this loop; the readings taken
    // from them own their strings.
    std::vector<std::string_view> lines;
    if (!output.empty()) {
        for (auto line : utils::split(output, '\n'))
            lines.push_back(line);
        // A final line feed ends the last line; it does not start another.
        if (output.ends_with('\n'))
            lines.pop_back();
    }
    log::debug(target, "Parsing Mercury stations from {} lines of output", lines.size());

    YearStations stations;
    // The latest readable station retrograde still waiting for its station direct.
    std::optional<StationReading> pending;
    // Only a station direct before every other station line, readable or
    // not, can be the end of last year's period.
    bool seen_station = false;
    // A closing station retrograde pairs with next year's first station
    // only when no station line, readable or not, came after it.
    bool pending_is_last = false;
    for (auto raw : lines) {
        // Listings with CRLF line ends leave the carriage return on the line after splitting at
        // the line feed.
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        auto line = utils::trim(raw);
        if (line.find("Mercury") == std::string_view::npos)
            continue;
        if (line.find("S/R") != std::string_view::npos) {
            log::debug(target, "Found S/R line: {}", line);
            seen_station = true;
            // Cleared before the date is read, so that an unreadable line still counts as a
            // station that came later than the pending one.
            pending_is_last = false;
            auto reading = EventCalculationService::extract_date_and_time_from_line(line, year);
            if (!reading) {
                log::warn(target, "Failed to extract date from S/R line: {}", line);
                continue;
            }
            log::info(target, "Found Mercury station retrograde: {} (UTC: {})", reading->first,
                      debug_optional(reading->second));
            // A new station retrograde replaces one still waiting, so the next station direct
            // pairs with the most recent. The replaced one yields no period.
            pending = std::move(reading);
            pending_is_last = true;
        } else if (line.find("S/D") != std::string_view::npos) {
            log::debug(target, "Found S/D line: {}", line);
            // Taken before the flag is set on the next line; the other way round, no line would
            // ever count as the first.
            const bool first = !seen_station;
            seen_station = true;
            pending_is_last = false;
            auto reading = EventCalculationService::extract_date_and_time_from_line(line, year);
            if (!reading) {
                // The pending retrograde is kept here, so a later station direct can still pair
                // with it. The period is then far too long, which `lost_station` detects when the
                // year is calculated.
                log::warn(target, "Failed to extract date from S/D line: {}", line);
                continue;
            }
            log::info(target, "Found Mercury station direct: {} (UTC: {})", reading->first,
                      debug_optional(reading->second));
            if (!pending) {
                // A direct station with no partner is kept just when it opens the listing. Later
                // in the year it means that its retrograde line was missing or unreadable, and it
                // is dropped with a warning.
                if (first && edges == EdgeStations::Keep) {
                    log::info(target, "Mercury station direct {} ends a period that began the year before",
                              reading->first);
                    stations.opening_direct = std::move(reading);
                } else {
                    log::warn(target, "Found Mercury S/D without preceding S/R");
                }
                continue;
            }
            log::info(target, "Created retrograde period: {} to {}", pending->first, reading->first);
            // The dates and instants are moved out of both readings, so the log line above has to
            // come first.
            stations.periods.push_back(EventPeriod{.start_date = std::move(pending->first),
                                                   .end_date = std::move(reading->first),
                                                   .additional_data = {},
                                                   .start_datetime_utc = std::move(pending->second),
                                                   .end_datetime_utc = std::move(reading->second)});
            // Moving the strings out leaves the optional engaged, so without this reset the next
            // station direct would pair with an emptied reading.
            pending.reset();
        }
    }
    if (pending) {
        // A retrograde on 2023-12-13 with no station line after it is handed on as the closing
        // half. Had an unreadable S/D line followed, it would be dropped, since its partner may
        // have been in this year.
        if (edges == EdgeStations::Keep && pending_is_last) {
            log::info(target, "Mercury station retrograde {} begins a period that ends the year after",
                      pending->first);
            stations.closing_retrograde = std::move(pending);
        } else {
            log::warn(target, "Found Mercury S/R without matching S/D in year {}", year);
        }
    }
    log::info(target, "Parsed {} Mercury retrograde periods for year {}", stations.periods.size(), year);
    return stations;
}

// Mercury's retrograde periods last 19.8 to 24.3 days and the direct
// stretches between them 87.8 to 101.9 (the engine's stations from 1799 to
// 2400). Bounds well outside those and well inside a lost station's gap (a
// lost station joins two stretches, or drops a period and joins three) tell
// a complete listing from one that lost lines.
constexpr date::days longest_retrograde{40};
// Losing one whole period leaves at least 87.8 + 19.8 + 87.8 = 195.4 days between neighbours, far
// above this bound.
constexpr date::days longest_direct{110};

// Why `periods`, in order, cannot be a complete listing's, or nothing.
std::optional<std::string> lost_station(const std::vector<EventPeriod>& periods) {
    // The end of the period before; empty for the first one, which therefore has no direct stretch
    // to measure.
    std::optional<date::sys_days> previous_end;
    for (const auto& period : periods) {
        const auto start = utils::parse_iso_date(period.start_date);
        const auto end = utils::parse_iso_date(period.end_date);
        if (!start || !end)
            return "a period without readable dates: " + period.start_date + " to " + period.end_date;
        // From 2024-04-01 to 2024-04-25 is 24 days and passes. The comparison is strict, so
        // exactly 40 days would pass too.
        if (date::sys_days{*end} - date::sys_days{*start} > longest_retrograde)
            return fmt::format("{} days from the station retrograde of {} to its station direct",
                               (date::sys_days{*end} - date::sys_days{*start}).count(), period.start_date);
        // With a previous end of 2024-04-25 and a start of 2024-08-05 the stretch is 102 days,
        // within the bound.
        if (previous_end && date::sys_days{*start} - *previous_end > longest_direct)
            return fmt::format("{} days of direct motion before the station retrograde of {}",
                               (date::sys_days{*start} - *previous_end).count(), period.start_date);
        previous_end = date::sys_days{*end};
    }
    return std::nullopt;
}

// Joins the halves found in two different listings. Both readings are taken by value, so callers
// move them in and must not use them afterwards.
EventPeriod crossing_period(StationReading retrograde, StationReading direct) {
    return EventPeriod{.start_date = std::move(retrograde.first),
                       .end_date = std::move(direct.first),
                       .additional_data = {},
                       .start_datetime_utc = std::move(retrograde.second),
                       .end_datetime_utc = std::move(direct.second)};
}

} // namespace

// The times in the listing later get a "Z" suffix with no conversion, so these arguments must keep
// the engine printing UTC. The date and station readers also depend on the output format they
// select.
astrolog::EngineCommand EventCalculationService::build_mercury_year_command(std::uint32_t year) const {
    return astrolog::cli_utils::build_command_from_args(runs_.engine.binary_path(), runs_.engine.ephemeris_path(),
                                                        {"-qy", std::to_string(year), "-dy", "-R0", "3", "-z", "0", "-b0"});
}

Result<YearStations> EventCalculationService::calculate_mercury_year_stations(std::uint32_t year) const {
    log::info(target, "Calculating Mercury retrograde periods for year {}", year);
    auto command = build_mercury_year_command(year);
    auto output = astrolog::run_plan::execute(runs_, command, "Mercury Retrograde");
    if (!output) {
        // A timeout gets its own log line, but the error returned is the engine's own, unchanged.
        if (const auto* engine = output.error().astrolog_error(); engine && engine->kind() == AstrologError::Kind::Timeout)
            log::error(target, "Mercury retrograde calculation timed out");
        return fail(output.error());
    }
    log::debug(target, "Command completed with status: {}", output->status.to_string());
    log::debug(target, "Stdout length: {}", output->stdout_text.size());
    if (!output->stderr_text.empty())
        log::debug(target, "Stderr: {}", output->stderr_text);
    // Output of a failed run is not parsed, even if it holds station lines, because it could stop
    // partway through the year.
    if (!output->status.success()) {
        auto status = output->status.to_string();
        log::error(target, "Command failed with status: {}", status);
        return fail(AstrologError::execution_failed("Command failed (status " + status + "): " + output->stderr_text));
    }
    return read_mercury_stations(output->stdout_text, year);
}

// Makes one engine run for the year itself, plus one for each neighbour whose half of a crossing
// period is needed, so three at most. A failure in any run fails the whole call. A period over New
// Year, such as 2023-12-13 to 2024-01-02, appears in the results of both years.
Result<std::vector<EventPeriod>> EventCalculationService::calculate_mercury_retrograde_periods(std::uint32_t year) const {
    auto stations = TRY(calculate_mercury_year_stations(year));
    std::vector<EventPeriod> periods;

    if (stations.opening_direct) {
        const auto& direct = *stations.opening_direct;
        // The year is unsigned, so subtracting one from 0 would wrap round to 4294967295.
        if (year == 0)
            return fail(AstrologError::invalid_output("The station direct of " + direct.first +
                                                      " has no earlier year to begin in"));
        log::info(target, "Reading {} for the station retrograde before {}", year - 1, direct.first);
        auto previous = TRY(calculate_mercury_year_stations(year - 1));
        // A missing partner is an error, not a period left out, since the station direct proves
        // that a retrograde came before it.
        if (!previous.closing_retrograde) {
            auto message = fmt::format("The station direct of {} has no station retrograde at the end of {}",
                                       direct.first, year - 1);
            log::error(target, "{}", message);
            return fail(AstrologError::invalid_output(message));
        }
        log::info(target, "Created retrograde period: {} to {}", previous.closing_retrograde->first, direct.first);
        // Added ahead of the year's own periods to keep the list in time order, which
        // `lost_station` needs. The reference `direct` points at the reading moved here, so it
        // must not be used after this line.
        periods.push_back(crossing_period(std::move(*previous.closing_retrograde), std::move(*stations.opening_direct)));
    }

    for (auto& period : stations.periods)
        periods.push_back(std::move(period));

    if (stations.closing_retrograde) {
        const auto& retrograde = *stations.closing_retrograde;
        // The largest year has no successor in this type; adding one would wrap to 0.
        if (year == std::numeric_limits<std::uint32_t>::max())
            return fail(AstrologError::invalid_output("The station retrograde of " + retrograde.first +
                                                      " has no later year to end in"));
        log::info(target, "Reading {} for the station direct after {}", year + 1, retrograde.first);
        // Of the following year's stations just the opening one is used; its other periods belong
        // to that year's own calculation.
        auto next = TRY(calculate_mercury_year_stations(year + 1));
        if (!next.opening_direct) {
            auto message = fmt::format("The station retrograde of {} has no station direct at the start of {}",
                                       retrograde.first, year + 1);
            log::error(target, "{}", message);
            return fail(AstrologError::invalid_output(message));
        }
        log::info(target, "Created retrograde period: {} to {}", retrograde.first, next.opening_direct->first);
        // Goes last, again for time order, and after the log line that still reads the
        // retrograde's date.
        periods.push_back(crossing_period(std::move(*stations.closing_retrograde), std::move(*next.opening_direct)));
    }

    // A station the listing lost would otherwise make a shorter year, or
    // join two periods into one, that is then served from its file.
    if (auto why = lost_station(periods)) {
        auto message = "The Mercury listing of " + std::to_string(year) + " lost a station: " + *why;
        log::error(target, "{}", message);
        return fail(AstrologError::invalid_output(message));
    }
    log::info(target, "Found {} Mercury retrograde periods for year {}", periods.size(), year);
    return periods;
}

// Returns just the periods that both begin and end inside the listing; halves at the year's edges
// are dropped with a warning.
Result<std::vector<EventPeriod>> EventCalculationService::parse_mercury_stations(std::string_view output,
                                                                                std::uint32_t year) {
    return read_stations(output, year, EdgeStations::Drop).periods;
}

// Keeps the unpaired halves at the edges, so that the caller can match them with the neighbouring
// years.
YearStations EventCalculationService::read_mercury_stations(std::string_view output, std::uint32_t year) {
    return read_stations(output, year, EdgeStations::Keep);
}

// Needs a date of the given year, but not a time. The one-token form is tried first, then the form
// broken by a blank, and the time is searched for among the same tokens.
std::optional<StationReading> EventCalculationService::extract_date_and_time_from_line(std::string_view line,
                                                                                      std::uint32_t year) {
    auto tokens = utils::split_whitespace(line);
    log::debug(target, "Extracting date from line with {} parts: {}", tokens.size(), debug_list(tokens));
    auto date = whole_date(tokens, year);
    if (!date && tokens.size() >= 2)
        date = split_date(tokens, year);
    if (!date) {
        log::debug(target, "No valid date found in line");
        return std::nullopt;
    }
    std::optional<std::string> instant;
    // Without a readable time the station keeps its date and has no instant. With one,
    // "2024-04-01" and "22:14:29" become "2024-04-01T22:14:29Z".
    if (auto time = find_time(tokens))
        instant = *date + "T" + *time + "Z";
    return StationReading{std::move(*date), std::move(instant)};
}

} // namespace nimbrel_core::services
