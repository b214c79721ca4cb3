#include "nimbrel_core/astrolog/voc_parser.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"

using namespace nimbrel_core::astrolog::voc_parser;

namespace nimbrel_core::astrolog::voc_parser {
// Readable failures: "5:06pm 2/1/2025 v/c 3:03".
void PrintTo(const MoonEvent& e, std::ostream* os) {
    *os << e.date << " " << e.time;
    if (auto* v = std::get_if<VoidOfCourse>(&e.kind))
        *os << " v/c " << v->duration;
    else if (auto* c = std::get_if<SignChange>(&e.kind))
        *os << " " << c->from_sign << " --> " << c->to_sign;
}
void PrintTo(const VocPeriod& p, std::ostream* os) {
    PrintTo(p.start, os);
    *os << " until ";
    PrintTo(p.end, os);
}
} // namespace nimbrel_core::astrolog::voc_parser

namespace {

MoonEvent voc(std::string date, std::string time, std::string duration) {
    return {std::move(date), std::move(time), VoidOfCourse{std::move(duration)}};
}
MoonEvent change(std::string date, std::string time, std::string from, std::string to) {
    return {std::move(date), std::move(time), SignChange{std::move(from), std::move(to)}};
}
MoonEvent aspect(std::string date, std::string time) { return {std::move(date), std::move(time), Aspect{}}; }

TEST(MoonEvents, read_from_a_real_month_listing) {
    LogCapture capture("nimbrel_core::astrolog::voc_parser=debug");
    auto events = parse_moon_events(fixture("listings/moon_month_feb2025.txt"));
    // The Sun-Moon lines count as Moon aspects; the other bodies' lines are not Moon events.
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], aspect("2/1/2025", "4:01am"));
    EXPECT_EQ(events[3], voc("2/1/2025", "5:06pm", "3:03"));
    EXPECT_EQ(events[4], change("2/1/2025", "8:09pm", "Pisces", "Aries"));
    // "Con [Pis] North Node" is a node aspect, skipped as a minor object.
    EXPECT_TRUE(capture.contains("Skipping minor object Moon aspect on line 6: Sat  2/ 1/2025  7:49pm    Moon (Pis) Con [Pis] North Node"));
    EXPECT_TRUE(capture.contains("Parsing Moon events from 36 lines"));
    EXPECT_TRUE(capture.contains("Successfully parsed " + std::to_string(events.size()) + " Moon events from 36 lines"));
    EXPECT_FALSE(capture.contains("WARN"));

    auto periods = detect_voc_periods(events);
    ASSERT_EQ(periods.size(), 4u);
    EXPECT_EQ(periods[0], (VocPeriod{voc("2/1/2025", "5:06pm", "3:03"), change("2/1/2025", "8:09pm", "Pisces", "Aries")}));
    EXPECT_EQ(periods[1].start, voc("2/3/2025", "5:19am", "17:13"));
    // Marked late on 5 February, the sign change after midnight: the marked
    // aspect starts the period, not an earlier aspect of that day.
    EXPECT_EQ(periods[2], (VocPeriod{voc("2/5/2025", "10:29pm", "3:14"), change("2/6/2025", "1:43am", "Taurus", "Gemini")}));
    EXPECT_EQ(periods[3].end, change("2/8/2025", "6:04am", "Gemini", "Cancer"));
}

TEST(MoonEvents, malformed_lines_are_skipped_with_warnings) {
    LogCapture capture;
    auto events = parse_moon_events("Sat  2/ 1/2025  Moon (Pis) Tri [Can] Mars\n"
                                    "Moon on no date 4:01am\n"
                                    "Sat  2/ 1/2025  4:01am Moon (Pis) --> \n"
                                    "Sat  2/ 1/2025  5:06pm Moon (Pis) Con (Pis) Venus (v/c x)\n"
                                    "Sat  2/ 1/2025  5:07pm Moon (Pis) Con (Pis) Chiron (v/c 1:00)\n"
                                    "Sun Con Mars 1/1/2025 1:00am\n"
                                    "\r\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], voc("2/1/2025", "5:06pm", "0:00"));
    EXPECT_EQ(events[1], voc("2/1/2025", "5:07pm", "1:00"));
    for (const char* w : {"Failed to extract time from Moon event line 1: ", "Failed to extract date from Moon event line 2: ",
                          "Sign change event on line 3 has missing sign names: ", "VOC event on line 4 has invalid duration: "})
        EXPECT_TRUE(capture.contains(w)) << w;
    EXPECT_EQ(parse_moon_events(""), std::vector<MoonEvent>{});
}

// The reference engine's Moon lines, and the same cut short or with a
// number that does not read: each is an event, or refused with the
// warning that names what it lacks, or (an aspect to a minor object)
// dropped.
TEST(MoonEvents, each_line_is_an_event_or_refused_for_what_it_lacks) {
    struct Case {
        std::string line;
        std::string event;   // "date time kind", empty when none
        std::string warning; // empty when none is expected
    } cases[] = {
        {"Sat  2/ 1/2025  4:01am    Moon (Pis) Tri [Can] Mars", "2/1/2025 4:01am aspect", ""},
        {"Sat  2/ 1/2025  5:06pm    Moon (Pis) Con (Pis) Venus (v/c 3:03)", "2/1/2025 5:06pm v/c 3:03", ""},
        {"Sat  2/ 1/2025  8:09pm    Moon (Pis) --> Aries", "2/1/2025 8:09pm Pisces --> Aries", ""},
        {"Mon  2/ 3/2025  5:19am    Moon (Ari) Squ [Can] Mars (v/c 17:13)", "2/3/2025 5:19am v/c 17:13", ""},
        {"Sat  2/ 1/2025  7:49pm    Moon (Pis) Con [Pis] North Node (Total Occultation)", "",
         "Skipping minor object Moon aspect"},
        {"Mon 12/15/2025 11:20pm    Moon (Pis) Con (Pis) Venus", "12/15/2025 11:20pm aspect", ""},
        {"Sat  5/ 2/2026  4:45am    Moon (Sco) Opp (Tau) Ceres", "", "Skipping minor object Moon aspect"},
        {"Sat  2/ 1/2025  5:0    Moon (Pis) Tri [Can] Mars", "", "Failed to extract time"},
        {"Sat  2/ 1/2025  4:01xm    Moon (Pis) Tri [Can] Mars", "", "Failed to extract time"},
        {"Sat  2/ 1/202  4:01am    Moon (Pis) Tri [Can] Mars", "", "Failed to extract date"},
        {"Sat  2/x1/2025  4:01am    Moon (Pis) Tri [Can] Mars", "", "Failed to extract date"},
        {"Sat  2/ 1/2025  8:09pm    Moon (Pis) -->", "", "has missing sign names"},
        {"Sat  2/ 1/2025  5:06pm    Moon (Pis) Con (Pis) Venus (v/c 3:x3)", "2/1/2025 5:06pm v/c 0:00", "has invalid duration"},
    };
    for (const auto& c : cases) {
        LogCapture capture("nimbrel_core::astrolog::voc_parser=debug");
        const auto events = parse_moon_events(c.line);
        std::string got;
        if (!events.empty()) {
            const auto& e = events[0];
            got = e.date + " " + e.time + " ";
            if (const auto* v = std::get_if<VoidOfCourse>(&e.kind))
                got += "v/c " + v->duration;
            else if (const auto* ch = std::get_if<SignChange>(&e.kind))
                got += ch->from_sign + " --> " + ch->to_sign;
            else
                got += "aspect";
        }
        EXPECT_EQ(got, c.event) << c.line;
        if (!c.warning.empty()) {
            EXPECT_TRUE(capture.contains(c.warning)) << c.line;
        }
    }
}

TEST(VocPeriods, cases_that_cross_midnight_and_repeat) {
    // A marker with no later sign change in the listing ends at its own
    // duration, leaving the sign the Moon last entered (New York, April
    // 2025: the ingress falls at 3:22am on 1 May, after the listing). With
    // no earlier change to name the sign it gives nothing.
    auto past_end = detect_voc_periods({change("4/28/2025", "10:05pm", "Taurus", "Gemini"), aspect("4/30/2025", "7:17pm"),
                                        voc("4/30/2025", "11:48pm", "3:33")});
    ASSERT_EQ(past_end.size(), 1u);
    EXPECT_EQ(past_end[0], (VocPeriod{voc("4/30/2025", "11:48pm", "3:33"), change("5/1/2025", "3:21am", "Gemini", "Cancer")}));
    auto over_new_year = detect_voc_periods({change("12/30/2025", "1:00am", "Pisces", "Aries"),
                                             voc("12/31/2025", "11:10pm", "26:05")});
    ASSERT_EQ(over_new_year.size(), 1u);
    EXPECT_EQ(over_new_year[0].end, change("1/2/2026", "1:15am", "Aries", "Taurus"));
    EXPECT_TRUE(detect_voc_periods({voc("3/1/2024", "1:00pm", "2:00")}).empty());
    EXPECT_TRUE(detect_voc_periods({}).empty());
    // A duration or a year no listing holds ends nothing (found by fuzzing:
    // the end's arithmetic overflowed).
    for (auto [date, duration] : {std::pair{"3/1/2024", "99999999999:00"}, std::pair{"1/2/30000", "2:00"}})
        EXPECT_TRUE(detect_voc_periods({change("3/1/2024", "1:00am", "Aries", "Taurus"), voc(date, "1:00pm", duration)})
                        .empty())
            << date << " " << duration;

    // An unmarked aspect at 11:50pm followed by a change at 12:20am: one period of 0:30.
    auto midnight = detect_voc_periods({aspect("3/1/2024", "11:50pm"), change("3/2/2024", "12:20am", "Aries", "Taurus")});
    ASSERT_EQ(midnight.size(), 1u);
    EXPECT_EQ(midnight[0].start, voc("3/1/2024", "11:50pm", "0:30"));

    // A marked period and a later unmarked aspect ending at the same change:
    // the later-starting one is dropped.
    auto both = detect_voc_periods({voc("3/1/2024", "9:00pm", "3:20"), aspect("3/1/2024", "11:50pm"),
                                    change("3/2/2024", "12:20am", "Aries", "Taurus")});
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].start, voc("3/1/2024", "9:00pm", "3:20"));

    // The events arrive out of order; a period that lasts past a day keeps
    // hours above 24.
    auto long_one = detect_voc_periods({change("3/4/2024", "4:00am", "Leo", "Virgo"), aspect("3/3/2024", "2:00am"),
                                        aspect("3/2/2024", "9:00am")});
    ASSERT_EQ(long_one.size(), 1u);
    EXPECT_EQ(long_one[0].start, voc("3/3/2024", "2:00am", "26:00"));

    // A change at the end of a month, from a marker on the month's last day.
    auto month_end = detect_voc_periods({voc("1/31/2025", "10:00pm", "3:30"), change("2/1/2025", "1:30am", "Cap", "Aqu")});
    ASSERT_EQ(month_end.size(), 1u);
    EXPECT_EQ(month_end[0].end.date, "2/1/2025");
}

TEST(VocParserPieces, durations_signs_and_instants) {
    EXPECT_EQ(extract_voc_duration("Moon (Sco) Tri (Pis) Neptune (v/c 6:08)"), "6:08");
    EXPECT_EQ(extract_voc_duration("Moon (v/c)"), "0:00");
    EXPECT_EQ(extract_sign_change("Moon (Sco) --> Sagittarius"), (std::pair<std::string, std::string>{"Scorpio", "Sagittarius"}));
    EXPECT_EQ(extract_sign_change("Moon --> Leo"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(expand_sign_abbreviation("Aqu"), "Aquarius");
    EXPECT_EQ(expand_sign_abbreviation("Aqua"), "Aqua");

    EXPECT_EQ(parse_datetime("1/1/1970", "12:00am"), 0);
    EXPECT_EQ(parse_datetime("1/1/1970", "12:30pm"), 45000);
    EXPECT_EQ(parse_datetime("1/2/1970", "1:05AM"), 86400 + 3900);
    LogCapture capture;
    EXPECT_EQ(parse_datetime("1/1", "1:00am"), 0);
    EXPECT_EQ(parse_datetime("1/1/1970", "100"), 0);
    EXPECT_EQ(parse_datetime("2/30/2024", "1:00am"), parse_datetime("1/1/2025", "1:00am"));
    EXPECT_EQ(parse_datetime("1/1/1970", "1:75am"), 0);
    for (const char* w : {"Invalid date format: 1/1", "Invalid time format: 100", "Invalid date components: 2/30/2024",
                          "Invalid time components: 1:75"})
        EXPECT_TRUE(capture.contains(w)) << w;
}

} // namespace
