#include "nimbrel_core/astrolog/listing_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::listing_clock {

std::optional<std::chrono::seconds> offset_of_zone_argument(std::string_view hours_west) {
    auto west = utils::parse_float(hours_west);
    if (!west || !std::isfinite(*west) || std::abs(*west) > 24)
        return std::nullopt;
    return std::chrono::seconds{std::llround(-*west * 3600.0)};
}

date::sys_seconds instant_in(const utils::Zone* zone, date::local_seconds local) {
    // The offset before the change in both cases: a repeated minute is its
    // first pass, and a skipped midnight starts its day at the change.
    return date::sys_seconds{local.time_since_epoch()} - zone->resolve(local).before;
}

date::sys_seconds day_start(const utils::Zone* zone, date::local_days day) {
    return instant_in(zone, date::local_seconds{day});
}

std::chrono::seconds midnight_offset(const utils::Zone* zone, date::local_days day) {
    return date::local_seconds{day}.time_since_epoch() - day_start(zone, day).time_since_epoch();
}

namespace {

struct DatedLine {
    date::local_seconds local;
    std::size_t prefix; // the date and time's length in the line
    bool weekday = false;
};

// A listing line's leading date and time, as the engine pads them: an
// optional weekday and spaces, "M/D/YYYY" with a space before a one-digit
// month or day, spaces and "H:MMam"; read in one pass.
std::optional<DatedLine> read_dated(std::string_view line) {
    static constexpr std::string_view weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    utils::LineScan s(line);
    bool weekday = false;
    for (auto name : weekdays)
        if (line.starts_with(name)) {
            utils::LineScan w(line, name.size());
            if (w.spaces()) {
                s = w;
                weekday = true;
            }
            break;
        }
    // One or two digits, a space before one.
    auto small = [&s]() -> std::optional<int> {
        if (s.peek() == ' ' && utils::is_digit(s.peek(1)))
            s.literal(" ");
        const auto d = s.digits(1, 2);
        if (d.empty())
            return std::nullopt;
        return utils::parse_integer<int>(d);
    };
    auto month = small();
    if (!month || !s.literal("/"))
        return std::nullopt;
    auto day = small();
    if (!day || !s.literal("/"))
        return std::nullopt;
    const auto year_text = s.digits(4, 4);
    if (year_text.empty() || !s.spaces())
        return std::nullopt;
    const auto hour_text = s.digits(1, 2);
    if (hour_text.empty() || !s.literal(":"))
        return std::nullopt;
    const auto minute_text = s.digits(2, 2);
    const auto half = s.rest().substr(0, 2);
    if (minute_text.empty() || (half != "am" && half != "pm"))
        return std::nullopt;
    s.literal(half);
    const auto year = utils::parse_integer<int>(year_text), hour = utils::parse_integer<int>(hour_text),
               minute = utils::parse_integer<int>(minute_text);
    if (!year || !hour || !minute || *hour < 1 || *hour > 12 || *minute > 59)
        return std::nullopt;
    const date::year_month_day ymd{date::year{*year}, date::month{unsigned(*month)}, date::day{unsigned(*day)}};
    if (!ymd.ok())
        return std::nullopt;
    const int h24 = (*hour % 12) + (half == "pm" ? 12 : 0);
    return DatedLine{date::local_days{ymd} + std::chrono::hours{h24} + std::chrono::minutes{*minute}, s.at(), weekday};
}

std::string format_dated(date::local_seconds local, bool weekday) {
    static constexpr std::string_view names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const auto day = std::chrono::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(local - day).count();
    const auto hour = minutes / 60;
    const std::string time =
        fmt::format("{}:{:02}{}", hour % 12 == 0 ? 12 : hour % 12, minutes % 60, hour < 12 ? "am" : "pm");
    std::string out = weekday ? std::string(names[date::weekday{day}.c_encoding()]) + " " : "";
    return out + fmt::format("{:>2}/{:>2}/{} {:>7}", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year()),
                             time);
}

// Every line of `listing` (its line feed kept) moved onto `zone`'s clock;
// `keep(instant, local)` decides which dated lines stay, `keep_undated` the rest.
template <class Keep>
std::string rewrite(std::string_view listing, std::chrono::seconds run_offset, const utils::Zone* zone,
                    Keep keep, bool keep_undated, LineInstants* instants = nullptr) {
    std::string out;
    out.reserve(listing.size());
    std::size_t from = 0;
    while (from < listing.size()) {
        std::size_t to = listing.find('\n', from);
        to = to == std::string_view::npos ? listing.size() : to + 1;
        const std::string_view line = listing.substr(from, to - from);
        from = to;
        auto dated = read_dated(line);
        if (!dated) {
            if (keep_undated)
                out += line;
            continue;
        }
        const date::sys_seconds instant{dated->local.time_since_epoch() - run_offset};
        const date::local_seconds local{(instant + zone->offset_at(instant)).time_since_epoch()};
        if (!keep(instant, local))
            continue;
        const std::size_t begin = out.size();
        if (local == dated->local) {
            out += line;
        } else {
            out += format_dated(local, dated->weekday);
            out += line.substr(dated->prefix);
        }
        if (instants)
            instants->add(out.substr(begin), instant);
    }
    return out;
}

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// (year, month, day, hour 0-23, minute) of a "M/D/YYYY" or "YYYY-MM-DD"
// date and a "3:24pm" time; a part that does not read counts as 2025, 1,
// 1 or 0.
date::local_seconds read_local(std::string_view date_text, std::string_view time_text, bool& ok) {
    int year = 2025;
    unsigned month = 1, day = 1;
    const bool iso = date_text.find('/') == std::string_view::npos && utils::split(date_text, '-').size() == 3;
    const auto p = utils::split(date_text, iso ? '-' : '/');
    const std::size_t y = iso ? 0 : 2, m = iso ? 1 : 0, d = iso ? 2 : 1;
    if (p.size() > y)
        year = utils::parse_integer<int>(p[y]).value_or(2025);
    if (p.size() > m)
        month = utils::parse_integer<unsigned>(p[m]).value_or(1);
    if (p.size() > d)
        day = utils::parse_integer<unsigned>(p[d]).value_or(1);
    std::string t = utils::to_lower(time_text);
    const bool pm = t.ends_with("pm");
    if (t.ends_with("am") || pm)
        t.resize(t.size() - 2);
    const auto tp = utils::split(t, ':');
    unsigned hour = tp.size() > 0 ? utils::parse_integer<unsigned>(tp[0]).value_or(0) : 0;
    const unsigned minute = tp.size() > 1 ? utils::parse_integer<unsigned>(tp[1]).value_or(0) : 0;
    if (pm)
        hour = hour == 12 ? 12 : hour + 12;
    else if (hour == 12)
        hour = 0;
    const date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
    ok = ymd.ok();
    return date::local_days{ok ? ymd : date::year_month_day{}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

} // namespace

Window day_window(const utils::Zone* zone, date::local_days day) {
    return {day_start(zone, day), day_start(zone, day + date::days{1})};
}

void LineInstants::add(std::string line, date::sys_seconds instant) {
    line.resize(without_line_end(line).size());
    lines_.emplace_back(std::move(line), instant);
}

void LineInstants::add(const LineInstants& other) {
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

std::optional<date::sys_seconds> LineInstants::of(std::string_view line) const {
    line = without_line_end(line);
    for (const auto& [text, instant] : lines_)
        if (text == line)
            return instant;
    return std::nullopt;
}

std::string to_display_clock(std::initializer_list<RunListing> listings, const utils::Zone* zone,
                             std::optional<Window> window, Undated undated) {
    return on_display_clock(std::span<const RunListing>(listings.begin(), listings.size()), zone, window, undated)
        .text;
}

ClockListing on_display_clock(std::span<const RunListing> listings, const utils::Zone* zone,
                              std::optional<Window> window, Undated undated) {
    auto inside = [&](date::sys_seconds instant) {
        return !window || (instant >= window->from && instant < window->to);
    };
    ClockListing out;
    if (listings.empty())
        return out;
    if (listings.size() == 1) {
        const auto& only = listings.front();
        auto keep = [&](date::sys_seconds instant, date::local_seconds) { return inside(instant); };
        out.text = rewrite(only.text, only.offset, zone, keep, undated == Undated::Keep, &out.instants);
        return out;
    }
    struct Dated {
        date::sys_seconds instant;
        std::string rest; // the line after its date and time
        std::string line; // on the zone's clock
        // Whether the run's offset is the zone's at `instant` to the whole
        // minute, so that the line shows the minute the run listed.
        bool on_zone_minute;
    };
    std::vector<Dated> dated;
    bool first = true;
    for (const auto& listing : listings) {
        for (auto line : utils::split_lines(listing.text)) {
            auto d = read_dated(line);
            if (!d) {
                if (first && undated == Undated::Keep)
                    out.text += std::string(line) + "\n";
                continue;
            }
            const date::sys_seconds instant{d->local.time_since_epoch() - listing.offset};
            if (!inside(instant))
                continue;
            const date::local_seconds local{(instant + zone->offset_at(instant)).time_since_epoch()};
            std::string rest(line.substr(d->prefix));
            std::string shown = local == d->local ? std::string(line) : format_dated(local, d->weekday) + rest;
            const bool on_zone_minute = (local - d->local) % std::chrono::minutes{1} == std::chrono::seconds{0};
            dated.push_back({instant, std::move(rest), std::move(shown), on_zone_minute});
        }
        first = false;
    }
    // In the order of the instants: in a repeated hour the clock alone
    // would put the second pass's lines among the first's.
    std::ranges::stable_sort(dated, {}, &Dated::instant);
    // Each run lists an event at the start of its minute on the run's own
    // clock, at or before the event: runs whose offsets differ by whole
    // minutes give it the same instant, others instants less than a minute
    // apart. Of these copies the one kept is on the zone's minute (the
    // latest such), so that a minute moved by seconds never shows; only
    // within a minute of a change of offset may none be, and then the
    // latest copy, the nearest to the event, reads the zone's clock there.
    std::vector<bool> taken(dated.size(), false);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < dated.size(); ++i) {
        if (taken[i])
            continue;
        std::optional<std::size_t> on_minute;
        std::size_t latest = i;
        for (std::size_t j = i; j < dated.size() && dated[j].instant - dated[i].instant < std::chrono::minutes{1}; ++j) {
            if (taken[j] || dated[j].rest != dated[i].rest)
                continue;
            taken[j] = true;
            if (dated[j].instant > dated[latest].instant)
                latest = j;
            if (dated[j].on_zone_minute && (!on_minute || dated[j].instant > dated[*on_minute].instant))
                on_minute = j;
        }
        kept.push_back(on_minute.value_or(latest));
    }
    for (auto k : kept) {
        out.text += dated[k].line + "\n";
        out.instants.add(std::move(dated[k].line), dated[k].instant);
    }
    return out;
}

std::vector<voc_parser::MoonEvent> moon_events(std::string_view text, const LineInstants& instants) {
    return voc_parser::parse_moon_events(text, [&](std::string_view line) { return instants.of(line); });
}

std::optional<std::int64_t> minutes_between(std::string_view start_date, std::string_view start_time,
                                            std::string_view end_date, std::string_view end_time,
                                            const utils::Zone* zone) {
    bool start_ok = false, end_ok = false;
    const auto a = read_local(start_date, start_time, start_ok);
    const auto b = read_local(end_date, end_time, end_ok);
    if (!start_ok || !end_ok)
        return std::nullopt;
    auto end = instant_in(zone, b);
    const auto start = instant_in(zone, a);
    // An end in a repeated hour that reads as before the start is on the
    // hour's second pass.
    if (const auto info = zone->resolve(b); end < start && info.kind == utils::LocalResolution::Kind::Ambiguous)
        end = date::sys_seconds{b.time_since_epoch()} - info.after;
    return voc_minutes(start, end);
}

std::int64_t voc_minutes(date::sys_seconds start, date::sys_seconds end) {
    using std::chrono::floor, std::chrono::minutes;
    return (floor<minutes>(end) - floor<minutes>(start)).count();
}

std::optional<std::int64_t> voc_minutes(const voc_parser::VocPeriod& period, const utils::Zone* zone) {
    if (period.start.instant && period.end.instant)
        return voc_minutes(*period.start.instant, *period.end.instant);
    if (zone)
        return minutes_between(period.start.date, period.start.time, period.end.date, period.end.time, zone);
    bool start_ok = false, end_ok = false;
    const auto a = read_local(period.start.date, period.start.time, start_ok);
    const auto b = read_local(period.end.date, period.end.time, end_ok);
    if (!start_ok || !end_ok)
        return std::nullopt;
    return voc_minutes(date::sys_seconds{a.time_since_epoch()}, date::sys_seconds{b.time_since_epoch()});
}

} // namespace nimbrel_core::astrolog::listing_clock
