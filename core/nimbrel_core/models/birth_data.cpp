/*
 * Checks birth records before use, words them for display and converts their dates and clock times
 * to and from JSON strings. Validation runs from the person's own fields to the place and returns
 * the first fault found. The display text and the JSON writers share the same date and time
 * formatting helpers, so both show a moment in the same form.
 */
#include "nimbrel_core/models/birth_data.hpp"

#include <cmath>

#include "nimbrel_core/utils/ephemeris_range.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::models {

using Kind = ValidationError::Kind;

Result<void> Location::validate() const {
    // The test is negated so that NaN fails too: each comparison with NaN is false, whereas
    // "greater than 90" would let it through. Exactly 90 and -90 pass.
    if (!(std::fabs(latitude) <= 90.0))
        return fail(ValidationError(Kind::InvalidCoordinates, "Latitude must be between -90 and +90 degrees, got " +
                                                                  utils::display_f64(latitude)));
    if (!(std::fabs(longitude) <= 180.0))
        return fail(ValidationError(Kind::InvalidCoordinates, "Longitude must be between -180 and +180 degrees, got " +
                                                                  utils::display_f64(longitude)));
    if (utils::trim(name).empty())
        return fail(ValidationError(Kind::MissingField, "location name"));
    if (utils::holds_control_character(name))
        return fail(ValidationError(Kind::InvalidValue, location_name_control_message));
    return {};
}

Result<void> BirthData::validate() const {
    if (utils::trim(name).empty())
        return fail(ValidationError(Kind::MissingField, "name"));
    // The name and the place are handed to the engine as arguments, where a
    // NUL cannot pass and other control characters break its listing's lines.
    if (utils::holds_control_character(name))
        return fail(ValidationError(Kind::InvalidValue, name_control_message));
    if (auto in_range = utils::check_supported_year(static_cast<int>(date.year())); !in_range)
        return fail(ValidationError(Kind::OutOfRange, in_range.error()));
    return location.validate();
}

std::string format_local_birth_moment(const BirthData& person) {
    return utils::format_iso_date(person.date) + " at " + utils::format_time_hms(person.time);
}

// With a place "London" and an unknown time this gives "1990-07-04, time unknown, in London";
// without a place the trailing comma is left out as well. A blank zone or place counts as absent.
std::string describe_local_birth(const BirthData& person) {
    // Both views point into the record, so they hold only as long as it does.
    const std::string_view zone = utils::trim(person.timezone), place = utils::trim(person.location.name);
    std::string out;
    if (person.time_unknown) {
        out = utils::format_iso_date(person.date) + ", time unknown";
        if (!place.empty())
            out += ",";
    } else {
        out = format_local_birth_moment(person);
        if (!zone.empty())
            out += " (" + std::string(zone) + ")";
    }
    if (!place.empty())
        out += " in " + utils::isolate_user_text(place);
    return out;
}

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

// Two different failures are told apart: a value that is not a string gets a type error, while a
// string that does not parse keeps the parser's own message, paired with the value's end position.
JsonResult<date::year_month_day> Codec<date::year_month_day>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "a string"));
    auto d = utils::parse_iso_date(v.string);
    if (!d)
        return std::unexpected(JsonError{d.error(), v.end});
    return *d;
}

void Codec<date::year_month_day>::write(Writer& w, const date::year_month_day& d) { w.string(utils::format_iso_date(d)); }

JsonResult<utils::TimeOfDay> Codec<utils::TimeOfDay>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "a string"));
    auto t = utils::parse_time_hms(v.string);
    if (!t)
        return std::unexpected(JsonError{t.error(), v.end});
    return *t;
}

void Codec<utils::TimeOfDay>::write(Writer& w, const utils::TimeOfDay& t) { w.string(utils::format_time_hms(t)); }

} // namespace nimbrel_core::json
