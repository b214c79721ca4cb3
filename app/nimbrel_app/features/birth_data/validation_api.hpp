#pragma once

// The birth data checks: each command inspects what it is given and reports
// every finding inside its result; none stores, computes or fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

// One finding that makes the data unusable. A plain record for the page,
// unrelated to the core error kind of the same name.
struct ValidationError {
    std::string field;   // the input it is about: "date", "location.latitude", ...
    std::string message; // a sentence for a person
    std::string code;    // upper-case, for programs: "INVALID_DATE"

    bool operator==(const ValidationError&) const = default;
};

// Errors make the data invalid; warnings never do.
struct ValidationResult {
    bool is_valid = true;
    std::vector<ValidationError> errors;
    std::vector<std::string> warnings;

    bool operator==(const ValidationResult&) const = default;
};

// ---- commands ----

// A complete record: name, year range, then the place.
ValidationResult validate_birth_data(const nimbrel_core::models::BirthData& birth_data);

// The loose fields of a person before it is stored. The coordinates are
// checked only when both are given.
ValidationResult validate_birth_data_storage(const std::string& name, const std::string& sex, const std::string& date,
                                             const std::string& time, const std::string& city,
                                             const std::string& country, std::optional<double> latitude,
                                             std::optional<double> longitude);

// Ranges only; unlike the other coordinate checks this one never warns.
ValidationResult validate_coordinates(double latitude, double longitude);

// Each part against its own range; the day is not checked against the
// length of the month.
ValidationResult validate_date_range(std::int32_t year, std::uint32_t month, std::uint32_t day);

// ---- check routines (each appends to the lists it is given) ----

void validate_location(const nimbrel_core::models::Location& location, std::vector<ValidationError>& errors,
                       std::vector<std::string>& warnings);

// "YYYY-MM-DD" and a real calendar day; true when it appended an error.
bool validate_date_format(const std::string& date, std::vector<ValidationError>& errors);

// "HH:MM" and a real clock time.
void validate_time_format(const std::string& time, std::vector<ValidationError>& errors);

void validate_coordinate_ranges(std::vector<ValidationError>& errors, std::vector<std::string>& warnings,
                                double latitude, double longitude);

} // namespace nimbrel_app_lib::features::birth_data::api

namespace nimbrel_core::json {

template <>
struct Codec<nimbrel_app_lib::features::birth_data::api::ValidationError>
    : RecordCodec<nimbrel_app_lib::features::birth_data::api::ValidationError> {
    using T = nimbrel_app_lib::features::birth_data::api::ValidationError;
    static constexpr std::string_view name = "ValidationError";
    static constexpr auto fields = std::tuple{
        field("field", &T::field),
        field("message", &T::message),
        field("code", &T::code),
    };
};

template <>
struct Codec<nimbrel_app_lib::features::birth_data::api::ValidationResult>
    : RecordCodec<nimbrel_app_lib::features::birth_data::api::ValidationResult> {
    using T = nimbrel_app_lib::features::birth_data::api::ValidationResult;
    static constexpr std::string_view name = "ValidationResult";
    static constexpr auto fields = std::tuple{
        field("is_valid", &T::is_valid),
        field("errors", &T::errors),
        field("warnings", &T::warnings),
    };
};

} // namespace nimbrel_core::json
