#include "nimbrel_core/utils/ephemeris_range.hpp"

#include <gtest/gtest.h>

using namespace nimbrel_core;

namespace {

TEST(EphemerisRange, the_first_and_last_years_are_in_and_the_years_beside_them_out) {
    struct Case {
        std::int64_t year;
        bool in;
    };
    const Case cases[] = {{1799, false}, {1800, true}, {2024, true}, {2399, true}, {2400, false},
                          {3000, false}, {9999, false}, {0, false},  {-1, false},  {1500, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        const auto checked = utils::check_supported_year(c.year);
        EXPECT_EQ(checked.has_value(), c.in);
        if (!c.in) {
            EXPECT_EQ(checked.error(), "Date must be between 1800 and 2399, got " + std::to_string(c.year));
        }
    }
}

TEST(EphemerisRange, a_date_is_judged_by_its_year_and_a_year_that_does_not_read_is_left_alone) {
    const std::pair<const char*, const char*> cases[] = {
        {"1799-12-31", "Date must be between 1800 and 2399, got 1799"},
        {"1800-01-01", nullptr},
        {"2399-12-31", nullptr},
        {"2400-01-01", "Date must be between 1800 and 2399, got 2400"},
        {"3000-1-1", "Date must be between 1800 and 2399, got 3000"},
        {"+9999-01-01", "Date must be between 1800 and 2399, got 9999"},
        // Not this check's business: the report's own date check names these.
        {"2025/03/05", nullptr},
        {"abcd-01-01", nullptr},
        {"-3000-01-01", nullptr},
        {"", nullptr},
    };
    for (const auto& [date, refusal] : cases) {
        SCOPED_TRACE(date);
        const auto checked = utils::check_supported_date(date);
        if (refusal) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), refusal);
        } else {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        }
    }
}

} // namespace
