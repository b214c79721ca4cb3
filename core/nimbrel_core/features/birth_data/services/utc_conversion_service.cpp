/*
 * Turns a typed local date, time and zone into UTC, with warnings for readings that need
 * explaining. `convert_to_utc` drives the rest: it finds the zone, parses both texts, then asks
 * the zone how often that local time occurred. A skipped time ends in an error, a repeated one
 * takes the earlier offset with a warning, and a birth in the zone's first mean time may be moved
 * to the clock of its own place. The UTC fields are written only after that last step, since it
 * can change the offset.
 */
#include "nimbrel_core/features/birth_data/services/utc_conversion_service.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include <date/date.h>

#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::birth_data::services::utc_conversion_service {

using Kind = UTCConversionError::Kind;

namespace {

using Cause = utils::ClockChange::Cause;

std::string_view cause_words(Cause cause) {
    switch (cause) {
    case Cause::DaylightSavingStarts: return "DST starting";
    case Cause::DaylightSavingEnds: return "DST ending";
    case Cause::DaylightSavingChanges: return "a change of daylight-saving time";
    case Cause::MeanTimeEnds: return "the zone leaving its mean time";
    case Cause::StandardTimeChanges: return "a change of standard time";
    }
    return "a change of the clocks";
}

// The change most zones make: an hour of daylight-saving time, which the
// usual sentences describe without naming its size.
bool usual_hour(const utils::ClockChange& change, Cause cause) {
    return change.cause == cause && change.size == std::chrono::hours{1};
}

} // namespace

std::string repeated_time_warning(std::string_view date, std::string_view time, const utils::ClockChange& change) {
    std::string out = "The time " + std::string(time) + " on " + std::string(date) + " occurs twice due to " +
                      std::string(cause_words(change.cause));
    // The size is left out only for an hour of DST ending. A half-hour change, or an hour with
    // another cause, gets the extra words.
    if (!usual_hour(change, Cause::DaylightSavingEnds))
        out += " (clocks fell back " + utils::format_clock_shift(change.size) + ")";
    return out + ". Using the first occurrence (before clocks fell back).";
}

std::string UTCConversionError::to_string() const {
    switch (kind_) {
    case Kind::InvalidDateFormat: return "Invalid date format: '" + a_ + "'. Expected YYYY-MM-DD.";
    case Kind::InvalidTimeFormat: return "Invalid time format: '" + a_ + "'. Expected HH:MM.";
    case Kind::InvalidTimezone: return "Invalid timezone ID: " + a_;
    case Kind::NonexistentLocalTime: {
        // An error built without a change still needs a cause and a size for its sentence, so the
        // usual hour stands in.
        const utils::ClockChange change = change_.value_or(
            utils::ClockChange{utils::ClockChange::Cause::DaylightSavingStarts, std::chrono::hours{1}});
        const std::string size = utils::format_clock_shift(change.size);
        return "The time " + b_ + " on " + a_ + " does not exist in timezone " + c_ + " due to " +
               std::string(cause_words(change.cause)) + " (clocks skipped forward" +
               (usual_hour(change, utils::ClockChange::Cause::DaylightSavingStarts) ? "" : " " + size) +
               "). Please adjust the time by " + size + ".";
    }
    case Kind::DateParsingFailed: return "Date parsing failed: " + a_;
    case Kind::TimeParsingFailed: return "Time parsing failed: " + a_;
    case Kind::SkippedLocalDay: return a_;
    }
    return {};
}

namespace {

// True when every listed position holds an ASCII digit; a position past the end gives false
// instead of reading beyond the text.
bool digits_at(std::string_view t, std::initializer_list<std::size_t> positions) {
    for (auto p : positions)
        if (p >= t.size() || t[p] < '0' || t[p] > '9')
            return false;
    return true;
}

// The zone's single offset at a local time, when it has exactly one.
std::optional<std::chrono::seconds> single_offset(const utils::Zone* zone, date::local_seconds local) {
    auto info = zone->resolve(local);
    if (info.kind != utils::LocalResolution::Kind::Unique)
        return std::nullopt;
    return info.offset;
}

// An offset east of UTC to the second: "UTC-0:12:47", "UTC+1:05:21".
std::string offset_label(std::chrono::seconds offset) {
    // The sign is taken off first, as division would lose it in the hours: -767 seconds has 0
    // hours, and must still read "UTC-0:12:47".
    const auto total = offset.count() < 0 ? -offset.count() : offset.count();
    return fmt::format("UTC{}{}:{:02}:{:02}", offset.count() < 0 ? "-" : "+", total / 3600, total / 60 % 60,
                       total % 60);
}

// Which clock a birth before standard time was read on, and which one the
// database would have given it: "Before standard time the time zone
// database gives Europe/London the local mean time of London (UTC-0:01:15);
// this birth is converted with the local mean time of Edinburgh itself,
// UTC-0:12:47 (longitude 3°11'47" W)."
std::string mean_time_sentence(std::string_view zone_id, std::chrono::seconds database, const BirthPlace& place,
                               std::chrono::seconds own) {
    // The principal city as the zone's name spells it ("Los_Angeles").
    std::string city(zone_id.substr(zone_id.rfind('/') + 1));
    // A zone ID without a slash is used whole, because `npos + 1` wraps round to 0.
    std::replace(city.begin(), city.end(), '_', ' ');
    // Rounding to whole seconds of arc comes before the split so that carries work out: 3.99999
    // degrees becomes 14400 and reads 4°00'00", not 3°59'60".
    const auto arc = std::llround(std::fabs(place.longitude) * 3600.0);
    const std::string longitude = fmt::format("{}°{:02}'{:02}\" {}", arc / 3600, arc / 60 % 60, arc % 60,
                                              place.longitude < 0 && arc != 0 ? 'W' : 'E');
    return fmt::format("Before standard time the time zone database gives {} the local mean time of {} ({}); this "
                       "birth is converted with the local mean time of {} itself, {} (longitude {}).",
                       zone_id, city, offset_label(database), place.name, offset_label(own), longitude);
}

} // namespace

std::expected<date::year_month_day, UTCConversionError> UTCConversionService::parse_date(std::string_view text) {
    // The length is tested first, which keeps the fixed indexes within the text. Only the shape is
    // judged here: "2023-2-30" fails as a format, while "2023-02-30" has the right shape and is
    // left to `parse_iso_date`.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits_at(text, {0, 1, 2, 3, 5, 6, 8, 9}))
        return std::unexpected(UTCConversionError(Kind::InvalidDateFormat, std::string(text)));
    auto d = utils::parse_iso_date(text);
    if (!d)
        return std::unexpected(UTCConversionError(Kind::DateParsingFailed,
                                                  "Failed to parse date '" + std::string(text) + "': " + d.error()));
    return *d;
}

std::expected<utils::TimeOfDay, UTCConversionError> UTCConversionService::parse_time(std::string_view text) {
    // The hour needs two digits, so "7:05" is refused as a format; "25:00" has the right shape and
    // goes on to `parse_time_hm`, whose refusal gets the other kind.
    if (text.size() != 5 || text[2] != ':' || !digits_at(text, {0, 1, 3, 4}))
        return std::unexpected(UTCConversionError(Kind::InvalidTimeFormat, std::string(text)));
    auto t = utils::parse_time_hm(text);
    if (!t)
        return std::unexpected(UTCConversionError(Kind::TimeParsingFailed,
                                                  "Failed to parse time '" + std::string(text) + "': " + t.error()));
    return *t;
}

std::expected<UTCConversionResult, UTCConversionError>
UTCConversionService::convert_to_utc(std::string_view local_date, std::string_view local_time,
                                     std::string_view timezone_id, std::optional<BirthPlace> place) {
    auto zone = utils::find_zone(timezone_id);
    if (!zone)
        return std::unexpected(UTCConversionError(Kind::InvalidTimezone, std::string(timezone_id)));
    auto d = parse_date(local_date);
    if (!d)
        return std::unexpected(d.error());
    auto t = parse_time(local_time);
    if (!t)
        return std::unexpected(t.error());

    using namespace std::chrono;
    // Still a wall-clock reading with no offset; it becomes an instant only when the offset is
    // subtracted below.
    const date::local_seconds local = date::local_days{*d} + hours{t->hour} + minutes{t->minute};
    auto info = (*zone)->resolve(local);
    UTCConversionResult result;
    result.local_date = std::string(local_date);
    result.local_time = std::string(local_time);
    if (info.kind == utils::LocalResolution::Kind::Nonexistent) {
        // Moving the time by an hour cannot help on a date the clocks jumped over.
        if (auto existed = utils::check_day_existed(*zone, date::local_days{*d}); !existed)
            return std::unexpected(UTCConversionError(Kind::SkippedLocalDay, existed.error()));
        // With the change known, the error names its true cause and size; otherwise the plain one
        // below is used.
        if (auto change = utils::clock_change_at(*zone, local))
            return std::unexpected(UTCConversionError(std::string(local_date), std::string(local_time),
                                                      std::string(timezone_id), *change));
        return std::unexpected(UTCConversionError(Kind::NonexistentLocalTime, std::string(local_date),
                                                  std::string(local_time), std::string(timezone_id)));
    }
    // An ambiguous time is read in the offset before the change.
    auto offset = info.before;
    // Should the change not be found, its size is worked out from the two offsets: falling back
    // from +2 h to +1 h gives one hour.
    if (info.kind == utils::LocalResolution::Kind::Ambiguous)
        result.warnings.push_back(repeated_time_warning(
            local_date, local_time,
            utils::clock_change_at(*zone, local)
                .value_or(utils::ClockChange{Cause::DaylightSavingEnds, info.before - info.after})));
    // Offsets are east positive, so they are subtracted: 12:00 at +3600 seconds is 11:00 UTC. The
    // date may change with it.
    date::sys_seconds utc{local.time_since_epoch() - offset};
    // Taken at the instant the zone's own offset gives, before the mean time of the place can move
    // `utc`.
    result.timezone_abbr = (*zone)->abbreviation_at(utc);
    // The database's first period is its principal city's mean time; a
    // birth elsewhere kept the sun's time of its own meridian.
    if (place && (*zone)->in_principal_mean_time(utc)) {
        const auto own = utils::mean_time_offset(place->longitude);
        // A place whose mean time equals the zone's to the second needs no warning.
        if (own != offset) {
            result.mean_time_warning = mean_time_sentence(timezone_id, offset, *place, own);
            result.warnings.push_back(result.mean_time_warning);
        }
        offset = own;
        // `utc` must be worked out again from the local time. For Europe/London at -75 seconds,
        // noon is 12:01:15 UTC; with Edinburgh's own -767 seconds it is 12:12:47.
        utc = date::sys_seconds{local.time_since_epoch() - offset};
    }
    result.utc_offset_seconds = static_cast<std::int32_t>(offset.count());
    result.utc_date = date::format("%Y-%m-%d", utc);
    result.utc_time = date::format("%H:%M:%S", utc);

    // A repeated time skips this test and keeps `is_dst` false.
    if (info.kind == utils::LocalResolution::Kind::Unique) {
        const date::year y = d->year();
        auto winter = single_offset(*zone, date::local_days{y / date::January / 15} + hours{12});
        auto summer = single_offset(*zone, date::local_days{y / date::July / 15} + hours{12});
        // Daylight-saving time is taken to be the larger of the mid-January and mid-July offsets,
        // which suits both hemispheres: in Sydney, with +11 h in January and +10 h in July, a
        // January birth at +11 h counts. Equal offsets, or a noon without a single offset, give
        // false.
        result.is_dst = winter && summer && *winter != *summer && offset == std::max(*winter, *summer);
    }
    return result;
}

} // namespace nimbrel_core::features::birth_data::services::utc_conversion_service
