#include "nimbrel_core/utils/date_utils.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"

using namespace nimbrel_core::utils;

namespace {

TEST(FormatDateForDisplay, valid_days_and_each_kind_of_fault) {
    struct Case {
        int year;
        unsigned month, day;
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {2024, 2, 29, "2024-02-29", nullptr},
        {2025, 12, 5, "2025-12-05", nullptr},
        {33, 1, 2, "0033-01-02", nullptr},
        {2025, 2, 29, "Invalid date: 2025/2/29", "Invalid date combination: 2025/2/29"},
        {2025, 4, 31, "Invalid date: 2025/4/31", "Invalid date combination: 2025/4/31"},
        {2025, 13, 1, "Invalid date: month 13 out of range", "Invalid month value: 13"},
        {2025, 0, 1, "Invalid date: month 0 out of range", "Invalid month value: 0"},
        {2025, 1, 32, "Invalid date: day 32 out of range", "Invalid day value: 32"},
        {2025, 1, 0, "Invalid date: day 0 out of range", "Invalid day value: 0"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(format_date_for_display(c.year, c.month, c.day), c.text);
        if (c.warning) {
            EXPECT_EQ(capture.lines().size(), 1u);
            EXPECT_TRUE(capture.contains(std::string("WARN  nimbrel_core::utils::date_utils] ") + c.warning))
                << capture.text();
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
    }
}

TEST(FormatDateStringForDisplay, keeps_iso_shapes_converts_us_dates_and_warns_otherwise) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"2025-02-30", "2025-02-30", false},
        {"2025-12-05", "2025-12-05", false},
        {"12/5/2025", "2025-12-05", false},
        {"Dec 5", "Dec 5", true},
        {"2025-1-5", "2025-1-5", true},
    };
    for (const auto& [in, out, warns] : cases) {
        LogCapture capture;
        EXPECT_EQ(format_date_string_for_display(in), out);
        EXPECT_EQ(capture.contains(std::string("Unable to parse date string: ") + in), warns) << in;
    }
}

TEST(ConvertUsDateToIso, accepts_only_real_days_in_plain_digits) {
    const std::pair<const char*, const char*> cases[] = {
        {"12/5/2025", "2025-12-05"},   {"+1/+2/+2025", "2025-01-02"}, {"2/29/2024", "2024-02-29"},
        {"12/ 5/2025", "12/ 5/2025"},  {"2/29/2025", "2/29/2025"},    {"13/1/2025", "13/1/2025"},
        {"1/2", "1/2"},                {"1/2/3/4", "1/2/3/4"},        {"-1/2/2025", "-1/2/2025"},
        {"1/2/-44", "-0044-01-02"},    {"1/2/99999999999", "1/2/99999999999"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(convert_us_date_to_iso(in), out) << in;
}

TEST(FormatDateToAbbreviated, iso_and_us_forms_give_month_and_day) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-12-05", "Dec 5"}, {"12/5/2025", "Dec 5"},         {"2025-01-31", "Jan 31"},
        {"2025-13-01", "2025-13-01"}, {"13/1/2025", "13/1/2025"}, {"2025-02-30", "2025-02-30"},
        {"yesterday", "yesterday"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(format_date_to_abbreviated(in), out) << in;
}

TEST(ParseIsoDate, reader_sentences) {
    const std::pair<const char*, const char*> cases[] = {
        {"1990-06-15", ""},
        {"1990-6-5", ""},
        {"1990-06", "premature end of input"},
        {"1990/06/15", "input contains invalid characters"},
        {"1990-13-01", "input is out of range"},
        {"1990-02-29", "input is out of range"},
        {"1990-06-15T", "trailing input"},
        {"", "premature end of input"},
    };
    for (const auto& [in, err] : cases) {
        auto r = parse_iso_date(in);
        EXPECT_EQ(r ? std::string() : r.error(), err) << in;
    }
    EXPECT_EQ(parse_time_hms("14:30").error(), "premature end of input");
    EXPECT_EQ(parse_time_hms("24:00:00").error(), "input is out of range");
    EXPECT_EQ(parse_time_hms("23:59:59"), (TimeOfDay{23, 59, 59}));
}

} // namespace
