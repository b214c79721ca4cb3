/*
 * Checks the daily planning report as text: raw engine listings go in, and the finished report, or
 * one section cut from it, is compared with the wording expected. Most tests fill in one listing,
 * leave the others empty, and pass the result through joined(), report() and section() in turn.
 * report() always adds the same sky and natal positions and a fixed generation time, so tests that
 * need other positions call the formatter directly. Those shared tables decide whether a slow
 * transit is applying or separating, and the natal one can also name the house system, so a change
 * to them reaches many expectations. The last tests call the small date, time, ordering and
 * rewriting helpers on their own.
 */
#include "nimbrel_core/features/daily_planning/formatter.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"

using namespace nimbrel_core::features::daily_planning::formatter;
using nimbrel_core::models::RetrogradeStatus;

namespace {

// 09:05:00 UTC on 20 November 2025.
constexpr std::chrono::sys_seconds generated{std::chrono::seconds{1763629500}};

// The natal chart of the person the transit listings below belong to
// (4 July 1990, 2:30pm, London), as "-v" prints it.
constexpr std::string_view natal_positions =
    "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N\n"
    "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses\n"
    "\n"
    "Sun : 12Can21   - 0:00' (-) [ 9th house] [-] +0.953  -  House cusp  1:  4Sco54\n"
    "Moon:  3Sag55   - 4:40' (-) [ 2nd house] [X] +11.90  -  House cusp  2:  2Sag50\n"
    "Venu: 11Gem23   - 1:24' (-) [ 8th house] [d] +1.190  -  House cusp  4: 17Aqu16\n"
    "Mars: 24Ari31   - 2:03' (R) [ 6th house] [-] +0.690  -  House cusp  5: 20Pis31\n"
    "Satu: 22Cap45 R + 0:05' (R) [ 3rd house] [-] -0.072  -  House cusp  7:  4Tau54\n"
    "Chir: 18Can03   - 6:14' (X) [ 9th house] [-] +0.106  -  House cusp 11: 20Vir31\n"
    "Pall: 27Gem10   -24:27' (-) [ 8th house] [-] +0.591\n"
    "Fort: 26Pis28   + 0:00' (R) [ 5th house] [-] +262.9  TOT  8  10   5  23   D:12\n"
    "Asce:  4Sco54   + 0:00'     [ 1st house]     +252.0\n"
    "Midh: 17Leo16   + 0:00'     [10th house]     +364.7\n";

// The sky at the long-term listing's moment, 20 November 2025 0:00 (5W):
// Jupiter and Saturn retrograde.
constexpr std::string_view sky_positions =
    "Astrolog 7.80 chart for Thu Nov 20, 2025 12:00am (ST Zone 5W)   0:00E 51:29N\n"
    "Sun : 28Sco07   - 0:00' (-) [ 1st house] [X] +1.009  -  House cusp  1:  1Sco14\n"
    "Mars: 11Sag20   - 0:34' (-) [ 2nd house] [d] +0.731  -  House cusp  5: 15Pis42\n"
    "Jupi: 25Can01 R + 0:07' (X) [ 9th house] [R] -0.028  -  House cusp  6: 11Ari33\n"
    "Satu: 25Pis12 R - 2:24' (-) [ 5th house] [d] -0.014  -  House cusp  7:  1Tau14\n"
    "Plut:  1Aqu41   - 3:45' (f) [ 3rd house] [-] +0.017  -  House cusp 10: 12Leo00\n";

// The title the engine prints above a transit listing. It ends in a newline, so rows can be
// appended to it directly. The expected reports never contain it, so the formatter has to drop it.
// Some listings put a blank line after it and others do not, and both must read the same.
constexpr std::string_view chart_title =
    "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N\n";

// A wheel border with the twelve cusps at 0 Aries, 0 Taurus... (12th at 15 Pisces).
constexpr std::string_view equal_house_wheel = "<1> 0Ari00---<2> 0Tau00---<3> 0Gem00---<4> 0Can00\n"
                                               "<5> 0Leo00---<6> 0Vir00--- 0Lib00<7>--- 0Sco00<8>\n"
                                               " 0Sag00<9>--- 0Cap00<10>---<11> 0Aqu00---<12>15Pis00\n"
                                               "| Jup 25Can01R | Moo 27Sco18  |\n"
                                               "| Sun 28Sco07  |              |\n";

// The joined listing as the daily planning runs hand it over.
std::string joined(std::string_view sky, std::string_view exact, std::string_view long_term,
                   std::string_view wheel = equal_house_wheel) {
    // The headings written here are what the formatter splits the listing by, so they must keep
    // their wording and order. An empty argument leaves its heading in place with nothing below
    // it, which is how the "(none)" cases are made. The wheel comes last and has a default, so
    // tests about other sections still get a houses section unless they pass an empty one.
    return "=== DAILY PLANNER: 2025-11-20 ===\n\nALERTS:\nFor everyone\n" + std::string(sky) +
           "\nEXACT TRANSITS:\n" + std::string(exact) + "\nLONG-TERM TRANSITS:\n" + std::string(long_term) +
           "\n\nTRANSITING PLANETS IN NATAL HOUSES\n" + std::string(wheel);
}

// The mercury argument has two layers. The default is a lookup that succeeded and found no
// retrograde motion, which prints nothing; std::nullopt is a lookup that failed, which prints a
// line of its own. The display zone is fixed to UTC so that the generated time reads 09:05 AM on
// any machine.
ReportRequest request(std::string_view date, std::optional<RetrogradeStatus> mercury = RetrogradeStatus{}) {
    return ReportRequest{.date = date,
                         .name = "Ann",
                         .include_minor_objects = true,
                         .birth_time_known = true,
                         .mercury = MercuryLookup{mercury},
                         .display_zone = std::string("UTC")};
}

// Both positions tables are passed whole on every call. The sky table gives a slow planet's place
// and motion and the natal table the point it aspects; with the natal one empty, no direction can
// be worked out.
std::string report(const std::string& listing, const ReportRequest& r) {
    return format_daily_planning_view(
        DailyPlanningListings{listing, std::string(sky_positions), std::string(natal_positions)}, r, generated);
}

// The lines of the report's section under `heading`, up to the blank line.
std::string section(const std::string& text, std::string_view heading) {
    // The heading must fill its line, or several lines when it contains a newline. The first match
    // wins: "For everyone" alone finds the alerts, which come first, and the mundane aspects have
    // to be asked for as "MUNDANE ASPECTS:\nFor everyone". A missing section comes back as a
    // readable text, so the failed comparison shows which heading was not there.
    auto at = text.find("\n" + std::string(heading) + "\n");
    if (at == std::string::npos)
        return "(no section " + std::string(heading) + ")";
    // The two added characters are the newlines on either side of the heading. "EXACT TRANSITS:"
    // has 15 characters, so the body begins 17 after the match.
    at += heading.size() + 2;
    // The last section has no blank line after it. find then gives npos, the count is larger than
    // what is left, and substr takes everything to the end.
    return text.substr(at, text.find("\n\n", at) - at);
}

// A real day: the New Moon and a short void of course on 20 November 2025,
// Mercury retrograde since the 9th.
constexpr std::string_view day_listings = "Wed 11/19/2025  6:44am Mercury [Sco] Opp [Tau] Uranus\n"
                                          "Wed 11/19/2025  7:45pm    Moon (Sco) Tri [Pis] Saturn\n"
                                          "Thu 11/20/2025  1:47am     Sun (Sco) Con (Sco) Moon (New Moon)\n"
                                          "Thu 11/20/2025  2:15am    Moon (Sco) Con [Sco] Mercury\n"
                                          "Thu 11/20/2025  4:23am     Sun (Sco) Con [Sco] Mercury\n"
                                          "Thu 11/20/2025  4:24am    Moon (Sco) Opp [Tau] Uranus (v/c 1:01)\n"
                                          "Thu 11/20/2025  5:25am    Moon (Sco) --> Sagittarius\n"
                                          "Thu 11/20/2025  9:33am  Uranus [Tau] Sex [Pis] Neptune\n"
                                          "Fri 11/21/2025  7:25am     Sun (Sco) Opp [Tau] Uranus\n"
                                          "Fri 11/21/2025  6:59pm   Ceres <Ari> S/D\n"
                                          "Fri 11/21/2025  8:35pm     Sun (Sco) --> Sagittarius\n";

// Of the three rows the report keeps Mars and Venus and drops the Moon on the 2nd cusp, since
// transits to intermediate cusps are not shown. The other two differ when the birth time is
// unknown: Venus goes because its target is the Midheaven, and Mars stays.
const std::string exact_listing = std::string(chart_title) +
                                  "\n"
                                  "11/20/2025  1:34am trans    Mars (Sag) Opp natal (Gem) Venus\n"
                                  "11/20/2025 11:10am trans    Moon (Sag) Con natal (Sag) 2nd Cusp\n"
                                  "11/20/2025 12:14pm trans   Venus (Sco) Squ natal (Leo) Midheaven\n";

// Two rows should survive. Pluto is 2°13' off, beyond the two-degree limit, and Mars is too fast
// to count as long-term at any orb. Jupiter at 0°30' and Saturn at 1°15' remain. The "Transits at"
// line and the sums at the foot must leave no trace in the report.
const std::string long_term_listing =
    std::string(chart_title) +
    "\n"
    "Transits at: Thu Nov 20, 2025 12:00am (ST Zone 5W)\n"
    "  1: trans   Pluto (Aqu) Sex natal (Sag) Moon       - neg 2:13' - power: 127.85\n"
    "  5: trans Jupiter [Can] Squ natal (Ari) Mars       - pos 0:30' - power: 55.66\n"
    "  9: trans    Mars (Sag) Opp natal (Gem) Venus      - neg 0:02' - power: 39.73\n"
    " 14: trans  Saturn [Pis] Con natal (Pis) Fortune    - pos 1:15' - power: 28.71\n"
    "\n"
    "Sum power: 1168.35 - Average power: 23.37\n"
    "Con: 14   Opp:  6   Squ:  5   Tri: 17   Sex:  8\n"
    "Sun:  7   Moo:  6   Mer:  7   Ven:  9   Mar:  6   Jup:  8   Sat: 11   Ura:  4\n";

// One comparison of the whole text pins what the section tests cannot: the order of the sections,
// the blank lines between them and the absence of a final newline. It also shows the bodies in the
// houses section in planetary order, Sun, Moon, Jupiter, although the wheel lists Jupiter first.
// With every cusp but the 12th at 0° of its sign, the Sun at 28Sco07 lies between the 8th cusp, 0
// Scorpio, and the 9th, 0 Sagittarius.
TEST(DailyPlanningReport, whole_report_in_order_with_its_blank_lines) {
    const auto mercury = RetrogradeStatus{true, "2025-11-09", "2025-11-29"};
    const std::string expected =
        "=== DAILY PLANNER: 2025-11-20 ===\n"
        "Chart for: Ann\n"
        "Birth Time: Known\n"
        "Generated: 09:05 AM\n"
        "Times shown for UTC\n"
        "\n"
        "ALERTS:\n"
        "For everyone\n"
        "Moon Void of Course Thu 4:24am to 5:25am (duration 1:01)\n"
        "Thu  5:25am    Moon (Scorpio) --> Sagittarius\n"
        "Mercury retrograde November 9, 2025 until November 29, 2025\n"
        "\n"
        "EXACT TRANSITS:\n"
        "For Ann\n"
        "Thu  1:34am transiting    (Sag) Mars Opp natal Venus (Gem)\n"
        "Thu  12:14pm transiting   (Sco) Venus Squ natal Midheaven (Leo)\n"
        "\n"
        "LONG-TERM TRANSITS:\n"
        "For Ann\n"
        "transiting (Can) Jupiter Squ natal Mars (Ari)       - applying 0:30' - power: 55.66\n"
        "transiting  (Pis) Saturn Con natal Fortune (Pis)    - separating 1:15' - power: 28.71\n"
        "\n"
        "TRANSITING PLANETS IN NATAL HOUSES: (House System: Placidus)\n"
        "Sun transiting 8th house\n"
        "Moon transiting 8th house\n"
        "Jupiter transiting 4th house (retrograde)\n"
        "\n"
        "MUNDANE ASPECTS:\n"
        "For everyone\n"
        "Thu  1:47am    Sun (Sco) Con (Sco) Moon (New Moon)\n"
        "Thu  4:23am    Sun (Sco) Con [Sco] Mercury\n"
        "Thu  9:33am    Uranus [Tau] Sex [Pis] Neptune\n"
        "Fri 11/21/2025  6:59pm    Ceres <Ari> Station turns Direct\n"
        "Fri 11/21/2025  8:35pm    Sun (Sco) enters Sagittarius";
    const std::string listing = joined(day_listings, exact_listing, long_term_listing);
    EXPECT_EQ(report(listing, request("2025-11-20", mercury)), expected);

    // Carriage returns from a Windows engine build change nothing.
    std::string crlf;
    // Every newline of the joined listing becomes a carriage return and newline, while the two
    // positions tables keep plain newlines. A carriage return left on a row would show up at the
    // end of a report line or hide a heading.
    for (char c : listing)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(report(crlf, request("2025-11-20", mercury)), expected);
}

TEST(DailyPlanningReport, unknown_birth_time_drops_what_rests_on_an_assumed_chart) {
    auto r = request("2025-11-20");
    // Nothing but this flag differs from a known birth time; the listings are the same. The
    // formatter itself must recognise which rows depend on the hour of birth, since the engine
    // prints them all.
    r.birth_time_known = false;
    const std::string out = report(joined(day_listings, exact_listing, long_term_listing), r);
    EXPECT_NE(out.find("Birth Time: Unknown\n"), std::string::npos);
    // The noon chart's Moon may stand 7° from the real one: its minute-exact
    // transits are left out, and the list says so.
    const std::string moon_note =
        "Transits to the natal Moon are not listed: with the birth time unknown, its place may be up to 7° off.";
    EXPECT_EQ(section(out, "EXACT TRANSITS:"),
              "For Ann\nThu  1:34am transiting    (Sag) Mars Opp natal Venus (Gem)\n" + moon_note);
    // Fortune is gone because it is reckoned from the Ascendant. Pluto's aspect to the Moon proves
    // nothing here, as its 2°13' is over the limit anyway; the slow listing further down, with
    // 1°13', tests that rule. The note about the Moon belongs to the exact transits only.
    EXPECT_EQ(section(out, "LONG-TERM TRANSITS:"),
              "For Ann\ntransiting (Can) Jupiter Squ natal Mars (Ari)       - applying 0:30' - power: 55.66");
    EXPECT_EQ(out.find("NATAL HOUSES"), std::string::npos);
    // Without the houses two blank lines part the long-term transits and the mundane aspects.
    EXPECT_NE(out.find("power: 55.66\n\n\nMUNDANE ASPECTS:\nFor everyone\n"), std::string::npos);

    // Each row aims at a point that moves with the time of birth: the two angles, Vertex, East
    // Point, Fortune and twice the Moon. The last row has an orb after the Moon's name, so the
    // check on the name must not rely on it ending the line.
    const std::string angles = std::string(chart_title) +
                               "11/20/2025  8:00am trans    Moon (Sag) Sex natal (Lib) Ascendant\n"
                               "11/20/2025  9:00am trans    Moon (Sag) Tri natal (Leo) Midheaven\n"
                               "11/20/2025 10:00am trans    Moon (Sag) Squ natal (Vir) Vertex\n"
                               "11/20/2025 11:00am trans    Moon (Sag) Opp natal (Gem) East Point\n"
                               "11/20/2025  1:00pm trans    Moon (Sag) Tri natal (Leo) Fortune\n"
                               "11/20/2025  3:00pm trans    Moon (Sag) Con natal (Sag) Moon\n"
                               "11/20/2025  5:00pm trans    Mars (Sag) Con natal (Sag) Moon  - neg 0:01'\n";
    EXPECT_EQ(section(report(joined("", angles, ""), r), "EXACT TRANSITS:"), "For Ann\n(none)\n" + moon_note);
    r.birth_time_known = true;
    const std::string known = section(report(joined("", angles, ""), r), "EXACT TRANSITS:");
    // section() stops before the closing newline, so seven newlines mean eight lines: "For Ann"
    // and all seven rows. With a known birth time none of them may be dropped.
    EXPECT_EQ(std::ranges::count(known, '\n'), 7);
    EXPECT_EQ(known.find("natal Moon are not listed"), std::string::npos);

    // The slow transits follow the same rule as the exact ones.
    const std::string slow = std::string(chart_title) +
                             "Transits at: Thu Nov 20, 2025 12:00am (ST Zone 5W)\n"
                             "  1: trans   Pluto (Aqu) Sex natal (Sag) Moon       - neg 1:13' - power: 127.85\n"
                             "  2: trans Jupiter [Can] Squ natal (Ari) Mars       - pos 0:30' - power: 55.66\n";
    // Pluto is now within two degrees, so only the rule about the natal Moon can remove it. When
    // the flag is set back the same row returns, which shows that neither the orb nor the planet
    // was the reason.
    r.birth_time_known = false;
    EXPECT_EQ(section(report(joined("", "", slow), r), "LONG-TERM TRANSITS:"),
              "For Ann\ntransiting (Can) Jupiter Squ natal Mars (Ari)       - applying 0:30' - power: 55.66");
    r.birth_time_known = true;
    EXPECT_NE(section(report(joined("", "", slow), r), "LONG-TERM TRANSITS:").find("Pluto Sex natal Moon"),
              std::string::npos);
}

TEST(DailyPlanningReport, transit_lines_with_long_runs_of_blanks_read_at_once) {
    // Thousands of blanks after "trans": a line with no body before its sign
    // still reads (its natal Moon is left out for an unknown birth time), a
    // line cut before its natal point is kept; neither holds the report up.
    auto r = request("2025-11-20");
    r.birth_time_known = false;
    // A pattern that tries many ways of sharing out a run of blanks gets steeply slower as the run
    // grows. Four thousand blanks make that visible in the time, while a single pass over the row
    // takes next to nothing.
    const std::string blanks(4000, ' ');
    const std::string exact = std::string(chart_title) + "11/20/2025  8:00am trans" + blanks +
                              "(Sag) Con natal (Sag) Moon\n" + "11/20/2025  9:00am trans" + blanks +
                              "Mars (Sag) Con natal\n";
    // The timed stretch takes in building the listing, formatting and cutting the section. A
    // second is far more than that needs, so a slow machine passes. The steady clock is used
    // because it does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    const std::string out = section(report(joined("", exact, ""), r), "EXACT TRANSITS:");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The cut row has its date replaced by the weekday and "trans" by "transiting", but its words
    // keep their order and every blank is kept, because there is no natal sign and body to swap.
    // The first row appears only through the note about the natal Moon.
    EXPECT_EQ(out, "For Ann\nThu  9:00am transiting" + blanks +
                       "Mars (Sag) Con natal\nTransits to the natal Moon are not listed: with the birth time "
                       "unknown, its place may be up to 7\u00b0 off.");
}

TEST(DailyPlanningReport, void_of_course_lines_and_alert_order) {
    // Two periods: Tuesday night into Wednesday, Wednesday night into Thursday.
    const std::string sky = "Tue 12/15/2026  9:30pm    Moon (Aqu) Tri (Gem) Uranus (v/c 4:20)\n"
                            "Wed 12/16/2026  1:50am    Moon (Aqu) --> Pisces\n"
                            "Wed 12/16/2026  4:00am    Moon (Pis) Sex (Cap) Lilith\n"
                            "Wed 12/16/2026 10:15pm    Moon (Pis) Squ (Sag) Mercury (v/c 5:25)\n"
                            "Thu 12/17/2026  3:40am    Moon (Pis) --> Aries\n";
    // One listing serves all four dates, so the date alone decides what is shown and how. A period
    // that began before the day is written with "since"; an end that falls after the day carries
    // its weekday, and an end on the day itself does not. The 4:20 from 9:30pm leads to 1:50am. On
    // the 15th the sign change of the next morning ends the period but gets no line of its own,
    // and on the 18th both periods are over.
    const std::pair<std::string_view, std::string> cases[] = {
        {"2026-12-15", "Moon Void of Course Tue 9:30pm to 1:50am Wed (duration 4:20)"},
        // The period still running at midnight comes first; the sign change
        // is found after the periods but sorts before the later start.
        {"2026-12-16", "Moon Void of Course since Tue 9:30pm to 1:50am (duration 4:20)\n"
                       "Wed  1:50am    Moon (Aquarius) --> Pisces\n"
                       "Moon Void of Course Wed 10:15pm to 3:40am Thu (duration 5:25)"},
        {"2026-12-17", "Moon Void of Course since Wed 10:15pm to 3:40am (duration 5:25)\n"
                       "Thu  3:40am    Moon (Pisces) --> Aries"},
        {"2026-12-18", "(none)"},
    };
    for (const auto& [date, alerts] : cases)
        EXPECT_EQ(section(report(joined(sky, "", ""), request(date)), "For everyone"), alerts) << date;

    // A same-day period has a single weekday.
    EXPECT_EQ(section(report(joined(day_listings, "", ""), request("2025-11-20")), "For everyone"),
              "Moon Void of Course Thu 4:24am to 5:25am (duration 1:01)\n"
              "Thu  5:25am    Moon (Scorpio) --> Sagittarius");
}

// The engine's Moon lines for New York (4W) from 29 April 2025, the day before,
// to the end of 30 April: the day's last Moon event is a marked aspect at
// 11:48pm; the sign change it leads to comes at 3:22am on 1 May.
constexpr std::string_view moon_to_april_30 = "Tue  4/29/2025  1:17am    Moon (Tau) Sex (Pis) Venus (v/c 1:16)\n"
                                              "Tue  4/29/2025  2:34am    Moon (Tau) --> Gemini\n"
                                              "Tue  4/29/2025 10:28am    Moon (Gem) Sex (Leo) Mars\n"
                                              "Wed  4/30/2025  6:36pm    Moon (Gem) Squ (Pis) Ceres\n"
                                              "Wed  4/30/2025 11:48pm    Moon (Gem) Squ (Pis) Saturn (v/c 3:33)\n";

TEST(DailyPlanningReport, a_marked_period_with_no_later_sign_change_ends_at_its_marked_duration) {
    // The first marked period, at 1:17am on the 29th, ended the same night and must not appear for
    // the 30th. In the second case the appended row pads its one-digit day with a blank, "5/
    // 1/2025". It must still be read, although parse_datetime by itself gives 0 for a date written
    // like that.
    const std::pair<std::string, std::string_view> cases[] = {
        // Nothing after the marker: it ends at 11:48pm + 3:33, a minute
        // before the listed change, as the engine truncates its minutes.
        {std::string(moon_to_april_30), "Moon Void of Course Wed 11:48pm to 3:21am Thu (duration 3:33)"},
        // With the day after listed, the sign change itself ends it, and
        // the period lasts as long as the times shown make it.
        {std::string(moon_to_april_30) + "Thu  5/ 1/2025  3:22am    Moon (Gem) --> Cancer\n",
         "Moon Void of Course Wed 11:48pm to 3:22am Thu (duration 3:34)"},
    };
    for (const auto& [sky, alerts] : cases)
        EXPECT_EQ(section(report(joined(sky, "", ""), request("2025-04-30")), "For everyone"), alerts) << sky;
}

TEST(DailyPlanningReport, mercury_line_tells_failure_from_direct_motion) {
    // The outer optional tells whether the lookup worked, the bool inside whether Mercury is
    // retrograde. An empty optional must not pass for direct motion: the reader is told that the
    // status is unavailable, while a known direct Mercury adds nothing and leaves the alerts at
    // "(none)".
    const std::pair<std::optional<RetrogradeStatus>, std::string> cases[] = {
        {RetrogradeStatus{true, "2025-03-15", "2025-04-07"},
         "Mercury retrograde March 15, 2025 until April 7, 2025"},
        {std::nullopt, "Mercury retrograde status unavailable"},
        {RetrogradeStatus{false, std::nullopt, std::nullopt}, "(none)"},
    };
    for (const auto& [status, alerts] : cases)
        EXPECT_EQ(section(report(joined("", "", ""), request("2025-03-20", status)), "For everyone"), alerts);
}

// A row is kept when three tests agree: the transiting body is a slow planet, the natal point is
// not an intermediate cusp, and the orb is at most two degrees. The limit itself counts, so 2:00
// stays and 2:01 goes. Uranus at 0:02 falls for its cusp, North N and Mars for not being slow
// planets. Direction comes from places and motion: Jupiter at 25Can01, moving backwards, nears
// 24Can31, the exact square to Mars at 24Ari31, and leaves 26Can28, the exact trine to Fortune at
// 26Pis28.
TEST(DailyPlanningReport, long_term_keeps_slow_planets_within_two_degrees) {
    const std::string listing =
        std::string(chart_title) +
        "  1: trans   Pluto (Aqu) Sex natal (Sag) Moon       - neg 2:01' - power: 127.85\n"
        "  5: trans Jupiter [Can] Squ natal (Ari) Mars       - pos 0:30' - power: 55.66\n"
        "  6: trans  Uranus [Gem] Con natal (Gem) 8th Cusp   - pos 0:02' - power: 99.30\n"
        "  7: trans North N [Pis] Tri natal (Can) Sun        - neg 1:01' - power: 43.90\n"
        "  8: trans Jupiter [Can] Opp natal [Cap] Saturn     - neg 2:00' - power: 40.56\n"
        "  9: trans    Mars (Sag) Opp natal (Gem) Venus      - neg 0:02' - power: 39.73\n"
        " 16: trans  Saturn [Pis] Squ natal (Gem) Pallas     - pos 1:57' - power: 25.21\n"
        " 25: trans Jupiter [Can] Tri natal (Pis) Fortune    - neg 1:26' - power: 14.30\n";
    // Retrograde Jupiter closes on natal Mars although its orb is marked "pos",
    // and draws away from Fortune although that one is marked "neg".
    EXPECT_EQ(section(report(joined("", "", listing), request("2025-11-20")), "LONG-TERM TRANSITS:"),
              "For Ann\n"
              "transiting (Can) Jupiter Squ natal Mars (Ari)       - applying 0:30' - power: 55.66\n"
              "transiting (Can) Jupiter Opp natal Saturn (Cap)     - applying 2:00' - power: 40.56\n"
              "transiting  (Pis) Saturn Squ natal Pallas (Gem)     - separating 1:57' - power: 25.21\n"
              "transiting (Can) Jupiter Tri natal Fortune (Pis)    - separating 1:26' - power: 14.30");

    // Without the natal places the direction cannot be told.
    const std::string out = format_daily_planning_view(
        DailyPlanningListings{joined("", "", listing), std::string(sky_positions), ""}, request("2025-11-20"),
        generated);
    // The neutral word "orb" takes the place of the direction. The engine's "pos" and "neg" are no
    // substitute, as the Jupiter rows above show: a "pos" row was applying and a "neg" one
    // separating. The row itself is still kept, since the filter needs only the orb and the names.
    EXPECT_NE(out.find("Jupiter Squ natal Mars (Ari)       - orb 0:30' - power: 55.66\n"), std::string::npos);
    EXPECT_EQ(out.find("applying"), std::string::npos);
    EXPECT_EQ(out.find("separating"), std::string::npos);

    // Only Mars and a cusp left: nothing long-term.
    EXPECT_EQ(section(report(joined("", "", std::string(chart_title) +
                                            "  6: trans  Uranus [Gem] Con natal (Gem) 8th Cusp   - pos 0:02'\n"
                                            "  9: trans    Mars (Sag) Opp natal (Gem) Venus      - neg 0:02'\n"),
                             request("2025-11-20")),
                      "LONG-TERM TRANSITS:"),
              "For Ann\n(none)");
}

TEST(DailyPlanningReport, minor_objects_switch_and_house_cusp_noise) {
    // Chiron stands on the transited side in each of the three listings, always beside rows that
    // do not depend on the switch. This way the test sees both that the switch removes Chiron
    // everywhere and that it removes nothing else.
    const std::string sky = "Fri 12/18/2026  3:49am     Sun (Sag) Tri [Ari] Chiron\n"
                            "Fri 12/18/2026  4:21pm     Sun (Sag) Tri [Leo] Jupiter\n";
    const std::string exact = std::string(chart_title) +
                              "12/18/2026  6:25am trans  Uranus [Gem] Con natal (Gem) 8th Cusp\n"
                              "12/18/2026  6:55am trans    Moon (Ari) Squ natal (Can) Sun\n"
                              "12/18/2026  6:33pm trans    Moon (Ari) Squ natal (Can) Chiron\n"
                              "12/18/2026 11:55pm trans    Moon (Tau) Con natal (Tau) Descendant\n";
    const std::string long_term = std::string(chart_title) +
                                  " 50: trans Jupiter [Can] Con natal (Can) Chiron     - pos 0:58' - power: 0.18\n";
    auto r = request("2026-12-18");
    const std::string with = report(joined(sky, exact, long_term), r);
    // The Moon on the natal Descendant (4Tau54) is its opposition to the
    // Ascendant (4Sco54).
    EXPECT_EQ(section(with, "EXACT TRANSITS:"), "For Ann\n"
                                                "Fri  6:55am transiting    (Ari) Moon Squ natal Sun (Can)\n"
                                                "Fri  6:33pm transiting    (Ari) Moon Squ natal Chiron (Can)\n"
                                                "Fri  11:55pm transiting    (Tau) Moon Opp natal Ascendant (Sco)");
    EXPECT_EQ(section(with, "LONG-TERM TRANSITS:"),
              "For Ann\ntransiting (Can) Jupiter Con natal Chiron (Can)     - applying 0:58' - power: 0.18");
    // The two-line heading is needed because "For everyone" alone would find the alerts. The Sun's
    // aspect to Chiron counts as mundane as long as minor objects are on.
    EXPECT_EQ(section(with, "MUNDANE ASPECTS:\nFor everyone"), "Fri  3:49am    Sun (Sag) Tri [Ari] Chiron\n"
                                                               "Fri  4:21pm    Sun (Sag) Tri [Leo] Jupiter");

    // The listings are reused unchanged, so the filtering has to happen in the formatter. The
    // search for "Chiron" covers the entire report. The long-term listing had a single row, to
    // Chiron, so that section has to fall back to "(none)" and not vanish.
    r.include_minor_objects = false;
    const std::string without = report(joined(sky, exact, long_term), r);
    EXPECT_EQ(without.find("Chiron"), std::string::npos);
    EXPECT_EQ(section(without, "LONG-TERM TRANSITS:"), "For Ann\n(none)");
    EXPECT_EQ(section(without, "MUNDANE ASPECTS:\nFor everyone"), "Fri  4:21pm    Sun (Sag) Tri [Leo] Jupiter");
}

// Exact transit rows carry no weekday, so it is worked out from the date: 15 March 2025 was a
// Saturday. A one-digit month is padded with a leading blank, which must not upset the reading of
// the date or survive into the report. Two blanks follow the weekday for both 3:19am and 11:02pm,
// so the engine's column alignment is not kept.
TEST(DailyPlanningReport, exact_transits_of_a_one_digit_month_start_with_the_weekday) {
    const std::string exact = std::string(chart_title) +
                              " 3/15/2025  3:19am trans    Moon (Lib) Sex natal (Leo) Ceres\n"
                              " 3/15/2025 11:02pm trans    Moon (Sco) Squ natal (Leo) Ceres\n";
    EXPECT_EQ(section(report(joined("", exact, ""), request("2025-03-15")), "EXACT TRANSITS:"),
              "For Ann\n"
              "Sat  3:19am transiting    (Lib) Moon Sex natal Ceres (Leo)\n"
              "Sat  11:02pm transiting    (Sco) Moon Squ natal Ceres (Leo)");
}

TEST(DailyPlanningReport, mundane_aspects_filter) {
    struct Case {
        std::string_view date;
        bool minor_objects;
        std::string sky;
        std::string expected;
    };
    // Rows from three days can be in the listing. Those of the day itself are shown with the
    // weekday alone; from the next day only stations and sign changes are kept, and these carry
    // their date. The 17 November rows are given out of time order on purpose: 12:07am must come
    // before 3:35pm, which comparing the times as text would get wrong. An aspect between Mercury
    // and Venus does not count, and a day with nothing else reads "(minor only)", just as an empty
    // listing does.
    const Case cases[] = {
        // Moon aspects out, the Full Moon in without its void-of-course mark,
        // Mercury's station on the next day kept.
        {"2025-03-14", true,
         "Thu  3/13/2025 10:40pm    Moon (Vir) Opp (Pis) Saturn\n"
         "Fri  3/14/2025  1:54am     Sun (Pis) Opp (Vir) Moon (Full Moon) (v/c 12:51)\n"
         "Fri  3/14/2025  2:05am    Moon (Vir) Tri (Tau) Uranus\n"
         "Fri  3/14/2025  4:16am     Sun (Pis) Sex (Tau) Uranus\n"
         "Sat  3/15/2025  1:46am Mercury <Ari> S/R\n"
         "Sat  3/15/2025  4:23am    Moon (Lib) Opp [Ari] Venus\n",
         "Fri  1:54am    Sun (Pis) Opp (Vir) Moon (Full Moon)\n"
         "Fri  4:16am    Sun (Pis) Sex (Tau) Uranus\n"
         "Sat 3/15/2025  1:46am    Mercury <Ari> Station turns Retrograde"},
        // Venus-Mars in, Mercury with minor bodies out, the day before's ordinary aspect out.
        {"2025-05-22", true,
         "Wed  5/21/2025  7:37pm Neptune (Ari) Con (Ari) Ceres\n"
         "Thu  5/22/2025  2:41am   Venus (Ari) Tri (Leo) Mars\n"
         "Thu  5/22/2025  6:20am Mercury (Tau) Opp [Sco] Juno\n"
         "Thu  5/22/2025  7:39am     Sun (Gem) Sex (Ari) Neptune\n"
         "Thu  5/22/2025 11:43pm Mercury (Tau) Sex [Pis] North Node\n",
         "Thu  2:41am    Venus (Ari) Tri (Leo) Mars\n"
         "Thu  7:39am    Sun (Gem) Sex (Ari) Neptune"},
        // Mercury re-entering Scorpio on the next day, in time order after the day's aspects.
        {"2025-11-17", true,
         "Mon 11/17/2025  3:35pm Mercury [Sag] Sex (Aqu) Pluto\n"
         "Mon 11/17/2025 12:07am     Sun (Sco) Tri [Can] Jupiter\n"
         "Tue 11/18/2025  6:33am     Sun (Sco) Con (Sco) Lilith\n"
         "Tue 11/18/2025 10:20pm Mercury [Sag] <-- Scorpio\n",
         "Mon  12:07am    Sun (Sco) Tri [Can] Jupiter\n"
         "Mon  3:35pm    Mercury [Sag] Sex (Aqu) Pluto\n"
         "Tue 11/18/2025  10:20pm    Mercury [Sag] retrogrades into Scorpio"},
        // Mercury-Venus alone, the Sun's aspect to Ceres switched off.
        {"2025-11-24", false,
         "Mon 11/24/2025  8:41am     Sun (Sag) Tri (Ari) Ceres\n"
         "Mon 11/24/2025  8:51pm Mercury [Sco] Con (Sco) Venus\n",
         "(minor only)"},
        {"2025-11-24", true, "", "(minor only)"},
        // On a Sunday the weekday is not the Sun: Mercury-Venus stays out.
        {"2025-11-23", true,
         "Sun 11/23/2025  4:10am Mercury [Sco] Sex (Cap) Venus\n"
         "Sun 11/23/2025  9:02pm     Sun (Sag) Sex (Lib) Mars\n",
         "Sun  9:02pm    Sun (Sag) Sex (Lib) Mars"},
    };
    for (const auto& c : cases) {
        auto r = request(c.date);
        r.include_minor_objects = c.minor_objects;
        const std::string out = report(joined(c.sky, "", ""), r);
        // The mundane aspects are the last section, so ends_with pins the first row right under
        // the heading and allows nothing after the last one. That also catches a row that should
        // have been filtered out, wherever it stands.
        EXPECT_TRUE(out.ends_with("MUNDANE ASPECTS:\nFor everyone\n" + c.expected)) << c.date << "\n" << out;
    }
}

// Within the polar circles the natal cusps are Porphyry's, and the houses
// heading says so. The bi-wheels are the bundled engine's for 15 December
// 2026 12:00pm (5W) around two polar charts; the houses follow from the
// Swiss Ephemeris alone:
//   swetest -b15.3.1995 -ut16:00 -house-62.35,82.5,P      (Alert, 82N30 62W21)
//   swetest -b15.6.1990 -ut4:30 -house166.666667,-77.85,P (McMurdo, 77S51 166E40)
// both "Placidus failed, Porphyry calculated instead", with the cusps 1 to 12
// at 161.03 163.89 166.74 169.60 226.74 283.89 341.03 343.89 346.74 349.60
// 46.74 103.89 (Alert) and 149.04 204.33 259.62 314.91 319.62 324.33 329.04
// 24.33 79.62 134.91 139.62 144.33 (McMurdo); swetest -b15.12.2026 -ut17:00
// puts the Sun at 263.73, the Moon 336.28, Mercury 254.32, Venus 218.43,
// Mars 156.68, Jupiter 147.01 (retrograde), Saturn 7.95, Uranus 62.87
// (retrograde), Neptune 1.62 and Pluto 303.90.
TEST(DailyPlanningReport, polar_natal_houses_are_porphyry_and_say_so) {
    // natal_columns holds just the title and the column heading of a positions table, with no
    // bodies. It is enough to name the house system, and the houses themselves must come from the
    // wheel.
    struct Case {
        const char* place;
        std::string natal_columns, wheel, houses;
    };
    // A body belongs to the house whose cusp it has passed last. At Alert the Sun at 263.73 lies
    // between the 5th cusp, 226.74, and the 6th, 283.89. At McMurdo the 7th house crosses 0 Aries,
    // from 329.04 to 24.33, so Saturn at 7.95 is in it although 7.95 is less than 329.04; a plain
    // comparison would miss it. The wheels also write a cusp both ways round, "<11>16Tau44" and
    // "13Pis53<8>", and both forms have to be read.
    const std::vector<Case> cases = {
        {"Alert",
         "Astrolog 7.80 chart for Wed Mar 15, 1995  4:00pm (ST Zone 0W)  62:21W 82:30N\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses\n",
         "+-------<11>16Tau44----<10>19Pis35-----<9>16Pis44-----------+\n"
         "| Ura  2Gem52R | Nep  1Ari36  |              |              |\n"
         "|              | Sat  7Ari57  |              |              |\n"
         "<12>13Can53----|-----------------------------|-----13Pis53<8>\n"
         "| Jup 27Leo00R |                             |              |\n"
         "| Mar  6Vir40  |     Astrolog 7.80 chart     |              |\n"
         "|              |   Wed Mar 15 1995  4:00pm   |              |\n"
         "|              | ST Zone 0W,  62:21W 82:30N  |              |\n"
         "<1>11Vir01-----|   UT: 16:00, Sid.T: 23:21   |-----11Pis01<7>\n"
         "|              |       Porphyry houses       | Plu  3Aqu53  |\n"
         "|              |    Tropical, Geocentric     | Moo  6Pis16  |\n"
         "|              |  Julian Day: 2449792.16667  |              |\n"
         "<2>13Vir53-----|-----------------------------|-----13Cap53<6>\n"
         "|              |              | Ven  8Sco25  | Mer 14Sag19  |\n"
         "|              |              |              | Sun 23Sag43  |\n"
         "+-----------16Vir44<3>-----19Vir35<4>-----16Sco44<5>--------+\n",
         "Sun transiting 5th house\n"
         "Moon transiting 6th house\n"
         "Mercury transiting 5th house\n"
         "Venus transiting 4th house\n"
         "Mars transiting 12th house\n"
         "Jupiter transiting 12th house (retrograde)\n"
         "Saturn transiting 10th house\n"
         "Uranus transiting 11th house (retrograde)\n"
         "Neptune transiting 10th house\n"
         "Pluto transiting 6th house"},
        {"McMurdo",
         "Astrolog 7.80 chart for Fri Jun 15, 1990  4:30am (ST Zone 0W) 166:40E 77:51S\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses\n",
         "+-------<11>19Leo37----<10>14Leo54-----<9>19Gem37-----------+\n"
         "|              |              |              | Ura  2Gem52R |\n"
         "<12>24Leo19----|-----------------------------|-----24Ari19<8>\n"
         "| Jup 27Leo00R |                             | Nep  1Ari36  |\n"
         "|              |     Astrolog 7.80 chart     | Sat  7Ari57  |\n"
         "|              |   Fri Jun 15 1990  4:30am   | Moo  6Pis16  |\n"
         "|              | ST Zone 0W, 166:40E 77:51S  |              |\n"
         "<1>29Leo02-----|   UT: 4:30, Sid.T:  9:09    |-----29Aqu02<7>\n"
         "| Mar  6Vir40  |       Porphyry houses       |              |\n"
         "|              |    Tropical, Geocentric     |              |\n"
         "|              |  Julian Day: 2448057.68750  |              |\n"
         "<2>24Lib19-----|-----------------------------|-----24Aqu19<6>\n"
         "| Ven  8Sco25  | Sun 23Sag43  |              |              |\n"
         "| Mer 14Sag19  | Plu  3Aqu53  |              |              |\n"
         "+-----------19Sag37<3>-----14Aqu54<4>-----19Aqu37<5>--------+\n",
         "Sun transiting 3rd house\n"
         "Moon transiting 7th house\n"
         "Mercury transiting 2nd house\n"
         "Venus transiting 2nd house\n"
         "Mars transiting 1st house\n"
         "Jupiter transiting 12th house (retrograde)\n"
         "Saturn transiting 7th house\n"
         "Uranus transiting 8th house (retrograde)\n"
         "Neptune transiting 7th house\n"
         "Pluto transiting 3rd house"},
    };
    const std::string heading =
        "TRANSITING PLANETS IN NATAL HOUSES: (House System: Porphyry (Placidus is undefined at this latitude))";
    for (const auto& c : cases) {
        const std::string listing = joined("", "", "", c.wheel);
        // The first pass has the system named by the wheel and by the natal table, the second by
        // the wheel alone. The same heading in both shows that the wheel is enough.
        for (const std::string& natal : {c.natal_columns, std::string()}) {
            const auto out = format_daily_planning_view(
                DailyPlanningListings{listing, std::string(sky_positions), natal}, request("2026-12-15"), generated);
            EXPECT_EQ(section(out, heading), c.houses) << c.place << "\n" << out;
        }
        // Where the wheel names no system the natal positions tell it; where
        // neither does the heading claims none.
        std::string nameless = c.wheel;
        // The name is overwritten with as many blanks as it has letters, 15, so the wheel keeps
        // its width and its columns. Only the name is lost, and the cusps and bodies still read as
        // before.
        nameless.replace(nameless.find("Porphyry houses"), 15, "               ");
        const auto told = format_daily_planning_view(
            DailyPlanningListings{joined("", "", "", nameless), std::string(sky_positions), c.natal_columns},
            request("2026-12-15"), generated);
        EXPECT_EQ(section(told, heading), c.houses) << c.place << "\n" << told;
        const auto untold = format_daily_planning_view(
            DailyPlanningListings{joined("", "", "", nameless), std::string(sky_positions), ""}, request("2026-12-15"),
            generated);
        // section() wants a newline straight after the heading, so this passes only if no house
        // system follows the colon. The houses are still listed: not knowing the system's name
        // does not stop them from being worked out.
        EXPECT_EQ(section(untold, "TRANSITING PLANETS IN NATAL HOUSES:"), c.houses) << c.place << "\n" << untold;
    }
}

TEST(DailyPlanningReport, natal_houses_of_a_real_bi_wheel) {
    const std::string houses = "TRANSITING PLANETS IN NATAL HOUSES: (House System: Placidus)";
    // The wheel names no body by its full name, so the report has to spell out the abbreviations,
    // and the order runs from the Sun to Pluto. The heading names Placidus, as does the natal
    // table that report() supplies.
    EXPECT_EQ(section(report(joined("", "", "", fixture("listings/biwheel.txt")), request("2026-12-15")), houses),
              "Sun transiting 2nd house\n"
              "Moon transiting 4th house\n"
              "Mercury transiting 2nd house\n"
              "Venus transiting 1st house\n"
              "Mars transiting 10th house\n"
              "Jupiter transiting 10th house (retrograde)\n"
              "Saturn transiting 5th house\n"
              "Uranus transiting 8th house (retrograde)\n"
              "Neptune transiting 5th house\n"
              "Pluto transiting 3rd house");

    // The capture has to exist before the report is made, or the message logged on the way would
    // be missed.
    LogCapture capture;
    // This wheel has two cusps where twelve are needed. The section keeps its heading, with the
    // system taken from the natal table, and an error line replaces the houses; the rest of the
    // report is still produced. The exact cause goes to the log and not to the reader.
    EXPECT_EQ(section(report(joined("", "", "", "<1> 0Ari00---<2> 0Tau00\n| Sun 28Sco07 |\n"), request("2026-12-15")),
                      houses),
              "ERROR: PLANETS IN HOUSES CAN'T BE DISPLAYED");
    EXPECT_TRUE(capture.contains("Failed to parse wheel chart: Parse error: Expected 12 house cusp longitudes"));

    // No bi-wheel after the heading: no section at all.
    EXPECT_EQ(report(joined("", "", "", ""), request("2026-12-15")).find("NATAL HOUSES"), std::string::npos);

    // A chart has twelve houses, but the helper follows the general rule for English ordinals. The
    // cases from 11 to 13 and from 21 to 23 keep apart the teens, which take "th", and the later
    // numbers, which go by their last digit.
    const std::pair<unsigned, std::string_view> ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},  {4, "4th"},
                                                              {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                              {22, "22nd"}, {23, "23rd"}};
    for (const auto& [house, text] : ordinals)
        EXPECT_EQ(house_ordinal(house), text);
}

TEST(DailyPlanningHelpers, dates_times_and_weekdays) {
    // A month outside 1 to 12, another separator or an empty string gives the input back
    // unchanged, so a date that cannot be rewritten is still shown as it came.
    const std::pair<std::string_view, std::string_view> readable[] = {
        {"2025-03-15", "March 15, 2025"}, {"2025-04-07", "April 7, 2025"}, {"2025-12-x", "December 0, 2025"},
        {"2025-13-01", "2025-13-01"},     {"2025/03/15", "2025/03/15"},    {"", ""},
    };
    for (const auto& [in, out] : readable)
        EXPECT_EQ(format_iso_date_to_readable(in), out) << in;

    // 5 March 2025 is 20152 days after 1 January 1970. The times in the table are added to this
    // midnight with no zone correction, so parse_datetime treats its input as if it were UTC.
    constexpr std::int64_t day_2025_03_05 = 20152 * 86400LL;
    // The hour 12 is the awkward one: 12:30am is 30 minutes into the day and 12:00pm is 12 hours
    // into it. The suffix may be in capitals, so 3:07PM gives 15 x 3600 + 7 x 60 seconds. Failure
    // is reported as 0. An hour of 13 with pm, a minute of 60, seconds, a missing suffix or year
    // and a blank inside the date are all refused.
    const std::tuple<std::string_view, std::string_view, std::int64_t> moments[] = {
        {"3/5/2025", "12:00am", day_2025_03_05},
        {"3/5/2025", "12:30am", day_2025_03_05 + 30 * 60},
        {"3/5/2025", "12:00pm", day_2025_03_05 + 12 * 3600},
        {"3/5/2025", "3:07PM", day_2025_03_05 + 15 * 3600 + 7 * 60},
        {"3/5/2025", "11:59pm", day_2025_03_05 + 23 * 3600 + 59 * 60},
        {"2/29/2024", "1:00am", 19782 * 86400LL + 3600},
        {"2/29/2025", "1:00am", 0}, // no such day: no fallback to another
        {"3/5/2025", "13:00pm", 0},
        {"3/5/2025", "3:60pm", 0},
        {"3/5/2025", "3:07", 0},
        {"3/5/2025", "3:07:00pm", 0},
        {"3/5", "3:07pm", 0},
        {"3/ 5/2025", "3:07pm", 0},
    };
    for (const auto& [date, time, seconds] : moments)
        EXPECT_EQ(parse_datetime(date, time), seconds) << date << " " << time;

    // Here failure is an empty string. 29 February gives a weekday in 2024 but not in 2025, so the
    // date is checked against the calendar and does not roll over into March. Year 0 and the ISO
    // form are refused as well.
    const std::pair<std::string_view, std::string_view> weekdays[] = {
        {"3/5/2025", "Wed"}, {"11/20/2025", "Thu"}, {"2/29/2024", "Thu"}, {"2/29/2025", ""},
        {"13/1/2025", ""},   {"1/1/0", ""},         {"2025-03-05", ""},   {"x/1/2025", ""},
    };
    for (const auto& [date, day] : weekdays)
        EXPECT_EQ(extract_day_of_week(date), day) << date;

    LogCapture capture;
    // The results of these two calls are ignored because the table checks above cover such
    // failures. What matters is that each one logs its reason together with the offending text, so
    // that a bad engine row can be traced.
    extract_day_of_week("2/30/2025");
    parse_datetime("3/5/2025", "3:07");
    EXPECT_TRUE(capture.contains("Invalid date combination: 2/30/2025 (month/day/year)"));
    EXPECT_TRUE(capture.contains("Invalid time format (missing am/pm): 3:07"));
}

TEST(DailyPlanningHelpers, transit_lines_and_planet_ranks) {
    // The transiting body moves behind its sign and the natal body in front of its own, and
    // square, round and angle brackets all become round. Blanks before the transiting body and
    // after the natal one stay as they were, which keeps the orb columns in line. The function
    // acts only on rows that already say "transiting", so "trans" has to be replaced first. A row
    // that lacks any expected part comes back whole and is never half rewritten.
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"Fri  9:41pm transiting   Venus [Sco] Sex natal [Cap] Uranus",
         "Fri  9:41pm transiting   (Sco) Venus Sex natal Uranus (Cap)"},
        {"transiting Jupiter [Can] Squ natal (Ari) Mars       - applying 0:30'",
         "transiting (Can) Jupiter Squ natal Mars (Ari)       - applying 0:30'"},
        // Stationary signs and two-word natal points.
        {"transiting Mercury <Sag> Sex natal (Aqu) Pluto", "transiting (Sag) Mercury Sex natal Pluto (Aqu)"},
        {"Tue  6:02pm transiting    Moon (Pis) Tri natal <Sco> Juno",
         "Tue  6:02pm transiting    (Pis) Moon Tri natal Juno (Sco)"},
        {"transiting  Saturn (Ari) Sex natal [Aqu] North Node - applying 0:44' - power: 16.55",
         "transiting  (Ari) Saturn Sex natal North Node (Aqu) - applying 0:44' - power: 16.55"},
        {"transiting   Venus (Sco) Squ natal (Sco) East Point", "transiting   (Sco) Venus Squ natal East Point (Sco)"},
        // Not rewritten yet.
        {"trans   Venus (Sco) Sex natal [Cap] Uranus", "trans   Venus (Sco) Sex natal [Cap] Uranus"},
        // Cut before the natal point, a sign without brackets, no "natal": left as they are.
        {"transiting   Venus (Sco) Sex natal [Cap]", "transiting   Venus (Sco) Sex natal [Cap]"},
        {"transiting   Venus Sco Sex natal [Cap] Uranus", "transiting   Venus Sco Sex natal [Cap] Uranus"},
        {"transiting   Venus (Sco) Sex [Cap] Uranus", "transiting   Venus (Sco) Sex [Cap] Uranus"},
    };
    for (const auto& [in, out] : lines)
        EXPECT_EQ(reorder_transit_line(in), out);

    // The wheel's three-letter forms and the full names share a rank, so either can be sorted. The
    // match is case-sensitive, and a name outside the ten planets gets 99, which places it after
    // Pluto at 9.
    const std::pair<std::string_view, int> ranks[] = {{"Sun", 0},     {"Moo", 1}, {"Moon", 1},   {"Mercury", 2},
                                                      {"Plu", 9},     {"Pluto", 9}, {"moon", 99}, {"Chiron", 99}};
    for (const auto& [name, rank] : ranks)
        EXPECT_EQ(planet_order(name), rank) << name;
}

} // namespace
