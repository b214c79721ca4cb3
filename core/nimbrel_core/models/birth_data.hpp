#pragma once

#include <optional>
#include <string>

#include <date/date.h>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::models {

// Why a name or a place name holding a control character (a NUL, a tab, a
// line break) is refused, wherever a record is entered, stored or used.
inline constexpr const char* name_control_message = "Name must not contain control characters";
inline constexpr const char* location_name_control_message = "Location name must not contain control characters";

// A birth place: coordinates in degrees (north and east positive).
struct Location {
    std::string name;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> elevation;

    // Latitude within ±90, longitude within ±180, a non-blank name, checked
    // in that order; fails with a validation error naming the first fault.
    [[nodiscard]] Result<void> validate() const;

    bool operator==(const Location&) const = default;
};

// One person or event as the pages send it to chart and planner commands.
// `utc_date` and `utc_time` stay texts: the engine argument builders read them.
struct BirthData {
    std::string name;
    date::year_month_day date{date::year{2000}, date::January, date::day{1}};
    utils::TimeOfDay time;
    Location location;
    bool time_unknown = false;
    std::string timezone;
    std::optional<std::string> utc_date;
    std::optional<std::string> utc_time;

    // A non-blank name, a year the ephemeris covers, then the place; stops at
    // the first fault. Command bodies call this before any engine run.
    [[nodiscard]] Result<void> validate() const;

    bool operator==(const BirthData&) const = default;
};

// "1983-02-13 at 21:10:00": the record's local birth date and clock time,
// as the natal view's "Born:" line writes them.
std::string format_local_birth_moment(const BirthData& person);

// The birth as a view that sets two people side by side states it: the
// local moment with its zone ("1983-02-13 at 21:10:00 (Europe/London)"), or
// the date and "time unknown" when the time is not on record (the stored
// clock time is then only a stand-in: "1990-07-04, time unknown,"), then
// " in " and the place.
std::string describe_local_birth(const BirthData& person);

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

// A calendar date travels as "YYYY-MM-DD".
template <>
struct Codec<date::year_month_day> {
    [[nodiscard]] static JsonResult<date::year_month_day> read(const Value& v);
    static void write(Writer& w, const date::year_month_day& d);
};

// A clock time travels as "HH:MM:SS" (seconds required).
template <>
struct Codec<utils::TimeOfDay> {
    [[nodiscard]] static JsonResult<utils::TimeOfDay> read(const Value& v);
    static void write(Writer& w, const utils::TimeOfDay& t);
};

template <>
struct Codec<models::Location> : RecordCodec<models::Location> {
    using T = models::Location;
    static constexpr std::string_view name = "Location";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("latitude", &T::latitude),
        field("longitude", &T::longitude),
        field("elevation", &T::elevation),
    };
};

template <>
struct Codec<models::BirthData> : RecordCodec<models::BirthData> {
    using T = models::BirthData;
    static constexpr std::string_view name = "BirthData";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("date", &T::date),
        field("time", &T::time),
        field("location", &T::location),
        field("time_unknown", &T::time_unknown, Missing::Default),
        field("timezone", &T::timezone, Missing::Default),
        field("utc_date", &T::utc_date, Missing::Default),
        field("utc_time", &T::utc_time, Missing::Default),
    };
};

} // namespace nimbrel_core::json
