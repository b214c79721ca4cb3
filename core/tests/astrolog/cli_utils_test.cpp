/*
 * Checks how a time zone, given as a name, an atlas form or a bare number, becomes the engine's
 * zone argument, which counts hours west of Greenwich as positive. One conversion serves stored
 * zones with one decimal, another the display zone with two, and a third the machine's own zone;
 * all end in the form that zone_argument is tested for directly. Results also depend on the
 * process's zone and locale, so scoped objects set these and must be alive during the call. The
 * last tests cover the 12-hour clock and the building of the engine's command.
 */
#include "nimbrel_core/astrolog/cli_utils.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "machine_zone.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"

#include "log_capture.hpp"
#include "user_locale.hpp"

using namespace nimbrel_core::astrolog::cli_utils;

namespace {


// A zone that cannot be read never fails the call: the answer is "0" with a warning. East turns
// negative, so "ST Zone 4E" gives "-4", while a bare whole number is taken as already in the
// engine's sign and returned as written, "+3" included.
TEST(ConvertTimezone, atlas_iana_and_legacy_forms) {
    // Empty braces in a row mean no date or no time at all, not an empty text.
    struct Case {
        std::optional<std::string> zone, date, time;
        const char* expected;
        const char* warning; // a fragment of the warning, or null for none
    };
    // Some rows mark limits of this conversion. Bare numbers must be whole and fit 32 bits, so
    // "-5.5" is refused though "5.5E" is read. Blanks around an atlas form are dropped, but one
    // before a zone name makes it unknown. A time with seconds is replaced by 12:00, and a time
    // skipped by the clocks gives "0", where the display conversion takes the offset after the
    // change.
    const Case cases[] = {
        {"DT Zone 5W", {}, {}, "5", nullptr},
        {"ST Zone 4E", {}, {}, "-4", nullptr},
        {"  ST Zone 5.5WW ", {}, {}, "5.5", nullptr},
        {"Zone -3", {}, {}, "-3", nullptr},
        {"Zone", {}, {}, "0", "Could not parse timezone from atlas format: Zone, defaulting to UTC"},
        {"Zone 4.5", {}, {}, "0", "Could not parse timezone from atlas format"},
        {"America/New_York", "2024-07-01", "12:00", "4", nullptr},
        {"America/New_York", "2024-01-15", "12:00", "5", nullptr},
        {"America/New_York", "2024-11-03", "01:30", "4", nullptr},
        {"America/New_York", "2024-03-10", "02:30", "0", "Time does not exist due to DST gap, using UTC"},
        {"America/New_York", "2024-01-15", "14:30:00", "5", "Invalid time format: 14:30:00, using 12:00"},
        {"Asia/Kolkata", "2024-01-15", "12:00", "-5.5", nullptr},
        {"Asia/Kathmandu", "2024-01-15", "12:00", "-5.8", nullptr},
        {"America/St_Johns", "2024-01-15", "12:00", "3.5", nullptr},
        {"Australia/Lord_Howe", "2024-07-01", "12:00", "-10.5", nullptr},
        {"Australia/Lord_Howe", "2024-01-15", "12:00", "-11", nullptr},
        {"Europe/London", "2024-01-15", "12:00", "0", nullptr},
        {"Europe/Berlin", "2024-01-15", "12:00", "-1", nullptr},
        {"UTC", "2024-01-15", "12:00", "0", nullptr},
        {" America/New_York", "2024-01-15", "12:00", "0", "Invalid IANA timezone:  America/New_York, defaulting to UTC"},
        {"Mars/Olympus_Mons", "2024-01-15", "12:00", "0", "Invalid IANA timezone: Mars/Olympus_Mons"},
        {"america/new_york", "2024-01-15", "12:00", "0", "Invalid IANA timezone"},
        {"utc", {}, {}, "0", "Unexpected timezone format: utc, defaulting to UTC"},
        {"5W", {}, {}, "5", nullptr},
        {"5.5E", {}, {}, "-5.5", nullptr},
        {"0", {}, {}, "0", nullptr},
        {"+3", {}, {}, "+3", nullptr},
        {"-2147483648", {}, {}, "-2147483648", nullptr},
        {"2147483648", {}, {}, "0", "Unexpected timezone format"},
        {"-5.5", {}, {}, "0", "Unexpected timezone format: -5.5, defaulting to UTC"},
        {"", {}, {}, "0", "No timezone provided, defaulting to UTC (0)"},
        {std::nullopt, {}, {}, "0", "No timezone provided, defaulting to UTC (0)"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps one row's warning from answering for the next.
        LogCapture capture;
        // The views point into the row's own strings, which outlive the call. A missing value
        // stays missing and does not become an empty text.
        auto opt = [](const std::optional<std::string>& s) {
            return s ? std::optional<std::string_view>(*s) : std::nullopt;
        };
        EXPECT_EQ(convert_timezone_to_astrolog_format_with_date(opt(c.zone), opt(c.date), opt(c.time)), c.expected)
            << c.zone.value_or("<none>");
        if (c.warning) {
            // The module's prefix is joined to the fragment, so the fragment has to be the
            // beginning of the message.
            EXPECT_TRUE(capture.contains(std::string("WARN  nimbrel_core::astrolog::cli_utils] ") + c.warning))
                << capture.text();
        } else {
            EXPECT_FALSE(capture.contains("WARN")) << capture.text();
        }
    }
}

TEST(ConvertTimezone, without_a_date_or_time_the_present_offset_is_used) {
    // Zones without daylight saving give the same answer whenever the test runs.
    EXPECT_EQ(convert_timezone_to_astrolog_format_with_date("Asia/Kolkata", std::nullopt, "12:00"), "-5.5");
    // An unreadable date is treated like a missing one and the zone still counts; "0" is the
    // answer for a zone that cannot be found, as in the last line of this test.
    EXPECT_EQ(convert_timezone_to_astrolog_format_with_date("Asia/Tokyo", "not a date", "12:00"), "-9");
    EXPECT_EQ(convert_iana_to_utc_offset_current_time("Asia/Kathmandu"), "-5.8");
    EXPECT_EQ(convert_iana_to_utc_offset_current_time("Nowhere/City"), "0");
}

// Two decimals keep Kathmandu's quarter hour as -5.75, which the stored form rounds to -5.8. A
// missing, empty or unknown zone falls back to the machine's; Tokyo is set because no other row
// expects "-9", so the fallback cannot be mistaken for another answer.
TEST(DisplayTimezone, two_decimals_and_fallbacks_to_the_machine_zone) {
    MachineZone machine("Asia/Tokyo");
    struct Case {
        std::optional<std::string> zone;
        std::string date;
        std::optional<std::string> time;
        const char* expected;
        // Null means the log is not looked at, not that it must be silent.
        const char* log;
    };
    // A bad date or time does not lose the zone: "noon" becomes midnight of the same day. The row
    // with the unreadable date uses Kolkata because today's date replaces it, and that zone has
    // one offset all year.
    const Case cases[] = {
        {"Asia/Kolkata", "2024-01-15", std::nullopt, "-5.50", nullptr},
        {"Asia/Kathmandu", "2024-01-15", "10:00:00", "-5.75", nullptr},
        {"America/New_York", "2024-07-01", "12:00:00", "4", nullptr},
        {"America/New_York", "2024-01-15", "14:30", "5", nullptr},
        {"America/New_York", "2024-11-03", "01:30:00", "4",
         "Ambiguous time due to DST transition at 2024-11-03 01:30:00 in timezone America/New_York. Using first occurrence"},
        // A skipped time takes the offset after the change, not the machine's:
        // 02:30 on 10 March 2024 in New York is daylight time; Santiago's
        // midnight of 8 September 2024 does not exist (clocks went from
        // 00:00 to 01:00, 4 to 3 hours west).
        {"America/New_York", "2024-03-10", "02:30:00", "4",
         "Time 2024-03-10 02:30:00 does not exist in timezone America/New_York due to DST gap. Using the offset after the change"},
        {"America/Santiago", "2024-09-08", std::nullopt, "3", "does not exist in timezone America/Santiago"},
        {"America/New_York", "2024-07-01", "noon", "4",
         "Invalid time format 'noon': input contains invalid characters. Expected HH:MM:SS or HH:MM format. Using midnight"},
        {"Europe/London", "2024-01-15", std::nullopt, "0", nullptr},
        {"", "2024-01-15", std::nullopt, "-9", "No display timezone provided, falling back to system local timezone"},
        {std::nullopt, "2024-01-15", std::nullopt, "-9", nullptr},
        {"Nowhere/City", "2024-01-15", std::nullopt, "-9", "Invalid IANA timezone identifier 'Nowhere/City': "},
        {"Asia/Kolkata", "15/01/2024", std::nullopt, "-5.50",
         "Invalid date format '15/01/2024': input contains invalid characters. Expected YYYY-MM-DD format. Using current date"},
    };
    for (const auto& c : cases) {
        // The filter opens this module down to debug, so a fallback told at a lower level than a
        // warning is caught as well.
        LogCapture capture("nimbrel_core::astrolog::cli_utils=debug");
        auto zone = c.zone ? std::optional<std::string_view>(*c.zone) : std::nullopt;
        auto time = c.time ? std::optional<std::string_view>(*c.time) : std::nullopt;
        EXPECT_EQ(get_display_timezone_for_astrolog(zone, c.date, time), c.expected) << c.zone.value_or("<none>");
        if (c.log) {
            EXPECT_TRUE(capture.contains(c.log)) << capture.text();
        }
    }
}

TEST(SystemTimezone, resolves_the_machine_zone_at_a_local_time) {
    MachineZone machine("America/New_York");
    // Summer gives 4 and winter 5, so the offset belongs to the date asked for and not to the day
    // the test runs.
    EXPECT_EQ(get_system_timezone_for_date("2024-07-01", "12:00"), "4");
    EXPECT_EQ(get_system_timezone_for_date("2024-01-15", std::nullopt), "5");
    {
        LogCapture capture;
        // Whatever today's season: a skipped time takes the offset after
        // the change, a repeated one its first pass, as a display zone does.
        EXPECT_EQ(get_system_timezone_for_date("2024-03-10", "02:30:00"), "4");
        EXPECT_EQ(get_system_timezone_for_date("2024-11-03", "01:30"), "4");
        // Skipped and repeated times share one message, which names the time it was asked about.
        EXPECT_TRUE(capture.contains("Ambiguous or skipped local time 2024-11-03 01:30"));
    }
    {
        LogCapture capture;
        // Midnight of the same January day takes the bad clock's place, so the answer is still
        // winter's 5.
        EXPECT_EQ(get_system_timezone_for_date("2024-01-15", "25:00"), "5");
        EXPECT_TRUE(capture.contains("Invalid time format '25:00'. Using midnight"));
    }
    // The second zone is set while the first object is still alive; locals are destroyed in
    // reverse order, so this one is undone first.
    MachineZone india("Asia/Kolkata");
    // With an unreadable date the present offset is used, which in Kolkata is the same on any day.
    EXPECT_EQ(get_system_timezone_for_date("bad", std::nullopt), "-5.50");
}

// The offset comes in as seconds east, is divided by 3600 and changes sign: -18000 gives "5". Zero
// must not pick up a minus from that change. The second argument is the number of decimals, and a
// fraction keeps its closing zero, as in "3.50".
TEST(ZoneArgument, whole_hours_have_no_decimals_and_never_negative_zero) {
    EXPECT_EQ(zone_argument(0, 1), "0");
    EXPECT_EQ(zone_argument(-18000, 2), "5");
    EXPECT_EQ(zone_argument(3600, 1), "-1");
    EXPECT_EQ(zone_argument(19800, 1), "-5.5");
    EXPECT_EQ(zone_argument(20700, 1), "-5.8"); // -5.75: the tie goes to the even digit
    EXPECT_EQ(zone_argument(-12600, 2), "3.50");
    EXPECT_EQ(zone_argument(-9000, 1), "2.5");
}

// For 1200 seconds two places would give 0.33 hours, which is 1188 seconds, 12 short. Seven places
// give 0.3333333, or 1199.99988 seconds, which rounds back to 1200.
TEST(ZoneArgument, two_places_are_used_only_where_they_hold_the_offset_exactly) {
    // Whole-minute offsets that are not multiples of 36 seconds (0.01 hour)
    // would put the engine's clock seconds off the zone's; zoneinfo gives
    // Amsterdam +0:20 in 1938, Singapore +7:20 in 1935, Kiritimati -10:40
    // in 1970.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1200, "-0.3333333"}, {26400, "-7.3333333"}, {-38400, "10.6666667"},
        {19800, "-5.50"},     {20700, "-5.75"},      {-12600, "3.50"},
        {34200, "-9.50"},     {-1800, "0.50"},
    };
    // Each argument is also read back with the listing's own reader, because writer and reader
    // must agree on the offset to the second.
    for (const auto& [offset_east, argument] : cases) {
        SCOPED_TRACE(offset_east);
        EXPECT_EQ(zone_argument(offset_east, 2), argument);
        EXPECT_EQ(nimbrel_core::astrolog::listing_clock::offset_of_zone_argument(argument),
                  std::chrono::seconds{offset_east});
    }
    // The one-place form keeps its rounding for whole minutes.
    EXPECT_EQ(zone_argument(1200, 1), "-0.3");
}

// An offset with seconds gets up to seven places even in the one-decimal form: 17762 / 3600 is
// written 4.9338889, which times 3600 is 17762.00004. Closing zeros are cut here, so Dublin's is
// just "0.4225".
TEST(ZoneArgument, local_mean_time_reaches_the_engine_and_reads_back_to_the_second) {
    // Before standard time a zone kept local mean time, whose offset has
    // seconds. Offsets from Python's zoneinfo, e.g.
    // datetime(1800, 1, 1, tzinfo=ZoneInfo("Europe/London")).utcoffset().
    struct Case {
        const char* zone;
        std::int64_t offset_east;
        const char* argument;
    };
    const Case cases[] = {
        {"Europe/London", -75, "0.0208333"},        // -0:01:15
        {"Australia/Eucla", 30928, "-8.5911111"},   // +8:35:28
        {"America/New_York", -17762, "4.9338889"},  // -4:56:02
        {"Europe/Dublin", -1521, "0.4225"},         // -0:25:21, exact in four places
    };
    for (const auto& c : cases) {
        // Without a time the display conversion takes the start of the day, and the stored form
        // below is asked about noon. Local mean time holds all day, so both must give the same
        // text.
        const std::string display = get_display_timezone_for_astrolog(c.zone, "1800-01-01", std::nullopt);
        EXPECT_EQ(display, c.argument) << c.zone;
        EXPECT_EQ(convert_timezone_to_astrolog_format_with_date(c.zone, "1800-01-01", "12:00"), c.argument) << c.zone;
        EXPECT_EQ(nimbrel_core::astrolog::listing_clock::offset_of_zone_argument(display),
                  std::chrono::seconds{c.offset_east})
            << c.zone;
    }
}

// Number formatting that follows the locale would write "-5,50" here.
TEST(ZoneArgument, a_comma_locale_still_gets_a_decimal_point) {
    // The window's toolkit sets the user's locale; the engine reads a point.
    // Offsets from Python's zoneinfo at the given local date's midnight.
    struct Case {
        const char* zone;
        const char* date;
        const char* two_places; // the planners' and views' form
        const char* one_place;  // a stored zone's form
    };
    // Chatham's 12.75 lies halfway between two one-place values and goes to the even digit, 12.8.
    // Kolkata's +5:21:10 is 19270 seconds, or 5.3527778 hours, and has seconds, so both forms
    // write it in full.
    const Case cases[] = {
        {"Asia/Kolkata", "2024-01-15", "-5.50", "-5.5"},          // +5:30
        {"Asia/Kathmandu", "2024-01-15", "-5.75", "-5.8"},        // +5:45
        {"America/St_Johns", "2024-01-15", "3.50", "3.5"},        // -3:30
        {"Pacific/Chatham", "2024-07-01", "-12.75", "-12.8"},     // +12:45
        {"Asia/Kolkata", "1900-01-01", "-5.3527778", "-5.3527778"}, // +5:21:10, before standard time
        {"America/New_York", "1850-01-01", "4.9338889", "4.9338889"}, // -4:56:02, local mean time
    };
    for (const char* name : comma_locales) {
        UserLocale locale(name);
        // A missing locale fails the test instead of skipping it, since a point would then be
        // written anyway and nothing would be proved.
        ASSERT_TRUE(locale.active()) << name << " is not installed; scripts/setup generates it";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.zone + " " + c.date);
            EXPECT_EQ(get_display_timezone_for_astrolog(c.zone, c.date, "00:00"), c.two_places);
            EXPECT_EQ(convert_timezone_to_astrolog_format_with_date(c.zone, c.date, "00:00"), c.one_place);
        }
        // The machine's zone has a function of its own, so it is tried under each locale too.
        MachineZone india("Asia/Kolkata");
        EXPECT_EQ(get_system_timezone_for_date("2024-01-15", std::nullopt), "-5.50") << name;
    }
}

// Hours 0 and 12 are both written 12, and later ones lose 12, so 13:30 is "1:30pm". Minutes keep
// two digits.
TEST(Format12h, hour_without_leading_zero) {
    const std::tuple<unsigned, unsigned, const char*> cases[] = {
        {0, 5, "12:05am"}, {12, 0, "12:00pm"}, {13, 30, "1:30pm"}, {11, 59, "11:59am"}, {23, 7, "11:07pm"},
    };
    for (const auto& [h, m, text] : cases)
        EXPECT_EQ(format_time_12h(h, m), text);
}

// A list passes each entry on whole, so "New York" stays one argument. A single text is split at
// white space alone, and quotation marks in it do not hold words together.
TEST(BuildCommand, from_a_list_and_from_one_text) {
    LogCapture capture("nimbrel_core::astrolog::cli_utils=info");
    auto c = build_command_from_args("/e/astrolog", "/e/ephemeris", {"-qb", "New York", "a,b", "x"});
    EXPECT_EQ(c.program, "/e/astrolog");
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"-qb", "New York", "a,b", "x"}));
    ASSERT_EQ(c.environment.size(), 1u);
    // The engine is told where its ephemeris lies through this variable and not through an
    // argument.
    EXPECT_EQ(c.environment[0], (std::pair<std::string, std::string>{"SE_EPHE_PATH", "/e/ephemeris"}));
    EXPECT_FALSE(c.working_directory);
    // The quotation marks are only in the log, around words with a space or a comma; the arguments
    // compared above have none.
    EXPECT_TRUE(capture.contains("Building command: /e/astrolog -qb \"New York\" \"a,b\" x\n"));

    // The bytes C2 A0 are a no-break space in UTF-8, which separates words like the blanks, the
    // tab and the line end.
    auto s = build_command_from_string("/e/astrolog", "/e/ephemeris", "-qb 1  1\t2000\xC2\xA0\"New York\"\n");
    EXPECT_EQ(s.arguments, (std::vector<std::string>{"-qb", "1", "1", "2000", "\"New", "York\""}));
    // The log shows the text as it was given, with the double space that the split removed.
    EXPECT_TRUE(capture.contains("Building command: /e/astrolog -qb 1  1\t2000"));
}

} // namespace
