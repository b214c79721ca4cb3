#pragma once

// One month of the Moon's void-of-course periods, as the monthly planner,
// its page and the travel planner read it, and the report text built from it.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/mundane_events.hpp"
#include "nimbrel_core/models/voc_alert_error.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::models {

// Declaration order is the sort and index order.
enum class ZodiacSign : std::uint8_t {
    Aries, Taurus, Gemini, Cancer, Leo, Virgo, Libra, Scorpio, Sagittarius, Capricorn, Aquarius, Pisces,
};
enum class AspectType : std::uint8_t {
    Conjunction, Opposition, Trine, Square, Sextile, Inconjunct, Semisextile, Semisquare, Sesquiquadrate, Quintile,
    Biquintile,
};
enum class CelestialBody : std::uint8_t { Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto };

// The full English name ("Taurus").
std::string_view to_string(ZodiacSign sign);

// A wall-clock date and time together with the fixed offset it was read in.
// Two values are the same moment when their `instant`s are equal, whatever
// their offsets.
struct OffsetDateTime {
    date::local_seconds local{};
    std::chrono::seconds offset{0}; // east of UTC

    std::chrono::sys_seconds instant() const { return std::chrono::sys_seconds{local.time_since_epoch() - offset}; }
    // The same moment shown with another offset.
    OffsetDateTime with_offset(std::chrono::seconds other) const {
        return {date::local_seconds{instant().time_since_epoch() + other}, other};
    }
    // RFC 3339 with seconds: "2025-03-05T14:30:00-05:00"; a zero offset is "Z",
    // and so is an offset with seconds, which RFC 3339 cannot write: the
    // same instant in UTC.
    std::string to_rfc3339() const;

    bool operator==(const OffsetDateTime&) const = default;
};

// A signed length of time as whole seconds and nanoseconds, the form the
// pages receive ([12840, 0]).
struct SignedDuration {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    bool operator==(const SignedDuration&) const = default;
};

struct AspectInfo {
    AspectType aspect_type = AspectType::Conjunction;
    CelestialBody planet = CelestialBody::Sun;

    bool operator==(const AspectInfo&) const = default;
};

// One void-of-course period: from the Moon's last aspect in a sign to its
// entry into the next one.
struct VOCPeriod {
    OffsetDateTime start;
    OffsetDateTime end;
    SignedDuration duration;
    ZodiacSign leaving_sign = ZodiacSign::Aries;
    ZodiacSign entering_sign = ZodiacSign::Aries;
    std::optional<AspectInfo> last_aspect;

    // "Mar 5, 2:30 PM - 6:04 PM" when `start` and `end` fall on the same
    // local date (each in its own offset), else "Mar 5, 11:10 PM - Mar 6,
    // 1:20 AM".
    std::string format_date_range() const;

    bool operator==(const VOCPeriod&) const = default;
};

// One calendar month of periods.
struct VOCAlertResponse {
    std::string month; // "March 2025"
    date::year_month_day month_start{};
    date::year_month_day month_end{};
    std::vector<VOCPeriod> periods; // ascending by start instant
    utils::Instant generated_at{};
    std::optional<std::string> display_timezone; // as the caller sent it

    bool operator==(const VOCAlertResponse&) const = default;
};

// The engine run of one month. Fallible construction: `create` rejects a
// month outside 1 to 12.
class VOCAlertCommandBuilder {
public:
    [[nodiscard]] static std::expected<VOCAlertCommandBuilder, VOCAlertError>
    create(std::optional<std::string> display_timezone, std::uint32_t month, std::int32_t year);

    const std::optional<std::string>& display_timezone() const { return display_timezone_; }
    // "2025-03-01": the month's first day, the moment the zone argument is taken for.
    const std::string& date_text() const { return date_text_; }
    std::uint32_t month() const { return month_; }
    std::int32_t year() const { return year_; }

    // "-qm" month year "-dm" "-z" zone "-z0" "0". The zone argument is the
    // display zone's offset at midnight on the month's first day (the
    // machine's zone when the display zone is absent or unknown); the "-z0 0"
    // keeps the engine from adding daylight time of its own, so the whole
    // listing is in that one fixed offset.
    std::vector<std::string> build_command() const;
    // The same run in the fixed zone `zone_argument`, for a listing that
    // the offset of the month's first day cannot cover alone.
    std::vector<std::string> build_command(std::string_view zone_argument) const;

private:
    VOCAlertCommandBuilder(std::optional<std::string> zone, std::string date_text, std::uint32_t month,
                           std::int32_t year)
        : display_timezone_(std::move(zone)), date_text_(std::move(date_text)), month_(month), year_(year) {}

    std::optional<std::string> display_timezone_;
    std::string date_text_;
    std::uint32_t month_;
    std::int32_t year_;
};

// The plain-text calendar of one month.
class VOCAlertFormatter {
public:
    // Title, rule, the zone line (the zone the periods are shown in, by
    // `utils::display_zone` of the record's zone: an unknown name is the
    // machine's zone, named so), then the periods day by day, or the
    // no-periods line.
    static std::string format(const VOCAlertResponse& response);
    // The day-by-day part for a non-empty `periods`: grouped by the local
    // date of each start, dates ascending, list order kept inside a day.
    static std::string format_periods_by_date(const std::vector<VOCPeriod>& periods);
};

// "3h 34m", "59m", "2h 0m": whole seconds, truncated toward zero.
std::string format_voc_duration(const SignedDuration& duration);

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::ZodiacSign> : EnumCodec<models::ZodiacSign> {
    static constexpr std::array<std::string_view, 12> names = {
        "Aries", "Taurus",  "Gemini",      "Cancer",    "Leo",      "Virgo",
        "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces",
    };
};

template <>
struct Codec<models::AspectType> : EnumCodec<models::AspectType> {
    static constexpr std::array<std::string_view, 11> names = {
        "Conjunction", "Opposition", "Trine",          "Square",   "Sextile",    "Inconjunct",
        "Semisextile", "Semisquare", "Sesquiquadrate", "Quintile", "Biquintile",
    };
};

template <>
struct Codec<models::CelestialBody> : EnumCodec<models::CelestialBody> {
    static constexpr std::array<std::string_view, 10> names = {
        "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto",
    };
};

// An offset date-time travels as RFC 3339 text and keeps its offset both ways.
template <>
struct Codec<models::OffsetDateTime> {
    static JsonResult<models::OffsetDateTime> read(const Value& v);
    static void write(Writer& w, const models::OffsetDateTime& t) { w.string(t.to_rfc3339()); }
};

// A duration travels as [whole seconds, nanoseconds].
template <>
struct Codec<models::SignedDuration> {
    static JsonResult<models::SignedDuration> read(const Value& v);
    static void write(Writer& w, const models::SignedDuration& d);
};

template <>
struct Codec<models::AspectInfo> : RecordCodec<models::AspectInfo> {
    using T = models::AspectInfo;
    static constexpr std::string_view name = "AspectInfo";
    static constexpr auto fields = std::tuple{field("aspect_type", &T::aspect_type), field("planet", &T::planet)};
};

template <>
struct Codec<models::VOCPeriod> : RecordCodec<models::VOCPeriod> {
    using T = models::VOCPeriod;
    static constexpr std::string_view name = "VOCPeriod";
    static constexpr auto fields = std::tuple{
        field("start", &T::start),
        field("end", &T::end),
        field("duration", &T::duration),
        field("leaving_sign", &T::leaving_sign),
        field("entering_sign", &T::entering_sign),
        field("last_aspect", &T::last_aspect),
    };
};

template <>
struct Codec<models::VOCAlertResponse> : RecordCodec<models::VOCAlertResponse> {
    using T = models::VOCAlertResponse;
    static constexpr std::string_view name = "VOCAlertResponse";
    static constexpr auto fields = std::tuple{
        field("month", &T::month),
        field("month_start", &T::month_start),
        field("month_end", &T::month_end),
        field("periods", &T::periods),
        field("generated_at", &T::generated_at),
        field("display_timezone", &T::display_timezone),
    };
};

} // namespace nimbrel_core::json
