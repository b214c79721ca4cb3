/*
 * Pins the planner header's exact text and the order in which its display zone is chosen: the zone
 * passed in if it is a real one, then the TZ environment variable, then UTC. TZ is process-wide
 * state, so the test sets it before the first call and unsets it at the end.
 */
#include "nimbrel_core/astrolog/header.hpp"

#include <regex>

#include <date/date.h>

#include <gtest/gtest.h>

using nimbrel_core::astrolog::header::format_planner_header;

namespace {

TEST(PlannerHeader, lines_with_and_without_a_person) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    // The clock time differs from run to run, so only its 12-hour form is checked, and the matched
    // text is spliced into the expected header.
    const std::regex generated(R"(Generated: (0[1-9]|1[0-2]):[0-5]\d (AM|PM)\n)");
    auto with = format_planner_header("WEEKLY PLANNER", "Ada", true, "America/New_York");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(with, m, generated)) << with;
    EXPECT_EQ(with, "=== WEEKLY PLANNER ===\nChart for: Ada\nBirth Time: Known\n" + m.str() +
                        "Times shown for America/New_York\n");

    auto without = format_planner_header("DAILY", std::nullopt, false, "Mars/Olympus");
    ASSERT_TRUE(std::regex_search(without, m, generated));
    EXPECT_EQ(without, "=== DAILY ===\nBirth Time: Unknown\n" + m.str() + "Times shown for Asia/Tokyo\n");
    EXPECT_TRUE(format_planner_header("X", std::nullopt, false, "").ends_with("Times shown for Asia/Tokyo\n"));

    // Midnight and noon in New York, 2024-01-15.
    using namespace std::chrono;
    // New York is at UTC-5 in January, so 05:00 UTC is its midnight.
    const sys_seconds midnight = date::sys_days{date::year{2024} / 1 / 15} + hours{5};
    EXPECT_NE(format_planner_header("X", std::nullopt, true, "America/New_York", midnight).find("Generated: 12:00 AM\n"),
              std::string::npos);
    EXPECT_NE(format_planner_header("X", std::nullopt, true, "America/New_York", midnight + hours{12} + minutes{7})
                  .find("Generated: 12:07 PM\n"),
              std::string::npos);

    ::setenv("TZ", "Not/Here", 1);
    EXPECT_TRUE(format_planner_header("X", std::nullopt, true, std::nullopt).ends_with("Times shown for UTC\n"));
    ::unsetenv("TZ");
}

} // namespace
