/*
 * Turns the Moon's lines of an Astrolog listing into events and pairs those into void-of-course
 * periods. parse_moon_events looks for a date and a time in each line that names the Moon, then
 * sorts the line into void marker, sign change or aspect; lines it cannot date are logged and
 * dropped. detect_voc_periods orders the events in time and makes two passes, one from the
 * engine's own markers to the next sign change, one for an aspect followed directly by a sign
 * change on another date. Periods with the same end are then reduced to the one that starts first.
 */
#include "nimbrel_core/astrolog/voc_parser.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <date/date.h>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::voc_parser {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::voc_parser";

using utils::is_digit;
using utils::LineScan;

// Whether the event after `time` (a part of `line`) is a Moon aspect that
// can start a void.
bool can_start_void(std::string_view line, std::string_view time) {
    // `time` must be a view into `line`, as find_listed_time returns it: the offset comes from
    // subtracting pointers, which is undefined for a view of a copy.
    const auto event = utils::trim(line.substr(static_cast<std::size_t>(time.data() + time.size() - line.data())));
    const auto aspect = read_aspect_event(event);
    return aspect && bodies::can_start_void(utils::trim(aspect->first), aspect->aspect, utils::trim(aspect->second));
}

// A plain, case-sensitive search of the whole line, so parse_moon_events asks it only after
// can_start_void has said no.
bool names_a_minor_object(std::string_view line) {
    return std::ranges::any_of(bodies::minor_objects,
                               [&](std::string_view m) { return line.find(m) != std::string_view::npos; });
}

// "H:MM" between two events, hours truncated (26 hours give "26:00").
std::string duration_between(std::int64_t from, std::int64_t to) {
    // Expects `to` not to be before `from`, which the sorted events ensure. 11100 seconds give 3
    // hours and 300 left over, so "3:05".
    std::int64_t d = to - from;
    return fmt::format("{}:{:02}", d / 3600, (d % 3600) / 60);
}

std::string describe(const MoonEvent& e) { return e.date + " " + e.time; }

// The sign after `sign` (a full name), or empty for an unknown one.
std::string next_sign(std::string_view sign) {
    // The remainder wraps the last of the twelve signs round to the first.
    const auto index = bodies::sign_name_index(sign);
    return index ? std::string(bodies::sign_names[static_cast<std::size_t>(*index + 1) % 12]) : std::string();
}

// Seconds of an "H:MM" duration, or nothing for another shape.
std::optional<std::int64_t> duration_seconds(std::string_view text) {
    // "3:14" gives 3 * 3600 + 14 * 60 = 11640.
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto hours = utils::parse_integer<std::int64_t>(text.substr(0, colon));
    auto minutes = utils::parse_integer<std::int64_t>(text.substr(colon + 1));
    // The Moon is void for at most a few days; anything longer is no marker.
    if (!hours || !minutes || *hours < 0 || *hours > 1000 || *minutes < 0 || *minutes > 59)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60;
}

// The engine's date ("5/1/2025") and time ("3:21am") of an instant read
// as plain calendar values, the inverse of `parse_datetime`.
std::pair<std::string, std::string> engine_date_time(std::int64_t at) {
    // Rounds down for times before 1970 too. For -1 the day is -1 and the second of the day 86399,
    // so 11:59pm on 12/31/1969; plain division would give day 0 and a negative time of day.
    const std::int64_t day_count = at >= 0 ? at / 86400 : (at - 86399) / 86400;
    const auto days = date::sys_days{date::days{static_cast<int>(day_count)}};
    const date::year_month_day ymd{days};
    const std::int64_t of_day = at - day_count * 86400;
    const std::int64_t hour = of_day / 3600, minute = (of_day / 60) % 60;
    const std::int64_t twelve = hour % 12 == 0 ? 12 : hour % 12;
    return {fmt::format("{}/{}/{}", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year())),
            fmt::format("{}:{:02}{}", twelve, minute, hour < 12 ? "am" : "pm")};
}

} // namespace

// Tries every digit as a possible start and takes the first M/D/YYYY shape. Only the shape is
// checked: "13/45/2025" is found here and rejected later by parse_datetime.
std::optional<ListedDate> find_listed_date(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (!is_digit(line[at]))
            continue;
        LineScan s(line, at);
        ListedDate d;
        d.month = s.one_or_two_digits_before('/');
        if (d.month.empty() || !s.literal("/"))
            continue;
        // Blanks may stand between the slash and the day, as in "5/ 1/2025".
        s.blanks(0);
        d.day = s.one_or_two_digits_before('/');
        if (d.day.empty() || !s.literal("/"))
            continue;
        d.year = s.digits_exactly(4);
        if (!d.year.empty())
            return d;
    }
    return std::nullopt;
}

// Returns a view into `line` itself, not a copy, because can_start_void computes a position from
// it. In "12/29/2025  6:57am" the digits of the date fail as a clock time and the scan goes on to
// the 6.
std::optional<std::string_view> find_listed_time(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (!is_digit(line[at]))
            continue;
        LineScan s(line, at);
        if (!s.clock12())
            continue;
        return line.substr(at, s.at() - at);
    }
    return std::nullopt;
}

std::optional<AspectEvent> read_aspect_event(std::string_view event) {
    // " (Sco) Tri (Can) " between the bodies, each body one character at least.
    constexpr std::size_t middle = 17;
    // `k` is the length of the first body's name, and the shortest that fits wins. In "Moon (Sco)
    // Tri (Can) Saturn (v/c 3:14)" k is 4, the second name begins at 4 + 17 = 21, and the note is
    // cut off to leave "Saturn".
    for (std::size_t k = 1; k + middle < event.size(); ++k) {
        LineScan s(event, k);
        if (!s.literal(" ") || !s.bracketed_sign3() || !s.literal(" "))
            continue;
        const auto aspect = s.capitalized3();
        if (aspect.empty() || !s.literal(" ") || !s.bracketed_sign3() || !s.literal(" "))
            continue;
        const std::size_t second = s.at();
        // Searching from one past the start keeps at least one character in the second name.
        const auto note = event.find(" (", second + 1);
        return AspectEvent{event.substr(0, k), aspect,
                           event.substr(second, note == std::string_view::npos ? std::string_view::npos : note - second)};
    }
    return std::nullopt;
}

// Gives "0:00" when no marker can be read, so the caller cannot tell that from a marker of zero
// length. A malformed marker does not end the search; the next "(v/c" is tried.
std::string extract_voc_duration(std::string_view line) {
    // "(v/c 3:14)"
    for (auto at = line.find("(v/c"); at != std::string_view::npos; at = line.find("(v/c", at + 1)) {
        LineScan s(line, at + 4);
        if (!s.blanks())
            continue;
        const std::size_t begin = s.at();
        // Each call moves the scan forward, so these tests depend on being evaluated from left to
        // right.
        if (s.digits().empty() || !s.literal(":") || s.digits().empty())
            continue;
        // Taken before the closing bracket is read, so the bracket is required but left out of the
        // result.
        const std::size_t end = s.at();
        if (s.literal(")"))
            return std::string(line.substr(begin, end - begin));
    }
    return "0:00";
}

// Returns full names, so "(Ari) --> Taurus" gives Aries and Taurus. A bracket that does not fit is
// passed over for the next one, and a pair of empty strings means no sign change was found.
std::pair<std::string, std::string> extract_sign_change(std::string_view line) {
    // "(Sco) --> Sagittarius"
    for (auto at = line.find('('); at != std::string_view::npos; at = line.find('(', at + 1)) {
        LineScan s(line, at + 1);
        const auto from = s.word();
        if (from.empty() || !s.literal(")"))
            continue;
        s.blanks(0);
        if (!s.literal("-->"))
            continue;
        s.blanks(0);
        const auto to = s.word();
        if (!to.empty())
            return {expand_sign_abbreviation(from), expand_sign_abbreviation(to)};
    }
    return {};
}

// Text the sign table does not know comes back unchanged rather than empty.
std::string expand_sign_abbreviation(std::string_view text) {
    const auto index = bodies::sign_index(text);
    return std::string(index ? bodies::sign_names[static_cast<std::size_t>(*index)] : text);
}

// Counts seconds from 1970 as if the wall time were UTC, with no zone or clock change applied:
// "5/1/2025" and "3:21am" give 20209 days and 12060 seconds, 1746069660. Bad input never throws
// here but is replaced: a text with the wrong number of parts gives 0, which sorts as the start of
// 1970, and a part that is no number takes its default.
std::int64_t parse_datetime(std::string_view date_text, std::string_view time_text) {
    auto parts = utils::split(date_text, '/');
    if (parts.size() != 3) {
        logging::warn(log_target, "Invalid date format: {}", date_text);
        return 0;
    }
    std::uint32_t month = utils::parse_integer<std::uint32_t>(parts[0]).value_or(1);
    std::uint32_t day = utils::parse_integer<std::uint32_t>(parts[1]).value_or(1);
    std::int32_t year = utils::parse_integer<std::int32_t>(parts[2]).value_or(2025);

    std::string time;
    for (char c : time_text)
        time.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    const bool afternoon = time.ends_with("pm");
    std::string_view clock = time;
    while (clock.ends_with("am"))
        clock.remove_suffix(2);
    while (clock.ends_with("pm"))
        clock.remove_suffix(2);
    auto clock_parts = utils::split(clock, ':');
    if (clock_parts.size() != 2) {
        logging::warn(log_target, "Invalid time format: {}", time_text);
        return 0;
    }
    std::uint32_t hour = utils::parse_integer<std::uint32_t>(clock_parts[0]).value_or(0);
    std::uint32_t minute = utils::parse_integer<std::uint32_t>(clock_parts[1]).value_or(0);
    // 12:05am becomes 0:05, 12:05pm stays 12:05 and 1:05pm becomes 13:05.
    if (afternoon && hour != 12)
        hour += 12;
    else if (!afternoon && hour == 12)
        hour = 0;

    date::year_month_day ymd{date::year{2025}, date::January, date::day{1}};
    // The ranges must be tested before the calendar types are built, since these store small
    // integers and a month of 257 would turn into 1. ok() then rejects days such as 2/30, which
    // leave the date at January 1, 2025 while the time is still added.
    bool real_day = month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= -32767 && year <= 32767 &&
                    date::year_month_day{date::year{year}, date::month{month}, date::day{day}}.ok();
    if (real_day)
        ymd = date::year_month_day{date::year{year}, date::month{month}, date::day{day}};
    else
        logging::warn(log_target, "Invalid date components: {}/{}/{}", month, day, year);
    // An impossible time becomes midnight, and the date is kept.
    if (minute > 59 || hour > 23) {
        logging::warn(log_target, "Invalid time components: {}:{}", hour, minute);
        hour = 0;
        minute = 0;
    }
    std::int64_t days = date::sys_days{ymd}.time_since_epoch().count();
    return days * 86400 + static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60;
}

// Without a way to find instants the events carry none, so detect_voc_periods orders them by wall
// time.
std::vector<MoonEvent> parse_moon_events(std::string_view output) { return parse_moon_events(output, {}); }

std::vector<MoonEvent> parse_moon_events(std::string_view output, const InstantOf& instant_of) {
    auto lines = utils::split_lines(output);
    logging::info(log_target, "Parsing Moon events from {} lines", lines.size());
    std::vector<MoonEvent> events;
    std::size_t malformed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        std::string_view t = utils::trim(lines[i]);
        if (t.empty() || t.find("Moon") == std::string_view::npos)
            continue;
        auto d = find_listed_date(t);
        if (!d) {
            logging::warn(log_target, "Failed to extract date from Moon event line {}: {}", number, t);
            ++malformed;
            continue;
        }
        auto tm = find_listed_time(t);
        if (!tm) {
            logging::warn(log_target, "Failed to extract time from Moon event line {}: {}", number, t);
            ++malformed;
            continue;
        }
        // Rebuilding the date drops the blanks of "5/ 1/2025"; detect_voc_periods compares dates
        // as text, so they must all be written one way. The kind starts as Aspect and is replaced
        // below only for markers and sign changes.
        MoonEvent event{std::string(d->month) + "/" + std::string(d->day) + "/" + std::string(d->year),
                        std::string(*tm), Aspect{}};
        // Receives the line as listed, not the trimmed one.
        if (instant_of)
            event.instant = instant_of(lines[i]);
        // Must be tested first, because a marked line is also an aspect line and would otherwise
        // lose its marker. An unreadable duration only warns: the period normally ends at the next
        // sign change, and the duration is needed only when the listing stops before one.
        if (t.find("(v/c") != std::string_view::npos) {
            std::string duration = extract_voc_duration(t);
            if (duration.empty() || duration == "0:00")
                logging::warn(log_target, "VOC event on line {} has invalid duration: {}", number, t);
            event.kind = VoidOfCourse{std::move(duration)};
            events.push_back(std::move(event));
        } else if (t.find("-->") != std::string_view::npos) {
            auto [from, to] = extract_sign_change(t);
            if (!from.empty() && !to.empty()) {
                event.kind = SignChange{std::move(from), std::move(to)};
                events.push_back(std::move(event));
            } else {
                logging::warn(log_target, "Sign change event on line {} has missing sign names: {}", number, t);
                ++malformed;
            }
        } else if (can_start_void(t, *tm)) {
            events.push_back(std::move(event));
        } else if (names_a_minor_object(t)) {
            // Dropped on purpose, so it is not counted as malformed.
            logging::debug(log_target, "Skipping minor object Moon aspect on line {}: {}", number, t);
        } else {
            // Any other Moon line (a body the tables do not know, an aspect
            // outside the major five) stays an aspect; only the minor
            // objects are dropped by name.
            events.push_back(std::move(event));
        }
    }
    if (malformed > 0)
        logging::info(log_target, "Skipped {} malformed Moon event lines during parsing", malformed);
    logging::info(log_target, "Successfully parsed {} Moon events from {} lines", events.size(), lines.size());
    return events;
}

std::vector<VocPeriod> detect_voc_periods(const std::vector<MoonEvent>& events) {
    // Each event's wall time is read once: unreadable dates warn once, not at
    // every comparison. The events are ordered by their instants when every
    // one has its instant (in a repeated hour the wall times alone would put
    // the second pass among the first), else by their wall times.
    struct Keyed {
        std::int64_t at;    // the wall time as plain calendar values
        std::int64_t order; // the instant, or `at`
        // Points into `events`, so that vector must not be resized or reordered while `sorted` is
        // in use.
        const MoonEvent* event;
    };
    // One event without an instant puts all of them on wall time, because the two kinds of key
    // belong to different clocks and cannot be compared with each other.
    const bool timed = !events.empty() && std::all_of(events.begin(), events.end(), [](const MoonEvent& e) {
        return e.instant.has_value();
    });
    std::vector<Keyed> sorted;
    sorted.reserve(events.size());
    for (const auto& e : events) {
        // Read even when instants decide the order, since a period closed past the listing's end
        // is written from the wall time.
        const auto at = parse_datetime(e.date, e.time);
        sorted.push_back({at, timed ? e.instant->time_since_epoch().count() : at, &e});
    }
    // Times are listed to the minute, so ties happen; a stable sort keeps them in listing order,
    // and with it which event directly precedes a sign change.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
    logging::debug(log_target, "Detecting VOC periods from {} sorted events", sorted.size());

    struct KeyedPeriod {
        std::int64_t start_at;
        VocPeriod period;
    };
    std::vector<KeyedPeriod> periods;
    // Pass 1: the periods the engine marked.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const MoonEvent& marker = *sorted[i].event;
        if (!marker.is_void_of_course())
            continue;
        std::size_t k = i + 1;
        // Aspects and further markers on the way are passed over. Two markers before one change
        // give two periods with the same end, and the last step keeps the earlier.
        while (k < sorted.size() && !sorted[k].event->is_sign_change())
            ++k;
        if (k == sorted.size()) {
            // The listing ends before the Moon changes sign (a marker late on
            // the last day of a month): the marker's duration says when it
            // does, and the latest sign change before it which sign it leaves.
            std::string sign;
            // The test lowers `b` before the body runs, so this visits i - 1 down to 0 and does
            // nothing when i is 0.
            for (std::size_t b = i; b-- > 0;)
                if (const auto* c = std::get_if<SignChange>(&sorted[b].event->kind)) {
                    sign = c->to_sign;
                    break;
                }
            const auto length = duration_seconds(std::get<VoidOfCourse>(marker.kind).duration);
            const std::string entered = next_sign(sign);
            // parse_datetime keeps years within the calendar's range, so the
            // end stays a date the engine could have written.
            if (!length || entered.empty() || sorted[i].at < -62135596800 || sorted[i].at > 253402300799) {
                logging::warn(log_target, "VOC marker {} has no sign change after it and no known Moon sign; skipped",
                              describe(marker));
                continue;
            }
            // A marker at 10:30pm on 5/31/2025 with "3:14" ends at 1:44am on 6/1/2025. If the last
            // listed change led into Scorpio, the made-up end is a change from Scorpio to
            // Sagittarius.
            auto [date_text, time_text] = engine_date_time(sorted[i].at + *length);
            MoonEvent end{std::move(date_text), std::move(time_text), SignChange{sign, entered}};
            // Moved by the same length as the wall time; without an instant on the marker the end
            // has none either.
            if (marker.instant)
                end.instant = *marker.instant + std::chrono::seconds{*length};
            logging::debug(log_target, "Closed VOC past the listing's end: {} -> {}", describe(marker), describe(end));
            periods.push_back({sorted[i].order, {marker, std::move(end)}});
            continue;
        }
        const MoonEvent& change = *sorted[k].event;
        // The marker sits on the Moon's last aspect before the change, so it
        // starts the period whatever day the change falls on; an earlier
        // aspect of that day is not void of course.
        periods.push_back({sorted[i].order, {marker, change}});
        logging::debug(log_target, "Found Astrolog-marked VOC: {} -> {}", describe(marker), describe(change));
    }
    // Pass 2: an aspect followed straight by a sign change on another date.
    for (std::size_t a = 0; a + 1 < sorted.size(); ++a) {
        const MoonEvent& aspect = *sorted[a].event;
        const MoonEvent& next = *sorted[a + 1].event;
        // Marked events are not aspects, so pass 1's starts are not found again here. An unmarked
        // aspect on the same date as the change is left out.
        if (!aspect.is_aspect() || !next.is_sign_change() || next.date == aspect.date)
            continue;
        logging::debug(log_target, "Detected midnight-spanning VOC: {} -> {}", describe(aspect), describe(next));
        // The aspect is restated as a void marker, so periods from both passes start with the same
        // kind of event. The length uses the ordering keys, which makes it true elapsed time when
        // instants are known: 11:40pm to 2:10am gives "2:30".
        periods.push_back({sorted[a].order,
                           {MoonEvent{aspect.date, aspect.time,
                                      VoidOfCourse{duration_between(sorted[a].order, sorted[a + 1].order)},
                                      aspect.instant},
                            next}});
    }
    // At equal starts the stable sort leaves the engine's own period ahead of a detected one, so
    // the step below keeps the engine's.
    std::stable_sort(periods.begin(), periods.end(),
                     [](const KeyedPeriod& x, const KeyedPeriod& y) { return x.start_at < y.start_at; });
    std::vector<VocPeriod> unique;
    for (auto& p : periods) {
        // The instant is compared as well, since in a repeated hour two different ends can show
        // the same date and time.
        if (!unique.empty() && unique.back().end.date == p.period.end.date &&
            unique.back().end.time == p.period.end.time && unique.back().end.instant == p.period.end.instant)
            continue;
        unique.push_back(std::move(p.period));
    }
    logging::info(log_target, "Detected {} VOC periods from {} events (after dedup)", unique.size(), events.size());
    return unique;
}

} // namespace nimbrel_core::astrolog::voc_parser
