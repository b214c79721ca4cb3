#pragma once

// The Moon's events in a dated engine listing and the void-of-course
// periods they imply. A period runs from the Moon's last aspect before a
// sign change to that sign change; the engine marks that aspect with
// "(v/c H:MM)". The detector also finds periods the markers miss when the
// sign change falls on the next calendar day.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <date/date.h>

namespace nimbrel_core::astrolog::voc_parser {

struct VoidOfCourse {
    std::string duration; // "H:MM", hours without a leading zero (may pass 24)
    bool operator==(const VoidOfCourse&) const = default;
};
struct SignChange {
    std::string from_sign; // full sign names
    std::string to_sign;
    bool operator==(const SignChange&) const = default;
};
struct Aspect {
    bool operator==(const Aspect&) const = default;
};

// One Moon line of a listing.
struct MoonEvent {
    std::string date; // "12/5/2025": the engine's month/day/year, blanks removed
    std::string time; // "9:41pm", as the engine wrote it
    std::variant<VoidOfCourse, SignChange, Aspect> kind;
    // The event's instant, where the listing it came from knew it (lines on
    // the display clock do); the date and time above are its wall time.
    std::optional<date::sys_seconds> instant = std::nullopt;

    bool is_void_of_course() const { return std::holds_alternative<VoidOfCourse>(kind); }
    bool is_sign_change() const { return std::holds_alternative<SignChange>(kind); }
    bool is_aspect() const { return std::holds_alternative<Aspect>(kind); }
    bool operator==(const MoonEvent&) const = default;
};

// One period: `start` is a void-of-course event (its duration the period's
// length), `end` the sign change that ends it.
struct VocPeriod {
    MoonEvent start;
    MoonEvent end;
    bool operator==(const VocPeriod&) const = default;
};

// The Moon's events in listing order; lines that are not Moon events,
// aspects to minor objects and malformed lines are skipped (the malformed
// ones with a warning). Never fails.
std::vector<MoonEvent> parse_moon_events(std::string_view output);
// The same, each event given the instant `instant_of` knows for its line.
using InstantOf = std::function<std::optional<date::sys_seconds>(std::string_view line)>;
std::vector<MoonEvent> parse_moon_events(std::string_view output, const InstantOf& instant_of);

// The periods of `events`, ordered by start, without repeats: each marker
// up to the next sign change, and an aspect followed directly by a sign
// change on a later date (the case of a change after midnight that the
// listing did not mark). A marker with no sign change after it in the
// listing (the change falls after the listed range) ends at its time plus
// its duration, with a change from the sign the Moon last entered into the
// next; when no earlier change names that sign it is skipped with a
// warning. Never fails.
std::vector<VocPeriod> detect_voc_periods(const std::vector<MoonEvent>& events);

// The first "M/D/YYYY" in a line (blanks allowed before the day, " 3/ 5/2025"):
// its month, day and year; and the first "H:MMam" or "H:MMpm". The texts a
// listing's events are dated by.
struct ListedDate {
    std::string_view month, day, year;
};
std::optional<ListedDate> find_listed_date(std::string_view line);
std::optional<std::string_view> find_listed_time(std::string_view line);

// An aspect event, the text after a line's time: two bodies, each with its
// three-letter sign in the engine's brackets, and the aspect between ("Moon
// (Sco) Tri (Can) Jupiter"); the second body ends before any " (" note
// ("Sun (Tau) Opp (Sco) Moon (Full Moon)"). Nothing for another text.
struct AspectEvent {
    std::string_view first, aspect, second;
};
std::optional<AspectEvent> read_aspect_event(std::string_view event);

// The "H:MM" of a line's "(v/c H:MM)" marker, or "0:00".
std::string extract_voc_duration(std::string_view line);
// The signs left and entered by a "(Sco) --> Sagittarius" line, full names;
// two empty texts when the line has none.
std::pair<std::string, std::string> extract_sign_change(std::string_view line);
// A three-letter sign ("Sag") as its full name; other texts unchanged.
std::string expand_sign_abbreviation(std::string_view text);
// Seconds since 1970-01-01 00:00 of an engine date ("12/5/2025") and time
// ("9:41pm") read as plain calendar values; the ordering key of events.
// Unreadable shapes give 0, impossible values fall back to 1 January 2025
// or midnight, each with a warning.
std::int64_t parse_datetime(std::string_view date, std::string_view time);

} // namespace nimbrel_core::astrolog::voc_parser
