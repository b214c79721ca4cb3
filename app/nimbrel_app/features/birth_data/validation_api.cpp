/*
 * Checks birth data field by field and gathers the findings into two lists, errors and warnings.
 * The commands create the lists, pass them by reference through the check routines, which only
 * append, and close with finish, which derives validity from the error list. A failed check does
 * not end a command, so one call reports problems in several fields at once, in the order the
 * checks run. Checks on a single field are chained instead, so that a value already rejected does
 * not also draw a warning.
 */
#include "nimbrel_app/features/birth_data/validation_api.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
namespace utils = nimbrel_core::utils;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::birth_data::api";

constexpr double polar_latitude = 66.5;

constexpr std::string_view before_1900_warning = "Date is before 1900 - calculations may be less accurate";
constexpr std::string_view far_future_warning = "Date is far in the future - calculations may be less accurate";
constexpr std::string_view polar_warning = "Location is in polar region - house calculations may be unusual";

bool is_blank(std::string_view text) { return utils::trim(text).empty(); }

// An input as a message echoes it: a short prefix at most.
std::string shown(std::string_view input) { return utils::input_excerpt(input); }

// Coordinates in messages always carry six decimals, so that 90.0000001
// does not read as 90 next to a complaint about it.
std::string coordinate_text(double value) {
    // Spelled out here because the formatter would print it as "nan"; infinities still go through
    // the formatter.
    if (std::isnan(value))
        return "NaN";
    return fmt::format("{:.6f}", value);
}

// A value that is not a number compares false with everything, so the
// ranges are written as "not within" to reject it rather than let it pass.
bool latitude_out_of_range(double latitude) { return !(std::abs(latitude) <= 90.0); }
// Both ends are accepted, so 180 and -180 pass and 180.5 is rejected.
bool longitude_out_of_range(double longitude) { return !(std::abs(longitude) <= 180.0); }

bool year_out_of_range(int year) { return !utils::check_supported_year(year); }

// Called only for years that passed the range check, so a year never gets both an error and a
// warning. Both bounds are exclusive: 1900 and 2100 are silent, 1899 and 2101 would each add one
// warning.
void add_year_warnings(int year, std::vector<std::string>& warnings) {
    if (year < 1900)
        warnings.emplace_back(before_1900_warning);
    else if (year > 2100)
        warnings.emplace_back(far_future_warning);
}

// Latitude then longitude, with the polar warning only for a latitude
// that passed; `prefix` tells a nested place from loose fields.
void check_coordinates(std::string_view prefix, double latitude, double longitude, bool warn_polar,
                       std::vector<ValidationError>& errors, std::vector<std::string>& warnings) {
    // The error branch comes first, so the polar comparison sees only latitudes within range. With
    // warnings on, 70 adds a warning and no error, while 95 adds an error and no warning.
    if (latitude_out_of_range(latitude))
        errors.push_back({std::string(prefix) + "latitude",
                          "Latitude must be between -90 and +90 degrees, got " + coordinate_text(latitude),
                          "INVALID_LATITUDE"});
    else if (warn_polar && std::abs(latitude) > polar_latitude)
        warnings.emplace_back(polar_warning);
    // A separate test rather than a further else, so a bad latitude does not hide a bad longitude.
    if (longitude_out_of_range(longitude))
        errors.push_back({std::string(prefix) + "longitude",
                          "Longitude must be between -180 and +180 degrees, got " + coordinate_text(longitude),
                          "INVALID_LONGITUDE"});
}

ValidationResult finish(std::vector<ValidationError> errors, std::vector<std::string> warnings) {
    ValidationResult result;
    // Validity has to be read before the next line moves the error list away; a moved-from list
    // would no longer tell whether there were findings.
    result.is_valid = errors.empty();
    result.errors = std::move(errors);
    result.warnings = std::move(warnings);
    return result;
}

} // namespace

void validate_location(const models::Location& location, std::vector<ValidationError>& errors,
                       std::vector<std::string>& warnings) {
    // The chain gives at most one finding per name: one that trims to nothing counts as missing
    // and is not tested for control characters.
    if (is_blank(location.name))
        errors.push_back({"location.name", "Location name is required", "MISSING_LOCATION_NAME"});
    else if (utils::holds_control_character(location.name))
        errors.push_back({"location.name", models::location_name_control_message, "INVALID_LOCATION_NAME"});
    check_coordinates("location.", location.latitude, location.longitude, true, errors, warnings);
}

bool validate_date_format(const std::string& date, std::vector<ValidationError>& errors) {
    // The shape test only picks which error is reported; the parser decides whether the day
    // exists. "2024-02-30" has ten characters and two hyphens, so it ends as INVALID_DATE, while
    // "2024/02/30" fails the shape and ends as INVALID_DATE_FORMAT.
    if (date.size() == 10 && std::ranges::count(date, '-') == 2) {
        if (utils::parse_iso_date(date))
            return false;
        errors.push_back({"date", "Invalid date: '" + shown(date) + "'", "INVALID_DATE"});
        return true;
    }
    errors.push_back({"date", "Date must be in YYYY-MM-DD format, got '" + shown(date) + "'", "INVALID_DATE_FORMAT"});
    return true;
}

void validate_time_format(const std::string& time, std::vector<ValidationError>& errors) {
    // Length and colon are a coarse filter that leaves the digits to the parser: "9:30" is four
    // characters long and gets the format error, "25:00" has the right shape and gets
    // INVALID_TIME. The early return keeps it to one error per time.
    if (time.size() != 5 || time.find(':') == std::string::npos) {
        errors.push_back({"time", "Time must be in HH:MM format, got '" + shown(time) + "'", "INVALID_TIME_FORMAT"});
        return;
    }
    if (!utils::parse_time_hm(time))
        errors.push_back({"time", "Invalid time: '" + shown(time) + "'", "INVALID_TIME"});
}

void validate_coordinate_ranges(std::vector<ValidationError>& errors, std::vector<std::string>& warnings,
                                double latitude, double longitude) {
    // The empty prefix makes the findings name plain "latitude" and "longitude", where a nested
    // place reports "location.latitude".
    check_coordinates("", latitude, longitude, true, errors, warnings);
}

ValidationResult validate_birth_data(const models::BirthData& birth_data) {
    log::info(target, "Starting command: validate_birth_data");
    log::info(target, "Validating birth data for: {}", birth_data.name);
    std::vector<ValidationError> errors;
    std::vector<std::string> warnings;

    if (is_blank(birth_data.name))
        errors.push_back({"name", "Name is required", "MISSING_NAME"});
    else if (utils::holds_control_character(birth_data.name))
        errors.push_back({"name", models::name_control_message, "INVALID_NAME"});

    // The date arrives here already as a calendar type rather than text, so there is no format to
    // check and only its year is tested.
    const int year = static_cast<int>(birth_data.date.year());
    if (year_out_of_range(year))
        errors.push_back({"date", utils::year_out_of_range_message(year), "DATE_OUT_OF_RANGE"});
    else
        add_year_warnings(year, warnings);

    validate_location(birth_data.location, errors, warnings);
    return finish(std::move(errors), std::move(warnings));
}

ValidationResult validate_birth_data_storage(const std::string& name, const std::string& sex, const std::string& date,
                                             const std::string& time, const std::string& city,
                                             const std::string& country, std::optional<double> latitude,
                                             std::optional<double> longitude) {
    log::info(target, "Starting command: validate_birth_data_storage");
    log::info(target, "Validating birth data storage for: {}", name);
    std::vector<ValidationError> errors;
    std::vector<std::string> warnings;

    if (is_blank(name))
        errors.push_back({"name", "Name is required", "MISSING_NAME"});
    else if (utils::holds_control_character(name))
        errors.push_back({"name", models::name_control_message, "INVALID_NAME"});

    // Compared exactly, without trimming or case folding: these are the
    // words the pages store, and anything else is a fault to show.
    if (sex != "male" && sex != "female" && sex != "event")
        errors.push_back({"sex", "Sex must be 'male', 'female', or 'event', got '" + shown(sex) + "'", "INVALID_SEX"});

    // The helper returns true for a bad date, hence the negation. It hands back no parsed value,
    // so the date is parsed a second time to get at the year, and a malformed date skips the range
    // check and the year warnings.
    if (!validate_date_format(date, errors)) {
        if (auto parsed = utils::parse_iso_date(date)) {
            const int year = static_cast<int>(parsed->year());
            if (year_out_of_range(year))
                errors.push_back(
                    {"date",
                     fmt::format("Date must be between {} and {} for ephemeris coverage, got {}",
                                 utils::first_supported_year, utils::last_supported_year, year),
                     "DATE_OUT_OF_RANGE"});
            else
                add_year_warnings(year, warnings);
        }
    }

    validate_time_format(time, errors);

    if (is_blank(city))
        errors.push_back({"city", "City is required", "MISSING_CITY"});
    else if (utils::holds_control_character(city))
        errors.push_back({"city", "City must not contain control characters", "INVALID_CITY"});

    // The size counts bytes and is tested first, so "DEU" is INVALID_COUNTRY_CODE and "D1" is
    // INVALID_COUNTRY_FORMAT. A single accented letter that takes two bytes in UTF-8 passes the
    // size and fails the letter test. Either case is accepted, and the code is not looked up in a
    // list of countries.
    if (country.size() != 2)
        errors.push_back(
            {"country", "Country must be a two-letter code, got '" + shown(country) + "'", "INVALID_COUNTRY_CODE"});
    else if (!std::ranges::all_of(country, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        errors.push_back(
            {"country", "Country code must contain only letters, got '" + shown(country) + "'", "INVALID_COUNTRY_FORMAT"});

    // Testing both optionals also guards the two dereferences below.
    if (latitude && longitude)
        validate_coordinate_ranges(errors, warnings, *latitude, *longitude);

    return finish(std::move(errors), std::move(warnings));
}

ValidationResult validate_coordinates(double latitude, double longitude) {
    log::info(target, "Starting command: validate_coordinates");
    log::info(target, "Validating coordinates: lat={}, lon={}", utils::display_f64(latitude),
              utils::display_f64(longitude));
    std::vector<ValidationError> errors;
    std::vector<std::string> warnings;
    // False switches the polar warning off: latitude 80 comes back valid with no warnings, though
    // the same value would draw one in the storage check.
    check_coordinates("", latitude, longitude, false, errors, warnings);
    return finish(std::move(errors), std::move(warnings));
}

ValidationResult validate_date_range(std::int32_t year, std::uint32_t month, std::uint32_t day) {
    log::info(target, "Starting command: validate_date_range");
    log::info(target, "Validating date: {}-{:02}-{:02}", year, month, day);
    std::vector<ValidationError> errors;
    std::vector<std::string> warnings;

    // Kept in a variable because it is needed twice, for the error here and for the warnings after
    // the month and day checks.
    const bool year_ok = !year_out_of_range(year);
    if (!year_ok)
        errors.push_back(
            {"date",
             fmt::format("Year must be between {} and {} for ephemeris coverage, got {}", utils::first_supported_year,
                         utils::last_supported_year, year),
             "YEAR_OUT_OF_RANGE"});
    // The three parts are tested independently, so month 13 with day 32 gives two errors. The
    // values are unsigned, which leaves zero as the only one the lower bound can catch.
    if (month < 1 || month > 12)
        errors.push_back({"date", fmt::format("Month must be between 1 and 12, got {}", month), "INVALID_MONTH"});
    if (day < 1 || day > 31)
        errors.push_back({"date", fmt::format("Day must be between 1 and 31, got {}", day), "INVALID_DAY"});
    // Depends on the year alone, so a bad month or day does not suppress a year warning.
    if (year_ok)
        add_year_warnings(year, warnings);

    return finish(std::move(errors), std::move(warnings));
}

} // namespace nimbrel_app_lib::features::birth_data::api
