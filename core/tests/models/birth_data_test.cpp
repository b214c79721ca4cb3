/*
 * Tests how birth data is read from JSON, written back and validated. Small helpers build a
 * complete record, and each table case changes one or two things in it and names the exact error
 * text that must come out. Reading and validating are separate steps: the JSON tests deal with
 * types, missing members and date syntax, while the last test builds records directly and calls
 * validate for the limits on names, years and places.
 */
#include "nimbrel_core/models/birth_data.hpp"

#include <gtest/gtest.h>

namespace json = nimbrel_core::json;
using nimbrel_core::models::BirthData;
using nimbrel_core::models::Location;

namespace {

// Leaves out elevation, so texts built from it also show that this member may be missing in object
// form.
constexpr const char* london = R"("location":{"name":"London","latitude":51.5,"longitude":-0.12})";

// The extra members go after the four required ones, so naming a required member again produces a
// duplicate key.
std::string with(std::string_view members) {
    return "{\"name\":\"Ada\",\"date\":\"1990-06-15\",\"time\":\"14:30:00\"," + std::string(london) +
           (members.empty() ? "" : ",") + std::string(members) + "}";
}

// Parsing and reading fail separately, and the "syntax: " prefix tells which step did. With
// positions discarded, the error texts carry no line and column, so the tables can compare them
// whole.
std::string read_error(const std::string& text) {
    auto v = json::parse(text, json::Positions::Discard);
    if (!v)
        return "syntax: " + v.error().to_string();
    auto r = json::read<BirthData>(*v);
    return r ? "<ok>" : r.error().to_string();
}

TEST(BirthDataJson, optional_members_default_when_missing) {
    auto v = json::parse(with(""));
    auto b = json::read<BirthData>(*v);
    ASSERT_TRUE(b) << b.error().to_string();
    EXPECT_EQ(b->name, "Ada");
    EXPECT_EQ(b->date, date::year{1990} / 6 / 15);
    EXPECT_EQ(b->time, (nimbrel_core::utils::TimeOfDay{14, 30, 0}));
    EXPECT_FALSE(b->time_unknown);
    EXPECT_EQ(b->timezone, "");
    EXPECT_FALSE(b->utc_date);
    EXPECT_FALSE(b->utc_time);
    EXPECT_FALSE(b->location.elevation);
}

TEST(BirthDataJson, reading_rules_for_each_member) {
    // Missing and null are different: time_unknown and timezone may be absent but not null, while
    // utc_date and utc_time accept both. When several members are missing, the first in field
    // order is reported, so a text without name and location names `name`. The replace call drops
    // 15 characters, the length of "latitude":51.5 with its quotes.
    const std::pair<std::string, std::string> cases[] = {
        {with(R"("time_unknown":null)"), "invalid type: null, expected a boolean"},
        {with(R"("utc_time":null,"utc_date":null)"), "<ok>"},
        {with(R"("timezone":null)"), "invalid type: null, expected a string"},
        {with(R"("sex":"female","city":"London")"), "<ok>"},
        {with(R"("name":"Bob")"), "duplicate field `name`"},
        {R"({"name":"Ada","date":"1990-06-15","time":"14:30",)" + std::string(london) + "}", "premature end of input"},
        {R"({"name":"Ada","date":"1990-6-x","time":"14:30:00",)" + std::string(london) + "}",
         "input contains invalid characters"},
        {R"({"name":"Ada","date":"1990-02-30","time":"14:30:00",)" + std::string(london) + "}", "input is out of range"},
        {R"({"name":"Ada","date":"1990-01-01 ","time":"14:30:00",)" + std::string(london) + "}", "trailing input"},
        {R"({"name":"Ada","date":19900101,"time":"14:30:00",)" + std::string(london) + "}",
         "invalid type: integer `19900101`, expected a string"},
        {R"({"name":"Ada","date":"1990-06-15","time":"14:30:00","location":"London"})",
         "invalid type: string \"London\", expected struct Location"},
        {R"({"date":"1990-06-15","time":"14:30:00"})", "missing field `name`"},
        {R"({"name":"Ada","time":"14:30:00"})", "missing field `date`"},
        {R"({"name":"Ada","date":"1990-06-15","time":"14:30:00"})", "missing field `location`"},
        {with("").replace(with("").find("\"latitude\":51.5"), 15, "\"latitude\":\"51\""),
         "invalid type: string \"51\", expected f64"},
        {R"("Ada")", "invalid type: string \"Ada\", expected struct BirthData"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_error(text), expected) << text;
}

TEST(BirthDataJson, array_form_needs_the_four_required_values_and_allows_eight) {
    // An array has no keys, so place alone decides the member, and the optional ones follow
    // location. Location itself needs all four values here: elevation must be given as null,
    // though the object form may leave it out.
    const std::string loc = R"(["London",51.5,-0.12,null])";
    const std::pair<std::string, std::string> cases[] = {
        {R"(["Ada","1990-06-15","14:30:00",)" + loc + "]", "<ok>"},
        {R"(["Ada","1990-06-15","14:30:00",)" + loc + R"(,true,"0","1990-06-15","13:30:00"])", "<ok>"},
        {R"(["Ada","1990-06-15","14:30:00"])", "invalid length 3, expected struct BirthData with 8 elements"},
        {R"(["Ada","1990-06-15","14:30:00",)" + loc + R"(,true,"0",null,null,9])",
         "invalid length 9, expected fewer elements in array"},
        {R"(["Ada","1990-06-15","14:30:00",["London",51.5,-0.12]])",
         "invalid length 3, expected struct Location with 4 elements"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_error(text), expected) << text;
}

// utc_time is given without seconds and is accepted, while the same form is refused for time in
// the table above.
TEST(BirthDataJson, integer_coordinates_read_as_floats_and_round_trip) {
    auto b = json::from_text<BirthData>(
        R"({"name":"Ada","date":"1990-06-15","time":"14:30:00","location":{"name":"X","latitude":45,"longitude":-7,)"
        R"("elevation":12},"time_unknown":true,"timezone":"5E","utc_date":"1990-06-15","utc_time":"13:30"})");
    ASSERT_TRUE(b) << b.error().to_string();
    EXPECT_EQ(b->location.latitude, 45.0);
    EXPECT_EQ(b->location.longitude, -7.0);
    auto text = json::to_text(*b);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::from_text<BirthData>(*text), *b);
}

// Fills just the members that the validation cases vary; the rest keep their defaults, and the
// date is 1 January of the given year.
BirthData person(int year, double lat, double lon, std::string name = "Ada", std::string place = "London") {
    BirthData b;
    b.name = std::move(name);
    b.date = date::year{year} / 1 / 1;
    b.location = Location{std::move(place), lat, lon, std::nullopt};
    return b;
}

TEST(BirthDataValidate, checks_name_year_and_place_in_order) {
    // The limits are inclusive, so 1800, 2399, 90 and -180 pass. Records with two problems pin the
    // order: the blank name is reported before the year 1750, and latitude 90.5 before longitude
    // 500. NaN compares false with every number, so it needs a check that does not simply ask
    // whether the value is too large or too small. The NUL case passes a length of 4, because a
    // string built from a plain literal would end before the NUL.
    const std::pair<BirthData, std::string> cases[] = {
        {person(1800, 90, 180), ""},
        {person(2399, -90, -180), ""},
        {person(1799, 0, 0), "Value out of range: Date must be between 1800 and 2399, got 1799"},
        {person(2400, 0, 0), "Value out of range: Date must be between 1800 and 2399, got 2400"},
        {person(1750, 0, 0, "   "), "Missing required field: name"},
        {person(1990, 90.5, 500), "Invalid coordinates: Latitude must be between -90 and +90 degrees, got 90.5"},
        {person(1990, 91.0, 0), "Invalid coordinates: Latitude must be between -90 and +90 degrees, got 91"},
        {person(1990, -95.25, 0), "Invalid coordinates: Latitude must be between -90 and +90 degrees, got -95.25"},
        {person(1990, 0, 180.5), "Invalid coordinates: Longitude must be between -180 and +180 degrees, got 180.5"},
        {person(1990, std::nan(""), 0), "Invalid coordinates: Latitude must be between -90 and +90 degrees, got NaN"},
        {person(1990, 0, 0, "Ada", " \t"), "Missing required field: location name"},
        // The name and place go to the engine as arguments: a NUL cannot
        // pass, a line break splits its title. A replacement character is text.
        {person(1990, 0, 0, std::string("Ada\0", 4)), "Invalid value: Name must not contain control characters"},
        {person(1990, 0, 0, "Ada\nLovelace"), "Invalid value: Name must not contain control characters"},
        {person(1990, 0, 0, "Ada\xC2\x85"), "Invalid value: Name must not contain control characters"},
        {person(1990, 0, 0, "Ada \xEF\xBF\xBD"), ""},
        {person(1990, 0, 0, "Ada", "Lon\x1B" "don"), "Invalid value: Location name must not contain control characters"},
    };
    for (const auto& [b, expected] : cases) {
        auto r = b.validate();
        // Success is mapped to an empty string, so passing and failing cases share one table.
        EXPECT_EQ(r ? std::string() : r.error().text(), expected);
        if (!r) {
            EXPECT_EQ(r.error().kind(), nimbrel_core::NimbrelError::Kind::ValidationError);
        }
    }
}

} // namespace
