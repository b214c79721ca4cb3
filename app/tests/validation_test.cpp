/*
 * Pins what the birth data validators report: error codes, messages, fields, warnings and log
 * lines. The usual pattern takes a record that passes, from london_1987() or a default Storage,
 * changes the part under test, calls the validator and compares the result with a table. Lists are
 * compared whole, so the order in which faults and warnings come out is part of the contract. The
 * nested record, the loose storage fields, the bare coordinate pair and the split date share
 * limits but word some messages and fields differently, which is why each has its own
 * expectations.
 */
#include "nimbrel_app/features/birth_data/validation_api.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_core/json/codec.hpp"

namespace api = nimbrel_app_lib::features::birth_data::api;
namespace json = nimbrel_core::json;
namespace models = nimbrel_core::models;

namespace {

// Each ordered comparison with NaN is false, so a check of the form "below -90 or above 90" would
// let it through. The cases using it hold the validators to refusing it.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
// Expected for accepted years up to 1899. 1900 itself gets no warning, and neither does 1799,
// which is an error instead.
const std::string before_1900 = "Date is before 1900 - calculations may be less accurate";
// Expected from 2101 through 2399; 2100 is still free of it.
const std::string far_future = "Date is far in the future - calculations may be less accurate";
// Expected for a valid latitude more than 66.5 degrees from the equator on either side; exactly
// 66.5 does not count.
const std::string polar = "Location is in polar region - house calculations may be unusual";

// Keeps the order and any duplicates, so comparing the result with a list also checks the sequence
// of faults. Fields and messages are dropped; tests that care about them look at the errors
// themselves.
std::vector<std::string> codes(const api::ValidationResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.errors)
        out.push_back(e.code);
    return out;
}

models::BirthData london_1987() {
    models::BirthData b;
    b.name = "Ada";
    b.date = date::year{1987} / date::March / date::day{5};
    b.location = {"London", 51.5074, -0.1278, std::nullopt};
    return b;
}

// A person record that passes every storage check; each case changes one field.
struct Storage {
    // The order of these members matters: one test below fills a Storage by position, so moving a
    // member would silently put a value in the wrong field.
    std::string name = "Ada", sex = "female", date = "1987-03-05", time = "14:30", city = "London", country = "GB";
    // Both are set by default, so an ordinary case goes through the coordinate checks too;
    // emptying either one switches them off.
    std::optional<double> latitude = 51.5074, longitude = -0.1278;
    api::ValidationResult run() const {
        return api::validate_birth_data_storage(name, sex, date, time, city, country, latitude, longitude);
    }
};

} // namespace

TEST(ValidationResultJson, WritesKeysInOrderCompact) {
    // A default result counts as valid, and its empty lists are written as [] rather than left
    // out.
    EXPECT_EQ(*json::to_text(api::ValidationResult{}), R"({"is_valid":true,"errors":[],"warnings":[]})");
    api::ValidationResult r{false, {{"time", "Invalid time: '25:00'", "INVALID_TIME"}}, {before_1900}};
    // The comparison is byte for byte, so a space, a changed key order or a different escape fails
    // it. The adjacent raw strings join into one line of JSON.
    EXPECT_EQ(*json::to_text(r), R"({"is_valid":false,"errors":[{"field":"time","message":"Invalid time: '25:00'",)"
                                 R"("code":"INVALID_TIME"}],"warnings":["Date is before 1900 - calculations may be )"
                                 R"(less accurate"]})");
}

TEST(ValidateBirthData, YearBoundsAndWarnings) {
    struct Case {
        int year;
        std::vector<std::string> codes;
        std::vector<std::string> warnings;
    };
    // Each limit is tried on both sides. An unusable year gives the error alone: 1799 is before
    // 1900 and 2400 is after 2100, yet neither brings a warning.
    const std::vector<Case> cases = {
        {1799, {"DATE_OUT_OF_RANGE"}, {}}, {1800, {}, {before_1900}}, {1899, {}, {before_1900}},
        {1900, {}, {}},                    {2100, {}, {}},            {2101, {}, {far_future}},
        {2399, {}, {far_future}},          {2400, {"DATE_OUT_OF_RANGE"}, {}},
    };
    for (const auto& c : cases) {
        auto b = london_1987();
        // Month and day stay fixed and ordinary, so the year alone decides the outcome.
        b.date = date::year{c.year} / date::June / date::day{1};
        auto r = api::validate_birth_data(b);
        EXPECT_EQ(codes(r), c.codes) << c.year;
        EXPECT_EQ(r.warnings, c.warnings) << c.year;
        EXPECT_EQ(r.is_valid, c.codes.empty()) << c.year;
    }
    auto b = london_1987();
    b.date = date::year{1799} / date::December / date::day{31};
    EXPECT_EQ(api::validate_birth_data(b).errors.at(0).message, "Date must be between 1800 and 2399, got 1799");
}

// A NUL cannot reach the engine as an argument and other control characters
// break its lines: such a name or place is refused with a message that says
// so. A replacement character (a pasted half of an emoji) is only text.
TEST(ValidateBirthData, NamesWithControlCharactersAreRefused) {
    auto b = london_1987();
    // The length is given because a plain literal would end at the NUL and leave "Ada", which
    // passes.
    b.name = std::string("Ada\0", 4);
    // 0x7F is a control character that lies above the printable range, so a test for bytes below
    // 0x20 alone would miss it.
    b.location.name = "London\x7F";
    const std::vector<api::ValidationError> expected = {
        {"name", "Name must not contain control characters", "INVALID_NAME"},
        {"location.name", "Location name must not contain control characters", "INVALID_LOCATION_NAME"},
    };
    EXPECT_EQ(api::validate_birth_data(b).errors, expected);
    // These three bytes are U+FFFD in UTF-8. Where char is signed, bytes from 0x80 up are
    // negative, so a plain "less than 0x20" comparison would wrongly take them for control
    // characters.
    b.name = "Ana \xEF\xBF\xBD";
    b.location.name = "S\xC3\xA3o Paulo";
    EXPECT_TRUE(api::validate_birth_data(b).is_valid);
}

TEST(ValidateBirthData, BlankNamesAndEveryFaultInOrder) {
    auto b = london_1987();
    // Spaces around other text are accepted; a name is missing when nothing but white space is
    // left.
    b.name = " x ";
    EXPECT_TRUE(api::validate_birth_data(b).is_valid);

    b.name = "   ";
    b.date = date::year{2400} / date::January / date::day{1};
    // The tab is itself a control character, but a blank place is reported as missing and not also
    // as invalid, so each part yields one error.
    b.location = {" \t", 95.0, -181.25, std::nullopt};
    auto r = api::validate_birth_data(b);
    EXPECT_FALSE(r.is_valid);
    // Checking goes on after a fault, in the order name, date, place name, latitude, longitude.
    // Numbers are printed with six decimals, so -181.25 reads -181.250000.
    const std::vector<api::ValidationError> expected = {
        {"name", "Name is required", "MISSING_NAME"},
        {"date", "Date must be between 1800 and 2399, got 2400", "DATE_OUT_OF_RANGE"},
        {"location.name", "Location name is required", "MISSING_LOCATION_NAME"},
        {"location.latitude", "Latitude must be between -90 and +90 degrees, got 95.000000", "INVALID_LATITUDE"},
        {"location.longitude", "Longitude must be between -180 and +180 degrees, got -181.250000",
         "INVALID_LONGITUDE"},
    };
    EXPECT_EQ(r.errors, expected);
    // Neither the year 2400 nor the latitude 95 adds a warning to its error, although both lie
    // beyond a warning limit.
    EXPECT_TRUE(r.warnings.empty());
}

TEST(ValidateBirthData, WarningsAloneLeaveItValid) {
    auto b = london_1987();
    b.date = date::year{1850} / date::January / date::day{1};
    b.location.latitude = 78.2;
    auto r = api::validate_birth_data(b);
    EXPECT_TRUE(r.is_valid);
    // The date's warning comes before the place's, and neither affects is_valid.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{before_1900, polar}));
}

// The same limits hold for a nested place, loose fields and the bare pair;
// only the bare pair never warns about polar latitudes.
TEST(CoordinateChecks, LimitsPolarWarningAndNaN) {
    struct Case {
        double latitude, longitude;
        std::vector<std::string> codes;
        bool polar;
    };
    // The limits are inclusive: 90 and 180 pass, and one millionth more fails. A latitude in error
    // gets no polar warning, so 90 warns but 90.000001 does not. NaN is refused in either
    // position.
    const std::vector<Case> cases = {
        {90.0, 180.0, {}, true},
        {-90.0, -180.0, {}, true},
        {66.5, 0.0, {}, false},
        {-66.5000001, 0.0, {}, true},
        {90.000001, 0.0, {"INVALID_LATITUDE"}, false},
        {-90.000001, 180.000001, {"INVALID_LATITUDE", "INVALID_LONGITUDE"}, false},
        {0.0, -180.000001, {"INVALID_LONGITUDE"}, false},
        {not_a_number, 0.0, {"INVALID_LATITUDE"}, false},
        {45.0, not_a_number, {"INVALID_LONGITUDE"}, false},
    };
    for (const auto& c : cases) {
        // Names the coordinates in any failure below, since three validators are checked in one
        // pass.
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
        const std::vector<std::string> warn = c.polar ? std::vector<std::string>{polar} : std::vector<std::string>{};

        std::vector<api::ValidationError> errors;
        std::vector<std::string> warnings;
        // This one appends to the caller's lists instead of returning a result, so the lists are
        // made anew for each case and then wrapped for codes().
        api::validate_location({"Somewhere", c.latitude, c.longitude, std::nullopt}, errors, warnings);
        api::ValidationResult nested{errors.empty(), errors, warnings};
        EXPECT_EQ(codes(nested), c.codes);
        EXPECT_EQ(warnings, warn);

        Storage s;
        s.latitude = c.latitude;
        s.longitude = c.longitude;
        auto loose = s.run();
        EXPECT_EQ(codes(loose), c.codes);
        EXPECT_EQ(loose.warnings, warn);

        auto bare = api::validate_coordinates(c.latitude, c.longitude);
        EXPECT_EQ(codes(bare), c.codes);
        EXPECT_TRUE(bare.warnings.empty());
        EXPECT_EQ(bare.is_valid, c.codes.empty());
    }

    // 95 is refused as a latitude but fine as a longitude, so a mix-up of the two limits would
    // show here. NaN has its own spelling in the message, and the field is plain "latitude",
    // without the "location." prefix of the nested record.
    auto r = api::validate_coordinates(not_a_number, 95.0);
    EXPECT_EQ(r.errors.at(0).message, "Latitude must be between -90 and +90 degrees, got NaN");
    EXPECT_EQ(r.errors.at(0).field, "latitude");
    r = api::validate_coordinates(95.0, 200.5);
    EXPECT_EQ(r.errors.at(0).message, "Latitude must be between -90 and +90 degrees, got 95.000000");
    EXPECT_EQ(r.errors.at(1).message, "Longitude must be between -180 and +180 degrees, got 200.500000");
    EXPECT_EQ(r.errors.at(1).field, "longitude");
}

TEST(ValidateBirthDataStorage, DateFormatCalendarAndRange) {
    struct Case {
        std::string date;
        std::vector<std::string> codes;
        std::string message;
        std::vector<std::string> warnings;
    };
    // The checks run in stages, and the first that fails gives the one error: shape, then
    // calendar, then range. "2024-13-01" has the right shape but no such month; "2024-1-05"
    // already fails on shape. 1900 is divisible by 100 but not by 400 and so has no 29 February,
    // while 2000 has one.
    const std::vector<Case> cases = {
        {"2024-02-29", {}, "", {}},
        {"2023-02-29", {"INVALID_DATE"}, "Invalid date: '2023-02-29'", {}},
        {"2024-13-01", {"INVALID_DATE"}, "Invalid date: '2024-13-01'", {}},
        {"2024-1-05", {"INVALID_DATE_FORMAT"}, "Date must be in YYYY-MM-DD format, got '2024-1-05'", {}},
        {"2024/01/05", {"INVALID_DATE_FORMAT"}, "Date must be in YYYY-MM-DD format, got '2024/01/05'", {}},
        {"", {"INVALID_DATE_FORMAT"}, "Date must be in YYYY-MM-DD format, got ''", {}},
        {"1799-12-31",
         {"DATE_OUT_OF_RANGE"},
         "Date must be between 1800 and 2399 for ephemeris coverage, got 1799",
         {}},
        {"1800-01-01", {}, "", {before_1900}},
        {"1900-02-29", {"INVALID_DATE"}, "Invalid date: '1900-02-29'", {}},
        {"2000-02-29", {}, "", {}},
        {"2101-01-01", {}, "", {far_future}},
        {"2399-12-31", {}, "", {far_future}},
        {"2400-01-01",
         {"DATE_OUT_OF_RANGE"},
         "Date must be between 1800 and 2399 for ephemeris coverage, got 2400",
         {}},
    };
    for (const auto& c : cases) {
        Storage s;
        s.date = c.date;
        auto r = s.run();
        EXPECT_EQ(codes(r), c.codes) << c.date;
        EXPECT_EQ(r.warnings, c.warnings) << c.date;
        // Passing cases have no first error to look at, and at(0) would throw on the empty list.
        if (!c.codes.empty()) {
            EXPECT_EQ(r.errors.at(0).field, "date");
            EXPECT_EQ(r.errors.at(0).message, c.message);
        }
    }
}

TEST(ValidateBirthDataStorage, TimeFormat) {
    struct Case {
        std::string time, code, message;
    };
    // As with dates, shape comes before value: "9:30" lacks a digit and is a format error, while
    // "25:00" and "12:60" are well formed but out of range. Seconds are not accepted.
    const std::vector<Case> cases = {
        {"00:00", "", ""},
        {"23:59", "", ""},
        {"9:30", "INVALID_TIME_FORMAT", "Time must be in HH:MM format, got '9:30'"},
        {"12:30:00", "INVALID_TIME_FORMAT", "Time must be in HH:MM format, got '12:30:00'"},
        {"12-30", "INVALID_TIME_FORMAT", "Time must be in HH:MM format, got '12-30'"},
        {"", "INVALID_TIME_FORMAT", "Time must be in HH:MM format, got ''"},
        {"25:00", "INVALID_TIME", "Invalid time: '25:00'"},
        {"12:60", "INVALID_TIME", "Invalid time: '12:60'"},
    };
    for (const auto& c : cases) {
        Storage s;
        s.time = c.time;
        auto r = s.run();
        if (c.code.empty()) {
            EXPECT_TRUE(r.is_valid) << c.time;
            continue;
        }
        // Ends the test on a wrong count, because errors[0] on an empty list would be undefined.
        // It also shows that the bad time causes no second error.
        ASSERT_EQ(r.errors.size(), 1u) << c.time;
        EXPECT_EQ(r.errors[0], (api::ValidationError{"time", c.message, c.code}));
    }
}

TEST(ValidateBirthDataStorage, NameSexCityCountry) {
    struct Case {
        // Lambdas without captures convert to this plain function pointer; each edits a fresh
        // Storage.
        void (*change)(Storage&);
        api::ValidationError error; // empty code: passes
    };
    // Sex must match exactly, so a capital or a trailing space fails. A country is checked for
    // length first and then for letters: "USA" stops at the first step, "u1" and " G" have two
    // characters and stop at the second, and lower case passes. The length 12 counts "Ada", the
    // NUL and "Lovelace" (3 + 1 + 8).
    const std::vector<Case> cases = {
        {[](Storage& s) { s.name = "  "; }, {"name", "Name is required", "MISSING_NAME"}},
        {[](Storage& s) { s.name = ""; }, {"name", "Name is required", "MISSING_NAME"}},
        {[](Storage& s) { s.name = std::string("Ada\0Lovelace", 12); },
         {"name", "Name must not contain control characters", "INVALID_NAME"}},
        {[](Storage& s) { s.name = "Ada\nLovelace"; }, {"name", "Name must not contain control characters", "INVALID_NAME"}},
        {[](Storage& s) { s.name = "Ada \xEF\xBF\xBD"; }, {}},
        {[](Storage& s) { s.city = "Lon\tdon"; }, {"city", "City must not contain control characters", "INVALID_CITY"}},
        {[](Storage& s) { s.sex = "male"; }, {}},
        {[](Storage& s) { s.sex = "event"; }, {}},
        {[](Storage& s) { s.sex = "Male"; },
         {"sex", "Sex must be 'male', 'female', or 'event', got 'Male'", "INVALID_SEX"}},
        {[](Storage& s) { s.sex = "male "; },
         {"sex", "Sex must be 'male', 'female', or 'event', got 'male '", "INVALID_SEX"}},
        {[](Storage& s) { s.sex = ""; }, {"sex", "Sex must be 'male', 'female', or 'event', got ''", "INVALID_SEX"}},
        {[](Storage& s) { s.city = " "; }, {"city", "City is required", "MISSING_CITY"}},
        {[](Storage& s) { s.country = "us"; }, {}},
        {[](Storage& s) { s.country = ""; },
         {"country", "Country must be a two-letter code, got ''", "INVALID_COUNTRY_CODE"}},
        {[](Storage& s) { s.country = "USA"; },
         {"country", "Country must be a two-letter code, got 'USA'", "INVALID_COUNTRY_CODE"}},
        {[](Storage& s) { s.country = "u1"; },
         {"country", "Country code must contain only letters, got 'u1'", "INVALID_COUNTRY_FORMAT"}},
        {[](Storage& s) { s.country = " G"; },
         {"country", "Country code must contain only letters, got ' G'", "INVALID_COUNTRY_FORMAT"}},
    };
    // Counts by index because a function pointer says nothing useful in a failure message; the
    // number identifies the case.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Storage s;
        cases[i].change(s);
        auto r = s.run();
        if (cases[i].error.code.empty())
            EXPECT_TRUE(r.is_valid) << "case " << i;
        else
            EXPECT_EQ(r.errors, std::vector<api::ValidationError>{cases[i].error}) << "case " << i;
    }
}

TEST(ValidateBirthDataStorage, CoordinatesOnlyAsAPairAndFaultsAccumulate) {
    Storage s;
    // 95 would be refused in a full pair, so passing here proves that a lone coordinate is not
    // checked at all.
    s.latitude = 95.0;
    s.longitude = std::nullopt;
    EXPECT_TRUE(s.run().is_valid);
    s.latitude = std::nullopt;
    s.longitude = 500.0;
    EXPECT_TRUE(s.run().is_valid);

    // Filled by position, with a fault in each of the eight fields. The country "1" is both too
    // short and not a letter, but the length error is the one reported.
    Storage bad{"", "x", "2024-13-01", "9:30", "", "1", 95.0, 181.0};
    auto r = bad.run();
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(codes(r), (std::vector<std::string>{"MISSING_NAME", "INVALID_SEX", "INVALID_DATE",
                                                  "INVALID_TIME_FORMAT", "MISSING_CITY", "INVALID_COUNTRY_CODE",
                                                  "INVALID_LATITUDE", "INVALID_LONGITUDE"}));
}

TEST(ValidateDateRange, PartsCheckedSeparately) {
    // Three faults give three errors, all under the field "date"; the code tells which part is
    // wrong.
    auto r = api::validate_date_range(1700, 0, 32);
    const std::vector<api::ValidationError> expected = {
        {"date", "Year must be between 1800 and 2399 for ephemeris coverage, got 1700", "YEAR_OUT_OF_RANGE"},
        {"date", "Month must be between 1 and 12, got 0", "INVALID_MONTH"},
        {"date", "Day must be between 1 and 31, got 32", "INVALID_DAY"},
    };
    EXPECT_EQ(r.errors, expected);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_FALSE(r.is_valid);

    struct Case {
        std::int32_t year;
        std::uint32_t month, day;
        std::vector<std::string> codes, warnings;
    };
    // Year warnings do not depend on the other parts: 1850 with month 13 and day 0 still warns
    // beside its two errors.
    const std::vector<Case> cases = {
        {2023, 2, 31, {}, {}}, // the month's length is not this command's concern
        {1800, 1, 1, {}, {before_1900}},
        {1799, 12, 31, {"YEAR_OUT_OF_RANGE"}, {}},
        {2399, 12, 31, {}, {far_future}},
        {2400, 1, 1, {"YEAR_OUT_OF_RANGE"}, {}},
        {1850, 13, 0, {"INVALID_MONTH", "INVALID_DAY"}, {before_1900}},
        {2000, 12, 31, {}, {}},
    };
    for (const auto& c : cases) {
        auto got = api::validate_date_range(c.year, c.month, c.day);
        EXPECT_EQ(codes(got), c.codes) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(got.warnings, c.warnings) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(ValidationCommands, LogStartAndSubject) {
    // Must exist before the calls whose lines it collects. The filter names the API's log target
    // at level info.
    LogCapture capture("nimbrel_app_lib::features::birth_data::api=info");
    api::validate_birth_data(london_1987());
    api::validate_birth_data_storage("Ada", "female", "1987-03-05", "14:30", "London", "GB", {}, {});
    // Refused input is logged like any other. The log writes 95 and -181.25 in short form, unlike
    // the six decimals of the error messages.
    api::validate_coordinates(95.0, -181.25);
    api::validate_date_range(1987, 3, 5);
    const std::vector<std::string> expected = {
        "Starting command: validate_birth_data",
        "Validating birth data for: Ada",
        "Starting command: validate_birth_data_storage",
        "Validating birth data storage for: Ada",
        "Starting command: validate_coordinates",
        "Validating coordinates: lat=95, lon=-181.25",
        "Starting command: validate_date_range",
        "Validating date: 1987-03-05",
    };
    auto lines = capture.lines();
    // Two lines per command are expected. A different count ends the test here, which also keeps
    // the index into expected within bounds below.
    ASSERT_EQ(lines.size(), expected.size()) << capture.text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("INFO"), std::string::npos) << lines[i];
        // The text is searched for within the line, so whatever precedes the target does not
        // matter, but the message must follow the target directly.
        EXPECT_NE(lines[i].find("nimbrel_app_lib::features::birth_data::api] " + expected[i]), std::string::npos)
            << lines[i];
    }
}
