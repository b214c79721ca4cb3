/*
 * Checks the code that turns the astrology engine's plain-text listings into records: timed
 * aspects, transits to the natal chart, positions, speeds, lunar phases and void-of-course
 * periods. Input is a stored listing, a few lines written out here, or both joined into one
 * string, so a test can add edge cases to real output. The results are compared field by field or
 * as whole records, in listing order. A line that does not qualify gives no entry, so the expected
 * sizes matter as much as the values. The trend test feeds one text to two parsers and combines
 * their results; the void-of-course tests pass a list of listings.
 */
#include "nimbrel_core/features/weekly_planner/parser.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "log_capture.hpp"

namespace {

using namespace nimbrel_core::features::weekly_planner;
using namespace parser::parsers;
using formatter::data_structures::LunarPhase;

// Returns the whole fixture as one string. The check on the stream is an EXPECT because an ASSERT
// cannot be used in a function that returns a value. A missing file therefore records a failure
// with its name, and the caller goes on with an empty string.
std::string listing(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/listings/weekly/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WeeklyPlannerParsers, MundaneAspectsKeepRetrogradeAndStationarySigns) {
    // The engine's day of 2025-03-24: Mercury and Venus retrograde.
    const auto aspects = parse_mundane_daily_aspects(listing("mundane_d_mar2025.txt"));
    // The size is asserted before the first element is read, so an empty result ends the test here
    // instead of indexing past the end.
    ASSERT_EQ(aspects.size(), 1u);
    EXPECT_EQ(aspects[0], (parser::data_structures::MundaneAspect{"2025-03-24", "7:48pm", "Sun", "Ari", "Con", "Ari",
                                                                  "Mercury"}));

    // Two of these six lines survive. The first ends in a carriage return and still reads; the
    // second mixes angle and square brackets around its signs. The others fall out for the Moon in
    // first place, the Moon in second place, Chiron, and the blanks after the last name.
    const std::string lines = "Mon  1/ 8/2024  3:24pm     Sun (Cap) Squ (Ari) Mars\r\n"
                              "Mon  1/ 8/2024  4:00pm Mercury <Cap> Sex [Pis] Saturn\n"
                              "Mon  1/ 8/2024  5:00pm    Moon (Cap) Squ (Ari) Mars\n"
                              "Mon  1/ 8/2024  6:00pm     Sun (Cap) Squ (Ari) Moon\n"
                              "Mon  1/ 8/2024  7:00pm     Sun (Cap) Squ (Ari) Chiron\n"
                              "Mon  1/ 8/2024  8:00pm     Sun (Cap) Squ (Ari) Mars  \n";
    const auto parsed = parse_mundane_daily_aspects(lines);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], (parser::data_structures::MundaneAspect{"2024-01-08", "3:24pm", "Sun", "Cap", "Squ", "Ari",
                                                                 "Mars"}));
    EXPECT_EQ(parsed[1], (parser::data_structures::MundaneAspect{"2024-01-08", "4:00pm", "Mercury", "Cap", "Sex",
                                                                 "Pis", "Saturn"}));
    EXPECT_TRUE(parse_mundane_daily_aspects("").empty());
}

TEST(WeeklyPlannerParsers, TransitsToTheNatalChart) {
    // The fixture gives two entries and the three added lines give two more. An angle counts as a
    // natal point, as Asce or as Midheaven, but not as the transiting body, so the 9:10pm line is
    // dropped. That is why td[2] is the 9:00pm line and td[3] the 9:20pm one.
    const auto td = parse_personal_transits_td(listing("td_dec2026.txt") +
                                               "12/14/2026  9:00pm trans    Mars <Sco> Tri natal (Can) Asce\n"
                                               "12/14/2026  9:10pm trans    Asce (Sco) Tri natal (Can) Mars\n"
                                               "12/14/2026  9:20pm trans   Venus (Sco) Tri natal [Can] Midheaven\n");
    ASSERT_EQ(td.size(), 4u);
    EXPECT_EQ(td[0], (parser::data_structures::PersonalTransit{"2026-12-14", "5:53am", "Venus", "Sco", "Sex", "Cap",
                                                               "Uranus"}));
    EXPECT_EQ(td[1].natal_planet, "Mars");
    EXPECT_EQ(td[2].transiting_sign, "Sco");
    EXPECT_EQ(td[2].natal_planet, "Asce");
    EXPECT_EQ(td[3].natal_planet, "Midheaven");

    // The added line carries rank 30 although it becomes the ninth entry, which lets the last
    // check show that the rank is the printed number and not the position in the result. It also
    // brings in the Ascendant as a natal point.
    const auto slow = parse_long_term_transits(listing("long_term_T_mar2024.txt") +
                                               "  30: trans  Saturn <Pis> Sex natal [Cap] Ascendant  - neg 2:06' - power: 7.5\n");
    // Mars, the Sun and the node are left out; the Midheaven is a natal point.
    std::vector<std::string> names;
    // Each entry is reduced to body, aspect and natal point, so one comparison covers the
    // selection and the order together, and a failure prints readable names.
    for (const auto& t : slow)
        names.push_back(t.transiting_planet + " " + t.aspect + " " + t.natal_planet);
    EXPECT_EQ(names, (std::vector<std::string>{"Neptune Squ Sun", "Uranus Con Midheaven", "Uranus Con Venus",
                                               "Uranus Sex Moon", "Saturn Con Moon", "Jupiter Sex Moon",
                                               "Jupiter Opp Pluto", "Jupiter Tri Neptune", "Saturn Sex Ascendant"}));
    EXPECT_EQ(slow[0].orb, "3:02");
    // Orbs are degrees and minutes, not decimals: 3:02 is 3 + 2/60, about 3.033, while the text
    // form is kept unchanged in orb.
    EXPECT_DOUBLE_EQ(slow[0].orb_degrees, 3 + 2 / 60.0);
    EXPECT_DOUBLE_EQ(slow[0].power, 167.52);
    EXPECT_EQ(slow[0].rank, 1u);
    EXPECT_EQ(slow[6].natal_sign, "Sco");
    EXPECT_EQ(slow.back().transiting_sign, "Pis");
    EXPECT_EQ(slow.back().rank, 30u);
}

TEST(WeeklyPlannerParsers, TransitsToTheDescendantAndTheNadirAreReadFromTheOppositeAngle) {
    // The opposite angle lies 180 degrees away, so the sign flips to the one across the zodiac and
    // the aspect to its supplement. A conjunction (0) with the Descendant in Leo becomes an
    // opposition (180) to the Ascendant in Aquarius, and a sextile (60) to the Nadir in Capricorn
    // a trine (120) to the Midheaven in Cancer. The Qui line gives no entry.
    const auto td = parse_personal_transits_td("12/14/2026  9:30pm trans    Moon (Aqu) Con natal (Leo) Descendant\n"
                                               "12/14/2026  9:40pm trans    Mars (Sco) Sex natal (Cap) Nadir\n"
                                               "12/14/2026  9:50pm trans   Venus (Sco) Qui natal (Cap) Nadir\n");
    ASSERT_EQ(td.size(), 2u);
    EXPECT_EQ(td[0], (parser::data_structures::PersonalTransit{"2026-12-14", "9:30pm", "Moon", "Aqu", "Opp", "Aqu",
                                                               "Ascendant"}));
    EXPECT_EQ(td[1], (parser::data_structures::PersonalTransit{"2026-12-14", "9:40pm", "Mars", "Sco", "Tri", "Can",
                                                               "Midheaven"}));
    // The same turn in the other direction: a trine (120) to the Nadir in Cancer reads as a
    // sextile (60) to the Midheaven in Capricorn. Orb and power stay as printed, since moving the
    // point by exactly 180 degrees does not change how far the aspect is from exact.
    const auto slow = parse_long_term_transits(
        "  31: trans  Saturn (Pis) Tri natal (Can) Nadir      - pos 1:00' - power: 6.00\n");
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0].aspect, "Sex");
    EXPECT_EQ(slow[0].natal_sign, "Cap");
    EXPECT_EQ(slow[0].natal_planet, "Midheaven");
    EXPECT_DOUBLE_EQ(slow[0].orb_degrees, 1.0);
    EXPECT_DOUBLE_EQ(slow[0].power, 6.0);
}

TEST(WeeklyPlannerParsers, PositionsAndAspectList) {
    const auto positions = parse_planetary_positions(listing("positions_mar2025.txt"));
    ASSERT_EQ(positions.size(), 10u); // the ten planets; Chiron, Ceres, Pallas and cusps left out
    // Positions keep the four-letter body names of their listing, "Merc" and "Plut", while the
    // aspect list below gives full names. The degree is stored twice, as the decimal 5 + 7/60 and
    // as the whole numbers 5 and 7.
    EXPECT_EQ(positions[2], (parser::data_structures::PlanetaryPosition{"Merc", "Ari", 4u, 5 + 7 / 60.0, 5, 7}));
    EXPECT_EQ(positions[9].planet, "Plut");
    EXPECT_EQ(positions[9].house, 2u);
    // A line without the house bracket is still a position; its house is then empty rather than
    // zero.
    EXPECT_EQ(parse_planetary_positions("Mars:  7Can30   + 2:52'\n")[0].house, std::nullopt);
    // 7Can30 is 7 + 30/60, so 7.5 degrees into the sign.
    EXPECT_DOUBLE_EQ(parse_planetary_positions("Mars:  7Can30   + 2:52'\n")[0].degree_in_sign, 7.5);
    // Only a line's start names its body: a cusp column is no position.
    EXPECT_TRUE(parse_planetary_positions("Sun Nov  1, 2026 12:00am (ST Zone 0W)  House cusp  1:  4Sco54 \n").empty());

    // The added line has both signs in angle brackets and a negative orb, and its entry must come
    // last with the minus sign kept in the orb text.
    const auto list = parse_aspect_list(listing("aspect_list_mar2025.txt") +
                                        " 11: Mercury <Ari> Sex <Aqu> Pluto      - orb: -0:05' - power:  6.00\n");
    std::vector<std::string> kept;
    for (const auto& e : list)
        kept.push_back(e.planet1 + " " + e.aspect + " " + e.planet2 + " " + e.orb);
    EXPECT_EQ(kept, (std::vector<std::string>{"Sun Con Mercury +0:36", "Sun Con Venus +2:21", "Sun Sex Pluto +0:40",
                                              "Sun Con Neptune +4:19", "Moon Sex Neptune +1:39",
                                              "Mercury Sex Pluto -0:05"}));
    EXPECT_EQ(list[0].rank, 1u);
    EXPECT_DOUBLE_EQ(list[0].power, 18.48);
    // An orb of +0:36 is 36/60, so 0.6 degrees.
    EXPECT_DOUBLE_EQ(list[0].orb_degrees, 0.6);
    // The bracketed signs are needed for a line to be read, as the table of cases further down
    // shows, but they are not copied into the entry.
    EXPECT_EQ(list[0].sign1, "");
}

TEST(WeeklyPlannerParsers, AspectTrendFollowsTheMotionNotTheOrbSign) {
    // Our engine at noon of 2025-12-29: every conjunction prints "+", yet the
    // Sun is closing on Mars and Venus on the Sun (both perfect in January),
    // and Mercury's square to Saturn perfects on the 30th.
    const auto text = listing("aspect_list_v_dec2025.txt");
    // The fixture holds both the position lines with their speeds and the aspect list, so the same
    // text goes to both parsers. A trend needs the two results together: the aspect says which
    // bodies and which angle, the motions say where each body stands and how fast it moves.
    const auto motions = parse_body_motions(text);
    ASSERT_GE(motions.size(), 10u);
    EXPECT_EQ(motions[2].planet, "Merc");
    EXPECT_DOUBLE_EQ(motions[2].speed, 1.510);
    EXPECT_DOUBLE_EQ(motions[5].speed, -0.128); // Jupiter retrograde
    std::map<std::string, std::string> trends;
    // The orb is part of the key, so an expected row matches only if pair, aspect and printed orb
    // all agree. Aspects name a body "Mercury" while its motion says "Merc"; aspect_trend has to
    // bring the two together.
    for (const auto& e : parse_aspect_list(text))
        trends[e.planet1 + " " + e.aspect + " " + e.planet2 + " " + e.orb] = aspect_trend(e, motions);
    // Both orb signs occur with both answers: +1:57 applies but +5:10 separates, and -2:37 applies
    // but -1:27 separates. Code that read the trend from the sign would fail here.
    const std::pair<std::string, std::string> expected[] = {
        {"Sun Con Venus +1:57", "Applying"},       {"Sun Con Mars +2:45", "Applying"},
        {"Mercury Squ Saturn +1:10", "Applying"},  {"Moon Squ Pluto -2:37", "Applying"},
        {"Uranus Sex Neptune -1:27", "Separating"}, {"Moon Tri Mercury +5:10", "Separating"},
    };
    for (const auto& [aspect, trend] : expected) {
        // Checked first because operator[] would insert an empty trend for a missing key, and the
        // failure would then look like a wrong trend instead of an absent aspect.
        ASSERT_TRUE(trends.contains(aspect)) << aspect;
        EXPECT_EQ(trends[aspect], trend) << aspect;
    }
    // Two separate reasons for "Unknown": a body with no motion, then two known bodies with an
    // aspect name that has no angle. The second planet is set back to Mars in between so that only
    // the aspect is at fault.
    parser::data_structures::AspectListEntry unknown;
    unknown.planet1 = "Sun";
    unknown.planet2 = "Lilith";
    unknown.aspect = "Con";
    EXPECT_EQ(aspect_trend(unknown, motions), "Unknown"); // Lilith is not in the excerpt
    unknown.planet2 = "Mars";
    unknown.aspect = "Xyz";
    EXPECT_EQ(aspect_trend(unknown, motions), "Unknown");
}

// Each listing line is read whole or not at all: the engine's own lines give
// their fields, and the same lines cut short, with a number that does not
// read or a sign without its brackets are left out.
TEST(WeeklyPlannerParsers, ALineReadsOnlyWhenEveryFieldIsThere) {
    // This reader and the four after it flatten the first entry into one string and return an
    // empty string when there is none. That gives five parsers with different record types the
    // same signature, so one table can drive them all. The orb direction shows as a number, -1 for
    // "neg" and 1 for "pos".
    auto ranked = [](std::string_view l) {
        const auto t = parse_long_term_transits(l);
        return t.empty() ? std::string()
                         : fmt::format("{} {} {} {} {} {} {} {} {}", t[0].rank, t[0].transiting_planet,
                                       t[0].transiting_sign, t[0].aspect, t[0].natal_sign, t[0].natal_planet,
                                       t[0].orb, t[0].orb_sign, t[0].power);
    };
    // Numbers pass through a double before they are printed, so a power of 9.40 in the line is
    // expected as 9.4.
    auto listed = [](std::string_view l) {
        const auto a = parse_aspect_list(l);
        return a.empty() ? std::string()
                         : fmt::format("{} {} {} {} {} {}", a[0].rank, a[0].planet1, a[0].aspect, a[0].planet2,
                                       a[0].orb, a[0].power);
    };
    auto timed = [](std::string_view l) {
        const auto t = parse_personal_transits_td(l);
        return t.empty() ? std::string()
                         : fmt::format("{} {} {} {} {} {} {}", t[0].date, t[0].time, t[0].transiting_planet,
                                       t[0].transiting_sign, t[0].aspect, t[0].natal_sign, t[0].natal_planet);
    };
    auto mundane = [](std::string_view l) {
        const auto m = parse_mundane_daily_aspects(l);
        return m.empty() ? std::string()
                         : fmt::format("{} {} {} {} {} {} {}", m[0].date, m[0].time, m[0].planet1, m[0].sign1,
                                       m[0].aspect, m[0].sign2, m[0].planet2);
    };
    // Position and speed of the same line come from two parsers, and the string is empty as soon
    // as either finds nothing. A rejected row therefore does not tell which of them refused it. A
    // missing house would print as 0.
    auto place = [](std::string_view l) {
        const auto p = parse_planetary_positions(l);
        const auto v = parse_body_motions(l);
        return p.empty() || v.empty() ? std::string()
                                      : fmt::format("{} {} {}:{} house {} speed {}", p[0].planet, p[0].sign,
                                                    p[0].degree, p[0].minute, p[0].house.value_or(0), v[0].speed);
    };
    // Good lines, one per reader, from which the cut-short cases are made. The substr lengths
    // depend on how these texts end: T loses the 6 characters of "167.52", D the 7 of " Uranus"
    // and M the 5 of " Mars". Changing an ending means changing the matching length.
    const std::string_view T = "  1: trans Neptune (Pis) Squ natal (Gem) Sun        - neg 3:02' - power: 167.52";
    const std::string_view A = "  3:    Moon (Pis) Tri (Can) Jupiter    - orb: -0:50' - power:  9.40";
    const std::string_view D = "12/14/2026  5:53am trans   Venus (Sco) Sex natal [Cap] Uranus";
    const std::string_view M = "Tue 12/15/2026 11:26am     Sun (Sag) Sex [Aqu] Mars";
    const std::string_view P = "Moon: 16Pis45   + 3:13' (-) [ 7th house] [-] +13.39  -  House cusp  2: 18Vir45";
    // Each row ties a reader to one line and the fields expected from it. The rejected rows mostly
    // damage a single spot, such as a letter inside a number, "new" in place of "neg", a lost
    // bracket or a missing rank, so a failing row points at the field concerned.
    struct Case {
        std::function<std::string(std::string_view)> read;
        std::string line;
        std::string fields; // empty: the line is left out
    } cases[] = {
        {ranked, std::string(T), "1 Neptune Pis Squ Gem Sun 3:02 -1 167.52"},
        {ranked, "  2: trans  Uranus (Tau) Con natal (Tau) Midheaven  - pos 0:29' - power: 139.63",
         "2 Uranus Tau Con Tau Midheaven 0:29 1 139.63"},
        {ranked, std::string(T.substr(0, T.size() - 6)), ""},         // "- power:" without its number
        {ranked, std::string(T.substr(0, T.find(" - power"))), ""},   // cut after the orb
        {ranked, "  1: trans Neptune (Pis) Squ natal (Gem) Sun        - neg 3:x2' - power: 167.52", ""},
        {ranked, "  1: trans Neptune (Pis) Squ natal (Gem) Sun        - new 3:02' - power: 167.52", ""},
        {ranked, "  1: trans Neptune Pis) Squ natal (Gem) Sun        - neg 3:02' - power: 167.52", ""},
        {ranked, "   : trans Neptune (Pis) Squ natal (Gem) Sun        - neg 3:02' - power: 167.52", ""},
        {listed, std::string(A), "3 Moon Tri Jupiter -0:50 9.4"},
        {listed, "  1:     Sun (Ari) Con (Ari) Mercury  - orb: +0:36'07\" - power: 18.48", "1 Sun Con Mercury +0:36 18.48"},
        {listed, std::string(A.substr(0, A.size() - 5)), ""},
        {listed, "  3:    Moon (Pis) Tri (Can) Jupiter    - orb: -x:50' - power:  9.40", ""},
        {listed, "  3:    Moon (Pis) Tri  Jupiter    - orb: -0:50' - power:  9.40", ""},
        {timed, std::string(D), "2026-12-14 5:53am Venus Sco Sex Cap Uranus"},
        {timed, " 1/ 6/2025 12:15am trans   Venus <Pis> Con natal (Pis) Sun", "2025-01-06 12:15am Venus Pis Con Pis Sun"},
        {timed, std::string(D.substr(0, D.size() - 7)), ""}, // cut after the natal sign
        {timed, "12/14/2026  5:5xam trans   Venus (Sco) Sex natal [Cap] Uranus", ""},
        {timed, "12/14/2026  5:53am trans   Venus (Sco) Sex natal Cap Uranus", ""},
        {mundane, std::string(M), "2026-12-15 11:26am Sun Sag Sex Aqu Mars"},
        {mundane, "Mon  1/ 8/2024  3:24pm     Sun (Cap) Squ (Ari) Mars", "2024-01-08 3:24pm Sun Cap Squ Ari Mars"},
        {mundane, std::string(M.substr(0, M.size() - 5)), ""},
        {mundane, "Tue 12/15/x026 11:26am     Sun (Sag) Sex [Aqu] Mars", ""},
        {mundane, "12/15/2026 11:26am     Sun (Sag) Sex [Aqu] Mars", ""}, // no weekday before the date
        {place, std::string(P), "Moon Pis 16:45 house 7 speed 13.39"},
        {place, "Moon: 16Pis45   + 3:13' (-) [ 7th house] [-] +13.x9", ""},
        {place, "Moon: 16Pis", ""},
        {place, "Sun : 24Gem13'07 + 0:00' (-) [10th house] [-] +0.955", ""}, // to the second: not this listing's
        {place, "Moon: 16Px45   + 3:13' (-) [ 7th house] [-] +13.39", ""},
    };
    // EXPECT lets the loop go through the remaining rows after a mismatch, and the printed line
    // identifies the one that failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.line), c.fields) << c.line;
}

TEST(WeeklyPlannerParsers, ALongLineOfRankedTransitsWithoutOrbsReadsAtOnce) {
    // Thousands of ranked transits on one line, none with its orb and power:
    // the line is left out without holding the listing up, and the next is read.
    std::string line;
    // Each piece looks like the start of a valid transit, so a parser that tried every start and
    // scanned on to the end of the line would pass over roughly 10000 * 10000 / 2, or 50 million,
    // pieces. The one-second limit below is there to catch such quadratic work.
    for (int n = 0; n < 10000; ++n)
        line += fmt::format(" {}: trans Neptune (Pis) Squ natal (Gem) Sun ", n + 1);
    const auto start = std::chrono::steady_clock::now();
    const auto slow = parse_long_term_transits(
        line + "\n  2: trans  Uranus (Tau) Con natal (Tau) Midheaven  - pos 0:29' - power: 139.63\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0].rank, 2u);
    // Rank 2 also occurs inside the long line, but there the natal point is the Sun. The Midheaven
    // is what proves that the entry came from the second line.
    EXPECT_EQ(slow[0].natal_planet, "Midheaven");
}

TEST(WeeklyPlannerParsers, Helpers) {
    using parser::helpers::parse_orb_to_degrees;
    // The result is a size without direction: the sign is dropped, so -0:45 gives 0.75. Text
    // without a colon gives 0, and minutes that do not read leave the degrees alone, so 1:xx gives
    // 1.
    EXPECT_DOUBLE_EQ(parse_orb_to_degrees("+2:30"), 2.5);
    EXPECT_DOUBLE_EQ(parse_orb_to_degrees("-0:45"), 0.75);
    EXPECT_DOUBLE_EQ(parse_orb_to_degrees("3"), 0);
    EXPECT_DOUBLE_EQ(parse_orb_to_degrees("1:xx"), 1);
    // The arguments come in the listing's order, month, day, year, and leave as an ISO date with
    // month and day padded to two digits. A leading plus on a number is dropped.
    EXPECT_EQ(parser::helpers::format_date("1", "8", "2024"), "2024-01-08");
    EXPECT_EQ(parser::helpers::format_date("+12", "31", "2025"), "2025-12-31");
    using parser::body_filter::is_included_body;
    // Names must match exactly, so " Sun" with its leading blank is refused and callers have to
    // trim first. Passing true admits MC but does not open the filter to other points such as the
    // North Node.
    EXPECT_TRUE(is_included_body("Plut", false));
    EXPECT_FALSE(is_included_body("Asce", false));
    EXPECT_TRUE(is_included_body("MC", true));
    EXPECT_FALSE(is_included_body(" Sun", true));
    EXPECT_FALSE(is_included_body("North Node", true));
}

TEST(WeeklyPlannerParsers, LunarPhasesTellTheQuartersApartAndFilterTheWeek) {
    // Our engine's listing of December 2025 (zone 0): a last quarter on the
    // 11th, a first quarter on the 27th.
    const auto december = parse_lunar_phases(listing("lunar_dec2025.txt"), "2025-12-01", "2025-12-31");
    // Both quarters are squares of Sun and Moon, so the signs decide between them. With the Sun in
    // Sagittarius, a Moon three signs ahead in Pisces is a first quarter and one three signs
    // behind in Virgo a last quarter. The Sagittarius pair at the end of this test fits neither.
    EXPECT_EQ(december, (std::vector<LunarPhase>{{"2025-12-04", "11:14pm", "Full Moon"},
                                                 {"2025-12-11", "8:51pm", "Last Quarter"},
                                                 {"2025-12-20", "1:43am", "New Moon"},
                                                 {"2025-12-27", "7:09pm", "First Quarter"}}));

    // The week across the year end needs January's listing as well.
    const std::string both = listing("lunar_dec2025.txt") + listing("lunar_jan2026.txt");
    // December's listing has nothing on or after the 29th, so the week is empty without January's
    // text. Listings are joined as plain strings, and the range is applied to the whole.
    EXPECT_TRUE(parse_lunar_phases(listing("lunar_dec2025.txt"), "2025-12-29", "2026-01-04").empty());
    EXPECT_EQ(parse_lunar_phases(both, "2025-12-29", "2026-01-04"),
              (std::vector<LunarPhase>{{"2026-01-03", "10:02am", "Full Moon"}}));

    // The capture has to exist before the calls whose messages it collects, and it is set to debug
    // for the parsers' own log name.
    LogCapture log("nimbrel_core::features::weekly_planner::parser::parsers=debug");
    // Both ends are kept; the day before the start is not.
    EXPECT_EQ(parse_lunar_phases(both, "2025-12-05", "2025-12-11").size(), 1u);
    EXPECT_TRUE(log.contains("Skipping lunar phase outside date range: 2025-12-04"));
    // The counterpart of the range above: starting on the 4th keeps the full moon, and ending on
    // the 10th drops the last quarter of the 11th. In the next check only the start is unreadable,
    // yet the valid end date does not filter either.
    EXPECT_EQ(parse_lunar_phases(both, "2025-12-04", "2025-12-10").size(), 1u);
    // An unreadable week keeps everything.
    EXPECT_EQ(parse_lunar_phases(both, "someday", "2025-12-10").size(), 8u);
    // A quarter whose signs do not tell is left out, not guessed.
    EXPECT_TRUE(parse_lunar_phases("Thu 12/11/2025  8:51pm     Sun (Sag) Squ (Sag) Moon (Half Moon)", "", "").empty());
}

TEST(WeeklyPlannerParsers, VoidOfCourseOverTheDaysListings) {
    // A day that failed is simply absent from the list.
    const auto periods = parser::parse_and_detect_voc_periods(
        {listing("mundane_d_mar2025.txt"), "Tue  3/25/2025  1:00am    Moon (Aqu) Sex [Ari] Mercury\n"});
    // An empty list would make the element access below undefined, so the test stops here in that
    // case.
    ASSERT_FALSE(periods.empty());
    EXPECT_EQ(periods[0].start.time, "3:00pm");
    EXPECT_EQ(periods[0].end.time, "3:24pm");
}

// The reference engine's February 2025 listing around the stations of
// Jupiter ("<Gem> S/D") and Mars ("<Can> S/D"): a station line is neither an
// aspect nor a Moon event, and the lines around it still read.
TEST(WeeklyPlannerParsers, AListingWithStationaryMarks) {
    const auto text = listing("moon_month_stations_feb2025.txt");
    using parser::data_structures::MundaneAspect;
    EXPECT_EQ(parse_mundane_daily_aspects(text),
              (std::vector<MundaneAspect>{{"2025-02-03", "4:51pm", "Mercury", "Aqu", "Tri", "Gem", "Jupiter"},
                                          {"2025-02-23", "11:57am", "Mercury", "Pis", "Tri", "Can", "Mars"}}));
    EXPECT_EQ(parse_lunar_phases(text, "2025-02-01", "2025-02-28"),
              (std::vector<LunarPhase>{{"2025-02-05", "3:02am", "First Quarter"}}));

    namespace voc = nimbrel_core::astrolog::voc_parser;
    // The list holds a single listing that covers several days, so one entry need not be one day.
    const auto periods = parser::parse_and_detect_voc_periods({text});
    // The excerpt's first part runs to the Moon's entry into Gemini, which
    // ends the void Moon of 2/5 ("v/c 3:14").
    ASSERT_EQ(periods.size(), 2u);
    // The end is the Moon's sign change as listed, not the start plus the printed length: 5:19am
    // plus 17:13 would be 10:32pm, one minute before the expected 10:33pm. Dates keep the
    // listing's form here, unlike the ISO dates of the other parsers.
    EXPECT_EQ(periods[0], (voc::VocPeriod{{"2/3/2025", "5:19am", voc::VoidOfCourse{"17:13"}},
                                          {"2/3/2025", "10:33pm", voc::SignChange{"Aries", "Taurus"}}}));
    EXPECT_EQ(periods[1].start.date, "2/5/2025");
    EXPECT_EQ(periods[1].start.time, "10:29pm");
    // This period crosses midnight: 10:29pm plus 3:14 is 1:43am, so the end must carry the next
    // day's date.
    EXPECT_EQ(periods[1].end.date, "2/6/2025");
    EXPECT_EQ(periods[1].end.time, "1:43am");

    // The same station marks on aspect lines, as the engine writes a body
    // that turns during the day.
    EXPECT_EQ(parse_mundane_daily_aspects("Tue  2/ 4/2025  4:40am Jupiter <Gem> Tri (Aqu) Mercury\n"),
              (std::vector<MundaneAspect>{{"2025-02-04", "4:40am", "Jupiter", "Gem", "Tri", "Aqu", "Mercury"}}));
}

} // namespace
