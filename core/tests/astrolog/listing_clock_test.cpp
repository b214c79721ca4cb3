#include "nimbrel_core/astrolog/listing_clock.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "nimbrel_core/utils/timezone.hpp"

namespace {

using namespace nimbrel_core;
namespace lc = astrolog::listing_clock;

TEST(ListingClock, ListingLinesMoveToTheZonesOffsetAtTheirInstant) {
    const auto* paris = *utils::find_zone("Europe/Paris");
    EXPECT_EQ(lc::offset_of_zone_argument("-2"), std::chrono::hours{2});
    EXPECT_EQ(lc::offset_of_zone_argument("5.5"), -std::chrono::minutes{330});
    EXPECT_EQ(lc::offset_of_zone_argument("-5.8"), std::chrono::minutes{348});
    EXPECT_FALSE(lc::offset_of_zone_argument("x"));
    using date::year_month_day, date::year;
    struct Case {
        std::string in;
        std::chrono::seconds run;
        std::optional<year_month_day> day;
        std::string out;
    } cases[] = {
        // Listed in summer time after the change (29 Oct): an hour earlier.
        {"Wed 10/29/2025  6:20pm     Sun (Sco) Squ (Aqu) Moon (Half Moon) (v/c 43:25)\n", std::chrono::hours{2},
         std::nullopt, "Wed 10/29/2025  5:20pm     Sun (Sco) Squ (Aqu) Moon (Half Moon) (v/c 43:25)\n"},
        // Before the change the summer offset stands; the weekday follows the date.
        {"Sun 10/26/2025 12:20am    Moon (Sag) X\nSat 10/25/2025 11:16pm Mercury (Sco) Tri [Pis] Saturn\n",
         std::chrono::hours{1}, std::nullopt,
         "Sun 10/26/2025  1:20am    Moon (Sag) X\nSun 10/26/2025 12:16am Mercury (Sco) Tri [Pis] Saturn\n"},
        // A transit line without weekday, a header kept as it is.
        {"Astrolog 7.80 chart for Wed Jul  4, 1990\n\n10/26/2025  1:27am trans    Moon (Sag) Con natal (Sag) 3rd Cusp\n",
         std::chrono::hours{1}, std::nullopt,
         "Astrolog 7.80 chart for Wed Jul  4, 1990\n\n10/26/2025  2:27am trans    Moon (Sag) Con natal (Sag) 3rd Cusp\n"},
        {" 1/ 6/2025 12:15am trans   Venus (Pis) Con natal (Pis) 5th Cusp", std::chrono::hours{0}, std::nullopt,
         " 1/ 6/2025  1:15am trans   Venus (Pis) Con natal (Pis) 5th Cusp"},
        // A day listing keeps its own local day only: the first hour of the
        // spring day run in summer time belongs to the day before.
        {"Sun  3/30/2025 12:30am    Moon a\nSun  3/30/2025  4:17am Mercury [Ari] <-- Pisces\n", std::chrono::hours{2},
         year{2025} / 3 / 30, "Sun  3/30/2025  4:17am Mercury [Ari] <-- Pisces\n"},
        // Lines on the run's own clock are kept byte for byte.
        {"Mon  3/24/2025 12:34am    Moon (Cap) Squ (Ari) Chiron\n", std::chrono::hours{1}, year{2025} / 3 / 24,
         "Mon  3/24/2025 12:34am    Moon (Cap) Squ (Ari) Chiron\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::optional<lc::Window> window;
        if (c.day)
            window = lc::day_window(paris, date::local_days{*c.day});
        EXPECT_EQ(lc::to_display_clock({{c.in, c.run}}, paris, window), c.out);
    }

    // A void Moon across the change lasts an hour more than its clock says.
    EXPECT_EQ(lc::minutes_between("10/25/2025", "11:00pm", "10/26/2025", "6:00am", paris), 8 * 60);
    EXPECT_EQ(lc::minutes_between("2025-03-29", "11:00pm", "2025-03-30", "6:00am", paris), 6 * 60);
    EXPECT_EQ(lc::minutes_between("1/8/2024", "11:50pm", "1/9/2024", "12:20am", paris), 30);
}

// Only a whole leading date and time moves a line: one cut short, with a
// number out of range or a day the calendar has not stays as it is.
TEST(ListingClock, ALineMovesOnlyWhenItsDateAndTimeRead) {
    const auto* paris = *utils::find_zone("Europe/Paris");
    const std::pair<std::string, std::string> cases[] = {
        {"Wed 10/29/2025  6:20pm     Sun (Sco) Squ (Aqu) Moon", "Wed 10/29/2025  5:20pm     Sun (Sco) Squ (Aqu) Moon"},
        {"10/29/2025  6:20pm trans    Moon (Sag) Con natal (Sag) Sun", "10/29/2025  5:20pm trans    Moon (Sag) Con natal (Sag) Sun"},
        {"Thu 10/30/2025 12:20am x", "Wed 10/29/2025 11:20pm x"},
        {"Wed  1/ 1/2025 12:05pm x", "Wed  1/ 1/2025 11:05am x"},
        {"Wed 10/29/202  6:20pm x", "Wed 10/29/202  6:20pm x"},
        {"Wed 10/29/2025 13:20pm x", "Wed 10/29/2025 13:20pm x"},
        {"Wed 10/29/2025  6:60pm x", "Wed 10/29/2025  6:60pm x"},
        {"Wed 10/29/2025  6:2pm x", "Wed 10/29/2025  6:2pm x"},
        {"Wed 10/129/2025  6:20pm x", "Wed 10/129/2025  6:20pm x"},
        {"Sun  2/30/2025  6:20pm x", "Sun  2/30/2025  6:20pm x"},
        {"Wed10/29/2025  6:20pm x", "Wed10/29/2025  6:20pm x"},
        {"Wed 10/29/2025  6:20 x", "Wed 10/29/2025  6:20 x"},
        {"Wed 10/29/2025", "Wed 10/29/2025"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lc::to_display_clock({{in, std::chrono::hours{2}}}, paris), out) << in;
}

TEST(ListingClock, AWindowOfInstantsKeepsTheLinesInsideIt) {
    using namespace std::chrono;
    const auto* new_york = *utils::find_zone("America/New_York");
    // A March listing made in winter time (5W) runs an hour past the end of
    // March as lived in New York: that last hour is April's.
    const auto from = lc::day_start(new_york, date::local_days{date::year{2026} / 3 / 1});
    const auto to = lc::day_start(new_york, date::local_days{date::year{2026} / 4 / 1});
    EXPECT_EQ(to, date::sys_days{date::year{2026} / 4 / 1} + hours{4});
    const std::string listing = "Astrolog 7.80 chart for Tue May 15, 1990\n\n"
                                " 3/ 1/2026 12:10am trans A\n"
                                " 3/ 8/2026  1:59am trans B\n"
                                " 3/ 8/2026  3:10am trans C\n"
                                " 3/31/2026 11:05pm trans D\n"
                                "Tue  3/31/2026 10:55pm     Sun E\n";
    EXPECT_EQ(lc::to_display_clock({{listing, -hours{5}}}, new_york, lc::Window{from, to}),
              "Astrolog 7.80 chart for Tue May 15, 1990\n\n"
              " 3/ 1/2026 12:10am trans A\n"
              " 3/ 8/2026  1:59am trans B\n"
              " 3/ 8/2026  4:10am trans C\n"
              "Tue  3/31/2026 11:55pm     Sun E\n");
    // Without the undated lines, and a window that ends before the month does.
    EXPECT_EQ(lc::to_display_clock({{listing, -hours{5}}}, new_york, lc::Window{from, to - hours{1}},
                                   lc::Undated::Drop),
              " 3/ 1/2026 12:10am trans A\n 3/ 8/2026  1:59am trans B\n 3/ 8/2026  4:10am trans C\n");
    // A clock time the clocks passed twice is its earlier instant.
    EXPECT_EQ(lc::instant_in(new_york, date::local_days{date::year{2026} / 11 / 1} + minutes{90}),
              date::sys_days{date::year{2026} / 11 / 1} + hours{5} + minutes{30});
}

// Days whose clocks change at midnight, and the repeated hour of a day set
// back: where a day starts and ends, which second listing a 25-hour day
// needs, and the order and length of what falls in the repeated hour.
TEST(ListingClock, ClockChangesAtMidnightAndTheRepeatedHour) {
    using namespace std::chrono;
    using date::year;
    const auto zone = [](const char* name) { return *utils::find_zone(name); };
    // Havana skips its midnight on 9 March 2025: the day starts at the
    // change (01:00 daylight time), not an hour before it on the 8th.
    EXPECT_EQ(lc::day_start(zone("America/Havana"), date::local_days{year{2025} / 3 / 9}),
              date::sys_days{year{2025} / 3 / 9} + hours{5});

    // New York, 2 November 2025, clocks back at 2am: 1:50am daylight time
    // (05:50 UT) comes before 1:10am standard time (06:10 UT).
    const auto* new_york = zone("America/New_York");
    EXPECT_EQ(lc::to_display_clock({{"head\nSun 11/ 2/2025  1:50am A\nSun 11/ 2/2025  7:00am C\n", -hours{4}},
                                    {"x\nSun 11/ 2/2025 12:50am A\nSun 11/ 2/2025  1:10am B\nSun 11/ 2/2025  6:00am C\n"
                                     "Mon 11/ 3/2025 12:30am D\n",
                                     -hours{5}}},
                                   new_york, lc::day_window(new_york, date::local_days{year{2025} / 11 / 2})),
              "head\nSun 11/ 2/2025  1:50am A\nSun 11/ 2/2025  1:10am B\nSun 11/ 2/2025  6:00am C\n");
    // A void Moon from the first pass of the hour to its second.
    EXPECT_EQ(lc::minutes_between("11/2/2025", "1:50am", "11/2/2025", "1:10am", new_york), 20);
    EXPECT_EQ(lc::minutes_between("11/1/2025", "11:00pm", "11/2/2025", "6:00am", new_york), 8 * 60);
}

// Santiago left its mean time (-4:42:45) for -5 at 04:42:45 UT on 10
// January 1910, setting its clocks back 17:15. A month listed in both
// offsets gives each event twice, at minutes that differ by seconds; it is
// shown once, at the minute the zone's clock read then (Python's zoneinfo):
// A at 14:42:50 UT on the 3rd (10:00:05 mean time), B and C five seconds
// before and after the change (23:59:55 mean time, 23:42:50 in -5), D at
// 10:52:40 UT on the 17th (05:52:40 in -5).
TEST(ListingClock, AnEventListedInTwoOffsetsSecondsApartIsShownOnceAtTheZonesMinute) {
    using namespace std::chrono;
    using date::year;
    const auto* santiago = *utils::find_zone("America/Santiago");
    const std::string mean_time = "Mon  1/ 3/1910 10:00am Mercury A\n"
                                  "Sun  1/ 9/1910 11:59pm Mercury B\n"
                                  "Mon  1/10/1910 12:00am Mercury C\n"
                                  "Mon  1/17/1910  6:09am Mercury <Cap> S/R\n";
    const std::string standard = "Mon  1/ 3/1910  9:42am Mercury A\n"
                                 "Sun  1/ 9/1910 11:42pm Mercury B\n"
                                 "Sun  1/ 9/1910 11:42pm Mercury C\n"
                                 "Mon  1/17/1910  5:52am Mercury <Cap> S/R\n";
    const lc::RunListing runs[] = {{mean_time, -seconds{16965}}, {standard, -hours{5}}};
    const lc::Window january{lc::day_start(santiago, date::local_days{year{1910} / 1 / 1}),
                             lc::day_start(santiago, date::local_days{year{1910} / 2 / 1})};
    const auto shown = lc::on_display_clock(runs, santiago, january, lc::Undated::Drop);
    EXPECT_EQ(shown.text, "Mon  1/ 3/1910 10:00am Mercury A\n"
                          "Sun  1/ 9/1910 11:59pm Mercury B\n"
                          "Sun  1/ 9/1910 11:42pm Mercury C\n"
                          "Mon  1/17/1910  5:52am Mercury <Cap> S/R\n");
    // Each line's instant is the start of its minute on the zone's clock
    // (from the run made in the zone's offset then), but for C: within a
    // minute after the change no run's minute is the zone's, and the later
    // copy's instant is the one on the zone's clock after the change.
    const auto at = [](unsigned day, int h, int m, int sec) {
        return date::sys_days{year{1910} / 1 / day} + hours{h} + minutes{m} + seconds{sec};
    };
    const std::tuple<const char*, date::sys_seconds, const char*> instants[] = {
        {"Mon  1/ 3/1910 10:00am Mercury A", at(3, 14, 42, 45), "1910-01-03 10:00"},
        {"Sun  1/ 9/1910 11:59pm Mercury B", at(10, 4, 41, 45), "1910-01-09 23:59"},
        {"Sun  1/ 9/1910 11:42pm Mercury C", at(10, 4, 42, 45), "1910-01-09 23:42"},
        {"Mon  1/17/1910  5:52am Mercury <Cap> S/R", at(17, 10, 52, 0), "1910-01-17 05:52"},
    };
    for (const auto& [line, instant, minute] : instants) {
        EXPECT_EQ(shown.instants.of(line), instant) << line;
        EXPECT_EQ(date::format("%Y-%m-%d %H:%M", floor<minutes>(santiago->to_local(instant))), minute) << line;
    }
}

} // namespace
