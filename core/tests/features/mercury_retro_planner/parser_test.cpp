/*
 * Checks the year rule, the default year, the day count between two dates and the display date
 * against fixed tables of inputs and exact results. Errors are compared as whole strings, so a
 * change of wording in the parser breaks these tests. The default-year cases pass in their own
 * instant, so their results don't depend on the day of the run.
 */
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"

#include <gtest/gtest.h>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace {

using namespace nimbrel_core;
namespace parser = features::mercury_retro_planner::parser;

// The cast brings the parsed instant to system_clock's own duration, which the return type
// requires.
std::chrono::system_clock::time_point at(const char* rfc3339) {
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(MUST(utils::parse_rfc3339(rfc3339)));
}

TEST(MercuryRetroParser, a_given_year_must_lie_between_1800_and_2399) {
    const utils::Zone* utc = *utils::find_zone("Etc/UTC");
    const std::pair<std::uint32_t, const char*> refused[] = {
        {1799, "Date must be between 1800 and 2399, got 1799"},
        {0, "Date must be between 1800 and 2399, got 0"},
        {2400, "Date must be between 1800 and 2399, got 2400"},
        {9999, "Date must be between 1800 and 2399, got 9999"},
    };
    // Both functions must refuse with the same text, and a given 0 is an error, not a request for
    // the default year.
    for (auto [year, message] : refused) {
        EXPECT_EQ(parser::validate_year(year).error(), message);
        EXPECT_EQ(parser::parse_year_with_fallback(year, utc).error(), message);
    }
    // Both limits are inclusive.
    for (std::uint32_t year : {1800u, 2024u, 2399u}) {
        EXPECT_TRUE(parser::validate_year(year)) << year;
        EXPECT_EQ(parser::parse_year_with_fallback(year, utc), year);
    }
}

TEST(MercuryRetroParser, the_default_year_is_the_one_on_the_zones_calendar) {
    struct Case {
        const char* now;
        const char* zone;
        std::uint32_t year;
    };
    // Kiritimati is at +14, so 10:00 UTC on 31 December is exactly midnight of 1 January 2025
    // there; Pago Pago at -11 still reads 23:00 on 31 December 2024.
    const Case cases[] = {
        // 23:30 on New Year's Eve in New York, already 2025 in UTC.
        {"2025-01-01T04:30:00Z", "America/New_York", 2024},
        {"2025-01-01T04:30:00Z", "Etc/UTC", 2025},
        // Tokyo's New Year comes nine hours before UTC's.
        {"2024-12-31T16:00:00Z", "Asia/Tokyo", 2025},
        {"2024-12-31T16:00:00Z", "Etc/UTC", 2024},
        {"2024-12-31T10:00:00Z", "Pacific/Kiritimati", 2025},
        {"2025-01-01T10:00:00Z", "Pacific/Pago_Pago", 2024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parser::parse_year_with_fallback(std::nullopt, *utils::find_zone(c.zone), at(c.now)), c.year)
            << c.now << " in " << c.zone;
}

TEST(MercuryRetroParser, durations_count_the_days_between_two_dates) {
    struct Case {
        const char* start;
        const char* end;
        std::expected<std::int64_t, std::string> days;
    };
    // The start day isn't counted: 13 December to 2 January is 18 + 2 = 20. Reversed dates give an
    // error, never a negative count.
    const Case cases[] = {
        {"2024-04-01", "2024-04-25", 24},
        {"2023-12-13", "2024-01-02", 20},
        {"2024-02-28", "2024-03-01", 2},
        {"2024-04-01", "2024-04-01", 0},
        {"2024-04-25", "2024-04-01", std::unexpected("End date 2024-04-01 is before start date 2024-04-25")},
        {"2024-4-x", "2024-04-25", std::unexpected("Invalid date format '2024-4-x': input contains invalid characters")},
        {"2024-04-01", "2024-02-30", std::unexpected("Invalid date format '2024-02-30': input is out of range")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parser::calculate_duration(c.start, c.end), c.days) << c.start << " to " << c.end;

    EXPECT_EQ(parser::format_display_date(date::year{2024} / 4 / 1), "April 1, 2024");
    EXPECT_EQ(parser::format_display_date(date::year{1999} / 12 / 31), "December 31, 1999");
}

} // namespace
