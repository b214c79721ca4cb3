/*
 * Turns stored birth records into the words of the engine's command line and compares the results
 * with fixed texts. Each record comes from stored(), which varies only the moment, and goes
 * through chart_values or chart_moment; joined() then makes a switch's word list comparable as one
 * line. The wording passed along decides both the form of the clock and the error texts, so the
 * same kinds of damage are tried under several wordings. Coordinates and the place's limits are
 * checked on their own first, because the switches are built from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nimbrel_core/astrolog/chart_arguments.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog::chart_arguments;
using models::BirthData;

namespace {

// The space goes in only once something has been written, so the line has none at either end.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Degrees are written without padding, minutes and seconds with two digits. For -34.88111 the
// whole is 125571.996 seconds, rounded to 125572, which is 34 degrees, 52 minutes and 52 seconds;
// the sign only picks the letter.
TEST(ChartArguments, coordinates_are_written_to_the_second_with_the_rounding_carried) {
    struct Case {
        double value;
        std::string longitude, latitude; // the same value read as each
    };
    // -0.0002 degrees is 0.72 seconds, which rounds to 1 and keeps its west or south letter, while
    // -0.0001 is 0.36 and rounds to nothing. The conversion itself sets no limit: 180 is written
    // even as a latitude, and the limits are kept by engine_place.
    const Case cases[] = {
        {-34.88111, "34:52:52W", "34:52:52S"},
        {-8.05389, "8:03:14W", "8:03:14S"},
        {2.35, "2:21:00E", "2:21:00N"},
        {0.0, "0:00:00E", "0:00:00N"},
        // Less than half a second either side of zero is no hemisphere.
        {-0.0001, "0:00:00E", "0:00:00N"},
        {-0.0002, "0:00:01W", "0:00:01S"},
        // 59.64 seconds: the minute and then the degree take the carry.
        {40.74999, "40:45:00E", "40:45:00N"},
        {-73.99999, "74:00:00W", "74:00:00S"},
        {51.508333, "51:30:30E", "51:30:30N"},
        {90.0, "90:00:00E", "90:00:00N"},
        {-90.0, "90:00:00W", "90:00:00S"},
        {180.0, "180:00:00E", "180:00:00N"},
        {-180.0, "180:00:00W", "180:00:00S"},
    };
    for (const auto& c : cases) {
        // The letter for positive values is passed first; swapping the two would turn every place
        // to the other side of the globe.
        EXPECT_EQ(engine_coordinate(c.value, 'E', 'W'), c.longitude) << c.value;
        EXPECT_EQ(engine_coordinate(c.value, 'N', 'S'), c.latitude) << c.value;
    }
}

TEST(ChartArguments, a_place_out_of_range_is_refused_in_the_records_words) {
    // Latitude goes in first, yet the engine's text has longitude first. Both of these numbers are
    // valid latitudes, so an exchange would raise no error and only the text below would show it.
    const auto place = engine_place(-8.05389, -34.88111);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->longitude + " " + place->latitude, "34:52:52W 8:03:14S");

    // NaN compares false with both limits, so a check that only asks whether the value is below
    // -90 or above 90 would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<std::pair<double, double>, std::string> refused[] = {
        {{90.5, 0}, "Latitude must be between -90 and +90 degrees, got 90.5"},
        {{nan, 0}, "Latitude must be between -90 and +90 degrees, got NaN"},
        {{0, -180.25}, "Longitude must be between -180 and +180 degrees, got -180.25"},
    };
    for (const auto& [at, text] : refused) {
        auto r = engine_place(at.first, at.second);
        // The test must stop here on an accepted place, since there is then no error to read.
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().kind(), NimbrelError::Kind::ValidationError);
        EXPECT_NE(r.error().text().find(text), std::string::npos) << r.error().text();
    }
}

// No value and an empty text are different inputs, and the validation test uses both. Name and
// place are fixed, so a changed result can only come from the moment.
BirthData stored(std::optional<std::string> date, std::optional<std::string> time) {
    BirthData b;
    b.name = "Ada";
    b.location = {"Recife", -8.05389, -34.88111, std::nullopt};
    b.utc_date = std::move(date);
    b.utc_time = std::move(time);
    return b;
}

// The stored year-month-day is turned to month, day, year, and the zero seconds of "02:45:00" are
// dropped. The second chart changes only the switch's name, and "-qb" has one more 0 before the
// place than "-qa".
TEST(ChartArguments, the_switches_carry_the_moment_as_stored_and_the_place) {
    const auto v = chart_values(stored("1969-07-21", "02:45:00"));
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(joined(v->qa()), "-qa 07 21 1969 02:45am 0 34:52:52W 8:03:14S");
    EXPECT_EQ(joined(v->qa(Chart::Second)), "-qa2 07 21 1969 02:45am 0 34:52:52W 8:03:14S");
    EXPECT_EQ(joined(v->qb()), "-qb 07 21 1969 02:45am 0 0 34:52:52W 8:03:14S");
    EXPECT_EQ(joined(v->qb(Chart::Second)), "-qb2 07 21 1969 02:45am 0 0 34:52:52W 8:03:14S");
    EXPECT_EQ(joined(v->zl()), "-zl 34:52:52W 8:03:14S");

    // The clock of each wording, and the twelve o'clocks. The seconds are
    // the birth moment's own (a local mean time has them) and are kept.
    const std::tuple<std::string, Wording, std::string> clocks[] = {
        {"14:05:33", birth_data_wording, "02:05:33pm"}, {"07:24:39", planner_wording("quarterly planner"), "7:24:39am"},
        {"00:00:07", genesis_wording, "12:00:07am"},    {"14:05:00", birth_data_wording, "02:05pm"},
        {"14:05", planner_wording("quarterly planner"), "2:05pm"},
        {"00:00", birth_data_wording, "12:00am"},    {"00:07", planner_wording("travel planner"), "12:07am"},
        {"12:30", birth_data_wording, "12:30pm"},    {"18:15", genesis_wording, "06:15pm"},
    };
    // Hour 0 is written as 12am and hour 12 as 12pm. The birth and genesis wordings pad the hour,
    // the planners do not: 14:05 is "02:05pm" for the first and "2:05pm" for a planner. Seconds
    // appear only when they are not zero.
    for (const auto& [time, wording, text] : clocks) {
        auto m = chart_moment(stored("2024-03-05", time), wording);
        ASSERT_TRUE(m) << time;
        EXPECT_EQ(m->time, text) << time;
    }
}

TEST(ChartArguments, one_validation_told_in_each_reports_words) {
    const Wording birth = birth_data_wording, genesis = genesis_wording;
    // The report's name given here turns up in the "is required for" texts.
    const Wording quarterly = planner_wording("quarterly planner"), biwheel = planner_wording("bi-wheel chart");
    struct Case {
        std::optional<std::string> date, time;
        Wording wording;
        std::string error;
    };
    const std::optional<std::string> none;
    // The birth wording has one text per part, whether it is unreadable or out of range ("x" and
    // "24" alike), where planners and genesis tell the two apart. Where a record has two faults
    // the expected text fixes the order: "1985-3-07" without a time is reported for the missing
    // time, so presence is judged before form.
    const Case cases[] = {
        {none, "12:00", birth, "UTC date not available in birth data"},
        {"2024-03-05", none, birth, "UTC time not available in birth data"},
        {"2024/03/05", "12:00", birth, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024/03/05\""},
        // Extra parts and signs are a damaged record, never passed on.
        {"2024-03-05-x", "12:00", birth, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024-03-05-x\""},
        {"2024-3-05", "12:00", birth, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024-3-05\""},
        {"2024-13-05", "12:00", birth, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024-13-05\""},
        {"2024-03-05", "+7:09", birth, "Invalid UTC hour format"},
        {"2024-03-05", "x:00", birth, "Invalid UTC hour format"},
        {"2024-03-05", "24:00", birth, "Invalid UTC hour format"},
        {"2024-03-05", "12", birth, "Invalid UTC minute format"},
        {"2024-03-05", "12: 5", birth, "Invalid UTC minute format"},
        {"2024-03-05", "12:60", birth, "Invalid UTC minute format"},
        {"2024-03-05", "12:00:60", birth, "Invalid UTC second format"},
        {"2024-03-05", "12:00:+5", birth, "Invalid UTC second format"},
        {"2024-03-05", "12:00:00:00", birth, "Invalid UTC second format"},
        // Empty or blank texts are no moment, whatever the local clock says.
        {"", "12:00", birth, "UTC date not available in birth data"},
        {"2024-03-05", "", birth, "UTC time not available in birth data"},
        {" ", " ", quarterly, "UTC date is required for quarterly planner. Please re-save the birth record."},
        {"1985-03-07", "", biwheel, "UTC time is required for bi-wheel chart. Please re-save the birth record."},

        {none, "12:00", quarterly, "UTC date is required for quarterly planner. Please re-save the birth record."},
        {"1985-3-07", none, biwheel, "UTC time is required for bi-wheel chart. Please re-save the birth record."},
        {"1985-03-07-01", "12:00", quarterly, "Invalid UTC date format: 1985-03-07-01. Expected YYYY-MM-DD"},
        {"19a5-03-07", "12:00", biwheel, "Invalid year format: 19a5. Expected 4 digits"},
        {"1985-+3-07", "12:00", quarterly, "Invalid month format: +3. Expected 2 digits (01-12)"},
        {"1985-00-07", "12:00", quarterly, "Invalid month: 00. Must be 01-12"},
        {"1985-03-7", "12:00", quarterly, "Invalid day format: 7. Expected 2 digits (01-31)"},
        {"1985-03-32", "12:00", quarterly, "Invalid day: 32. Must be 01-31"},
        {"1985-03-07", "1430", quarterly, "Invalid UTC time format: 1430. Expected HH:MM"},
        {"1985-03-07", "-1:30", quarterly, "Invalid hour in UTC time: -1"},
        {"1985-03-07", "14:3x", quarterly, "Invalid minute in UTC time: 3x"},
        {"1985-03-07", "24:00", biwheel, "Invalid hour: 24. Must be 0-23"},
        {"1985-03-07", "23:60", biwheel, "Invalid minute: 60. Must be 0-59"},
        {"1985-03-07", "23:00:x", biwheel, "Invalid second in UTC time: x"},
        {"1985-03-07", "23:00:61", quarterly, "Invalid second: 61. Must be 0-59"},
        {"1985-03-07", "23:00:00:00", quarterly, "Invalid UTC time format: 23:00:00:00. Expected HH:MM"},

        {none, "18:15", genesis, "UTC date not available in genesis data"},
        {"2009-01-03", none, genesis, "UTC time not available in genesis data"},
        {"2009-1-03", "18:15", genesis, "Invalid date format. Expected YYYY-MM-DD"},
        {"2009-01-03", "1815", genesis, "Invalid time format. Expected HH:MM"},
        {"2009-01-03", "x:15", genesis, "Invalid hour format"},
        {"2009-01-03", "18:", genesis, "Invalid minute format"},
        {"2009-01-03", "24:00", genesis, "Hour must be between 0 and 23"},
        {"2009-01-03", "12:60", genesis, "Minute must be between 0 and 59"},
        {"2009-01-03", "12:00:6x", genesis, "Invalid second format"},
        {"2009-01-03", "12:00:60", genesis, "Second must be between 0 and 59"},
    };
    for (const auto& c : cases) {
        auto v = chart_values(stored(c.date, c.time), c.wording);
        ASSERT_FALSE(v) << c.error;
        EXPECT_EQ(v.error().kind(), NimbrelError::Kind::ValidationError) << c.error;
        // The whole text is compared, so a changed word or mark in a report's message fails its
        // row.
        EXPECT_EQ(v.error().text(), c.error);
    }

    // The day is not held against the month: the engine judges the calendar.
    EXPECT_TRUE(chart_values(stored("1985-02-30", "12:00"), quarterly));
    // The moment is judged before the place.
    auto far = stored(none, "12:00");
    // 95 is beyond the limit of 90, so this record has two faults, and the one error returned
    // tells which check came first.
    far.location.latitude = 95;
    // Called without a wording, chart_values answers in the birth data's words.
    EXPECT_EQ(chart_values(far).error().text(), "UTC date not available in birth data");
}

} // namespace
