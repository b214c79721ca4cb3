#pragma once

// A typed local birth date and time, with the birth place's IANA zone, as
// UTC: the only place where daylight-saving changes are decided for a birth.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::birth_data::services::utc_conversion_service {

struct UTCConversionResult {
    std::string local_date, local_time;
    std::string utc_date;  // "%Y-%m-%d"
    std::string utc_time;  // "%H:%M:%S"
    std::string timezone_abbr;
    std::int32_t utc_offset_seconds = 0; // east positive
    bool is_dst = false;
    std::vector<std::string> warnings;
    // The sentence saying that the birth place's own mean time was used
    // rather than the zone's principal city's; empty when the zone's clock
    // was used. It is among `warnings` too.
    std::string mean_time_warning;
};

// Where the birth was, for the years before its zone kept a clock of its
// own: the place's name as the user reads it and its longitude in degrees,
// east positive.
struct BirthPlace {
    std::string_view name;
    double longitude = 0.0;
};

class [[nodiscard]] UTCConversionError {
public:
    // `SkippedLocalDay` carries its whole sentence: the zone's clocks
    // jumped over the birth date itself, so no time on it can be mended.
    enum class Kind : std::uint8_t { InvalidDateFormat, InvalidTimeFormat, InvalidTimezone, NonexistentLocalTime, DateParsingFailed, TimeParsingFailed, SkippedLocalDay };
    UTCConversionError(Kind kind, std::string a, std::string b = {}, std::string c = {})
        : kind_(kind), a_(std::move(a)), b_(std::move(b)), c_(std::move(c)) {}
    // A skipped time (`NonexistentLocalTime`), named with the change that
    // skipped it, so the text gives its true cause and size.
    UTCConversionError(std::string date, std::string time, std::string timezone, utils::ClockChange change)
        : kind_(Kind::NonexistentLocalTime), a_(std::move(date)), b_(std::move(time)), c_(std::move(timezone)),
          change_(change) {}
    Kind kind() const { return kind_; }
    std::string to_string() const;

private:
    Kind kind_;
    std::string a_, b_, c_;
    // Without one, a skipped time reads as the usual hour of DST starting.
    std::optional<utils::ClockChange> change_;
};

// The warning for the local time `time` on `date`, which `change` makes
// occur twice: the usual sentence for an hour of DST ending, else one that
// names the cause and how far the clocks fell back.
std::string repeated_time_warning(std::string_view date, std::string_view time, const utils::ClockChange& change);

class UTCConversionService {
public:
    [[nodiscard]] static std::expected<date::year_month_day, UTCConversionError> parse_date(std::string_view date);
    [[nodiscard]] static std::expected<utils::TimeOfDay, UTCConversionError> parse_time(std::string_view time);
    // A repeated local time takes the offset before the change (with a
    // warning); a skipped one is refused, with the cause of the jump and the
    // advice to move it by the jump's size, or, when the zone skipped the
    // whole date, with the sentence of `utils::check_day_existed`.
    //
    // Before the zone's first change the database gives the local mean time
    // of its principal city (London's for all of Britain). With a `place`,
    // a birth in that period is converted with the place's own mean time
    // (`utils::mean_time_offset` of its longitude, to the second), the
    // abbreviation stays "LMT" and a warning names both clocks. The later
    // named mean times of a zone (Amsterdam's, Dublin's) were the legal
    // clock of their country and are kept. Without a place the database's
    // offset is used throughout.
    [[nodiscard]] static std::expected<UTCConversionResult, UTCConversionError>
    convert_to_utc(std::string_view local_date, std::string_view local_time, std::string_view timezone_id,
                   std::optional<BirthPlace> place = std::nullopt);
};

} // namespace nimbrel_core::features::birth_data::services::utc_conversion_service
