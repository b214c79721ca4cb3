/*
 * Checks the functions that turn the engine's text listings into readable lines: abbreviations,
 * chart header, positions, cusps, aspects, transits and calendar rows. Most cases are pairs of an
 * input line and its exact output, so spacing and punctuation are part of what is tested; a few
 * tests read whole listings from fixture files. The functions are called on their own with plain
 * text and need no order between them. Several cases feed lines that do not fit the expected form,
 * which are passed through unchanged, left out or answered with no value, depending on the
 * function.
 */
#include "nimbrel_core/astrolog/formatter.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

using namespace nimbrel_core::astrolog::formatter;

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// Takes a plain function pointer, so it fits the functions that map one string view to one string.
// The input is printed on failure to show which pair broke.
void expect_all(std::string (*f)(std::string_view), const Cases& cases) {
    for (const auto& [in, out] : cases)
        EXPECT_EQ(f(in), out) << in;
}

// Shortened forms of different lengths lead to the same full name, and a name that is already
// complete stays as it is, so a second pass does no harm. A numbered cusp is completed on either
// side of its number: "Cus 5" becomes "Cusp 5" and "2nd Cus" becomes "2nd Cusp".
TEST(Vocabulary, single_token_expansions) {
    expect_all(expand_planet_abbreviation, {
                                               {"Nadir", "Nadir"},          {"Nadi", "Nadir"},
                                               {"Ascenda", "Ascendant"},    {"East", "Ascendant"},
                                               {"MC", "Midheaven"},         {"Cus 5", "Cusp 5"},
                                               {"2nd Cus", "2nd Cusp"},     {"Sun", "Sun"},
                                               {"", ""},                    {"Descend", "Descendant"},
                                               {"North N", "North Node"},   {"Fort", "Part of Fortune"},
                                               {"Merc", "Mercury"},         {"Mercury", "Mercury"},
                                           });
    // Matching respects case, so "ari" stays as it is, and so does an unknown word such as "Xyz".
    expect_all(expand_sign_abbreviation, {{"Leo", "Leo"}, {"Sagi", "Sagittarius"}, {"Sag", "Sagittarius"},
                                          {"Sagittarius", "Sagittarius"}, {"ari", "ari"}, {"Xyz", "Xyz"}});
    expect_all(expand_aspect_abbreviation, {{"BiQ", "Biquintile"}, {"biq", "biq"}, {"SSx", "Semi-Sextile"}});
}

TEST(Vocabulary, text_wide_expansions) {
    // In running text a name is expanded only where a colon follows, directly or after one space.
    // Two spaces before the colon, or no colon at all, leave "Merc" alone.
    expect_all(expand_planet_names, {
                                        {"Asce : 1Ari00 Midh: 2Cap10", "Ascendant : 1Ari00 Midheaven: 2Cap10"},
                                        {"Merc  : 15Ari23", "Merc  : 15Ari23"},
                                        {"Merc : 15Ari23", "Mercury : 15Ari23"},
                                        {"MC:", "Midheaven:"},
                                        {"Merc is fast", "Merc is fast"},
                                    });
    // A sign is expanded only between degree and minute digits, and spaces are put around it:
    // "15Arie03" becomes "15 Aries 03". A sign standing alone is ordinary text and stays.
    expect_all(expand_sign_names, {
                                      {"10Leo05 and 3Pisc59", "10 Leo 05 and 3 Pisces 59"},
                                      {"Sun : 22Sag45", "Sun : 22 Sagittarius 45"},
                                      {"15Arie03", "15 Aries 03"},
                                      {"Sag alone", "Sag alone"},
                                  });
}

TEST(ChartHeader, first_header_line_gives_the_date) {
    const std::string natal = fixture("listings/natal_positions.txt");
    // The extra line in front shows that the header need not be the first line of the text.
    EXPECT_EQ(extract_and_format_datetime("no header\n" + natal), "Fri, Jun 15, 1990 at 2:30 PM GMT+0");
    // The engine's zone is hours west (W) or east (E) of UTC; the label is
    // the offset east, its minutes kept.
    EXPECT_EQ(extract_and_format_datetime("Astrolog 7.80 chart for Mon Dec 14, 2026  9:05pm (ST Zone 5W)"),
              "Mon, Dec 14, 2026 at 9:05 PM GMT-5");
    // Seconds are read but dropped, so 9:05:33am becomes 9:05 AM.
    EXPECT_EQ(extract_and_format_datetime("Astrolog 7.80: Mon Dec 14, 2026 9:05:33am (DT Zone 5:30E)"),
              "Mon, Dec 14, 2026 at 9:05 AM GMT+5:30");
    // The word "Astrolog" and the word "chart" are not enough without a date, and the result is
    // then no value rather than an empty string.
    EXPECT_EQ(extract_and_format_datetime("Astrolog chart\nnothing"), std::nullopt);
    // Labels start with a space so that they can be appended to the time. The sign survives an
    // hour of zero ("0:30W" gives "GMT-0:30"), while a zero offset is written "+0" even when
    // marked west. Text that is not an offset, such as "Western", is kept as it is.
    const std::pair<std::string_view, std::string_view> zones[] = {
        {"UTC", " UTC"},           {" 5W ", " GMT-5"},       {"8E", " GMT+8"},
        {"3:30W", " GMT-3:30"},    {"5:45E", " GMT+5:45"},   {"0W", " GMT+0"},
        {"0:30W", " GMT-0:30"},    {"12:45E", " GMT+12:45"}, {"Western", " Western"},
    };
    for (const auto& [zone, label] : zones)
        EXPECT_EQ(format_timezone(zone), label) << zone;
}

TEST(Positions, planet_lines_of_a_natal_listing) {
    const std::string natal = fixture("listings/natal_positions.txt");
    std::vector<std::string> formatted;
    // Splits the listing by hand and hands each line to the classifier first, because the
    // formatter expects a position line.
    for (std::size_t start = 0; start < natal.size();) {
        auto end = natal.find('\n', start);
        // When there is no further newline, end is npos and the length becomes large enough for
        // substr to take the rest of the text.
        std::string line = natal.substr(start, end - start);
        if (is_planet_line(line))
            formatted.push_back(format_planet_position(line));
        // The last line without a newline ends the loop by moving start to the size; adding 1 to
        // npos would wrap to 0 and begin again.
        start = end == std::string::npos ? natal.size() : end + 1;
    }
    // Fatal on failure, because the checks below index into the list up to element 12.
    ASSERT_EQ(formatted.size(), 13u);
    EXPECT_EQ(formatted[0], "Sun: 24° 13' Gemini");
    EXPECT_EQ(formatted[2], "Mercury: 5° 52' Gemini");
    EXPECT_EQ(formatted[6], "Saturn: 24° 01' Capricorn (Retrograde)");
    EXPECT_EQ(formatted[10], "North Node: 9° 41' Aquarius (Retrograde)");
    EXPECT_EQ(formatted[12], "Midheaven: 19° 33' Taurus");
    // The engine writes degrees, sign and minutes as "14Sco05"; the output puts both numbers first
    // and the sign after them. The columns behind the position are dropped except for the
    // retrograde mark.
    EXPECT_EQ(format_planet_position("Merc : 14Sco05 R + 0:10'"), "Mercury: 14° 05' Scorpio (Retrograde)");
    EXPECT_EQ(format_planet_position("Plut: 15Sco23 R"), "Pluto: 15° 23' Scorpio (Retrograde)");
    // A position that cannot be read as degrees, sign and minutes is passed on as text, without
    // the outer spaces and the bracketed part.
    EXPECT_EQ(format_planet_position("  Moon: unknown (x) "), "Moon: unknown");
}

// The outcome depends on the point's name together with the "R" mark. A short line without house
// or speed columns is treated like a full one, and so is the full name "Ascendant" like "Asce".
TEST(Positions, an_angle_moving_back_along_the_zodiac_is_not_retrograde) {
    // McMurdo (77S51 166E40), 15 June 1990 4:30 UT: swetest gives the
    // Ascendant 149.0404 moving -58.94 degrees a day, and the engine marks
    // it "R", as it marks any point moving back along the zodiac.
    const std::pair<const char*, const char*> lines[] = {
        {"Asce: 29Leo02 R + 0:00'     [ 1st house]     -58.94", "Ascendant: 29° 02' Leo"},
        {"Ascendant: 29Leo02 R", "Ascendant: 29° 02' Leo"},
        {"Midh: 14Leo54 R + 0:00'     [10th house]     -12.00", "Midheaven: 14° 54' Leo"},
        {"Vert: 16Tau08 R + 0:00' (-) [ 8th house] [-] -38.20", "Vertex: 16° 08' Taurus"},
        {"Fort: 16Tau24 R + 0:00' (-) [ 8th house] [-] -46.64", "Fortune: 16° 24' Taurus"},
        // The bodies beside them keep the word.
        {"Satu: 24Cap03 R + 0:07' (R) [ 3rd house] [-] -0.058", "Saturn: 24° 03' Capricorn (Retrograde)"},
        {"Nort:  9Aqu42 R + 0:00' (R) [ 3rd house] [X] -0.052", "North Node: 9° 42' Aquarius (Retrograde)"},
    };
    for (const auto& [line, formatted] : lines)
        EXPECT_EQ(format_planet_position(line), formatted) << line;
}

// A position line has the name in the first column and its colon next, with only spaces between.
// That rules out an indented line (" Moon:"), a second word before the colon ("Mars Tue:") and a
// longer word that merely begins with a name ("Sunday:").
TEST(Positions, only_position_lines_are_planet_lines) {
    // Under a named title the chart's date line comes first; on a Sunday it
    // starts with a body's name and holds the clock's colon.
    const std::pair<const char*, bool> lines[] = {
        {"Sun : 24Aqu51   - 0:00' (-) [ 6th house] [-] +1.013  -  House cusp  1: 10Sco41", true},
        {"Sun Feb 13, 1983  9:10pm (ST Zone 0W) Recife   34:53W  8:03S", false},
        {"Sunday: rest", false},
        {"Mercury: 14Sco05 R", true},
        {"Merc:  2Aqu47   - 1:09' (-) [ 6th house]", true},
        {"Midh: 18Ari34   + 0:00'     [10th house]", true},
        {"Moon", false},
        {" Moon: 1Ari00", false},
        {"Mars Tue: 1Ari00", false},
    };
    for (const auto& [line, planet] : lines)
        EXPECT_EQ(is_planet_line(line), planet) << line;
}

TEST(HouseCusps, numbered_with_ordinals) {
    auto cusps = extract_house_cusps(fixture("listings/natal_positions.txt"));
    ASSERT_TRUE(cusps);
    // The cusps are found wherever they stand in the listing and come out one to a line, in the
    // order they were read.
    EXPECT_TRUE(cusps->starts_with("1st House: 26° 08' Leo\n2nd House: 18° 45' Virgo\n3rd House: 16° 32' Libra\n4th House:"));
    // The text ends with the last cusp, with no newline after it.
    EXPECT_TRUE(cusps->ends_with("11th House: 24° 50' Gemini\n12th House: 27° 38' Cancer"));
    // Numbers beyond twelve are here only for the suffix: 21, 22 and 23 take st, nd and rd, but 13
    // takes th although it ends in 3.
    EXPECT_EQ(extract_house_cusps("House cusp 21: 1Ari00\nHouse cusp 22: 1Tau00\nHouse cusp 23: 1Gem00\nHouse cusp 13: 1Can00"),
              "21st House: 1° 00' Aries\n22nd House: 1° 00' Taurus\n23rd House: 1° 00' Gemini\n13th House: 1° 00' Cancer");
    // A text without cusps gives no value, which a caller can tell from an empty string.
    EXPECT_EQ(extract_house_cusps("no cusps here"), std::nullopt);
}

// The output keeps the listing's order, drops the signs in brackets and writes the orb with a
// degree mark. In the hand-written lines, Sun opposite the Descendant with orb +0:39 becomes a
// conjunction with the Ascendant at -0°39'. Moon trine the Nadir becomes a sextile to the
// Midheaven, as 180 - 120 = 60. The power is copied as it stands, so "1" gains no decimals.
TEST(Aspects, expanded_with_cusps_and_hidden_points_left_out) {
    auto aspects = extract_aspects(fixture("listings/natal_aspects.txt"));
    ASSERT_TRUE(aspects);
    // The opening and the end of the result are compared exactly; the two searches between them
    // pick out single lines from the middle.
    EXPECT_TRUE(aspects->starts_with("Venus Conjunction Midheaven (orb +0°39', power 11.31)\n"
                                     "Sun Sextile Ascendant (orb +1°55', power 10.89)\n"
                                     "Moon Trine Jupiter (orb -0°50', power 9.40)\n"));
    EXPECT_NE(aspects->find("Mars Sextile North Node (orb +1°25', power 1.30)"), std::string::npos);
    EXPECT_NE(aspects->find("Sun Square Moon (orb +7°28', power 3.72)"), std::string::npos);
    EXPECT_TRUE(aspects->ends_with("Ascendant Square Midheaven (orb +6°35', power 0.83)\n"
                                   "Mercury Sextile Mars (orb -5°14', power 0.75)"));
    // The Descendant and the Nadir come back as the Ascendant and the
    // Midheaven; cusps, the South Node and an unmirrorable quintile stay out.
    EXPECT_EQ(extract_aspects("  1:     Sun (Gem) Con (Gem) 2nd Cus  - orb: +0:39' - power: 11.31\n"
                              "  2:     Sun [Gem] Opp (Sag) Descend  - orb: +0:39' - power: 1\n"
                              "  3:    Moon (Pis) Tri (Can) Nadir    - orb: -0:50' - power:  9.40\n"
                              "  4:    Moon (Pis) Opp (Vir) South N  - orb: -0:50' - power:  9.40\n"
                              "  5:    Mars (Ari) Qui (Gem) Nadir    - orb: +0:10' - power:  2.00"),
              "Sun Conjunction Ascendant (orb -0°39', power 1)\nMoon Sextile Midheaven (orb +0°50', power 9.40)");
}

// "East Po" has to be recognised as a name of its own, because the single-token expansion turns a
// lone "East" into the Ascendant.
TEST(Aspects, a_first_point_cut_to_seven_letters_is_named_whole) {
    // Our engine's natal aspect list for London, 4 July 1990 at 1:00am and
    // 9:00pm UT: the first column is cut to seven letters, as the
    // reference listings cut "Ascenda" and "Midheav".
    EXPECT_EQ(extract_aspects(" 16: East Po (Gem) Squ (Pis) Midheaven  - orb: +0:32' - power:  5.53\n"
                              " 13: East Po (Sag) Squ (Vir) Midheaven  - orb: +0:27' - power:  5.85\n"
                              "  3: Midheav (Tau) Con (Tau) Venus      - orb: +1:58' - power:  8.98"),
              "East Point Square Midheaven (orb +0°32', power 5.53)\n"
              "East Point Square Midheaven (orb +0°27', power 5.85)\n"
              "Midheaven Conjunction Venus (orb +1°58', power 8.98)");
}

// An aspect of a degrees to one end of an axis is 180 - a to the other. Trine (120) and sextile
// (60) trade places, as do conjunction and opposition, inconjunct (150) and semi-sextile (30),
// semi-square (45) and sesquiquadrate (135), while a square stays a square. A quintile (72) would
// need 108, which has no counterpart, so that line is left alone. The sign in brackets changes to
// the opposite one, as Aqu to Leo, and the power does not change.
TEST(Aspects, the_descendant_and_the_nadir_are_read_from_the_opposite_angle) {
    // From the reference natal listing (London, 4 July 1990 14:30 UT: Asc
    // 4Sco54, MC 17Leo16; Venus 11Gem23, Uranus 7Cap23): Venus lies 114.1°
    // from the Nadir, 5°53' short of a trine, and 65.9° from the Midheaven,
    // 5°53' past a sextile; the orb's sign (narrower or wider) flips.
    const Cases cases = {
        {" 21:   Venus (Gem) Tri (Aqu) Nadir      - orb: -5:53' - power:  0.96",
         " 21:   Venus (Gem) Sex (Leo) Midheaven  - orb: +5:53' - power:  0.96"},
        {" 13:  Uranus [Cap] Tri (Tau) Descendant - orb: -2:29' - power:  3.48",
         " 13:  Uranus [Cap] Sex (Sco) Ascendant  - orb: +2:29' - power:  3.48"},
        // Transits to natal angles: exact ones without an orb, ranked ones
        // with "pos" (wider) and "neg" (narrower).
        {"12/14/2026  7:53am trans Moon (Aqu) Con natal (Leo) Descendant",
         "12/14/2026  7:53am trans Moon (Aqu) Opp natal (Aqu) Ascendant"},
        {"  5: trans  Uranus [Gem] Squ natal (Vir) Nadir   - pos 0:02' - power: 99.30",
         "  5: trans  Uranus [Gem] Squ natal (Pis) Midheaven - neg 0:02' - power: 99.30"},
        {"  7: trans   Pluto (Aqu) Opp natal (Leo) Nadi - neg 1:10' - power: 9.00",
         "  7: trans   Pluto (Aqu) Con natal (Aqu) Midheaven - pos 1:10' - power: 9.00"},
        {"  8:    Mars (Ari) Inc (Sco) Descendant - orb: +1:00' - power: 1.00",
         "  8:    Mars (Ari) SSx (Tau) Ascendant  - orb: -1:00' - power: 1.00"},
        {"  9:    Mars (Ari) SSq (Sag) Nadir - orb: -1:00' - power: 1.00",
         "  9:    Mars (Ari) Ses (Gem) Midheaven - orb: +1:00' - power: 1.00"},
        // No mirror among the engine's aspects, or no such angle: unchanged.
        {"  5:    Mars (Ari) Qui (Gem) Nadir    - orb: +0:10' - power:  2.00",
         "  5:    Mars (Ari) Qui (Gem) Nadir    - orb: +0:10' - power:  2.00"},
        {"  2:     Sun (Gem) Sex (Leo) Ascendant  - orb: +1:55' - power: 10.89",
         "  2:     Sun (Gem) Sex (Leo) Ascendant  - orb: +1:55' - power: 10.89"},
        {"Nadi: 18Lib34   + 0:00'     [ 4th house]     +387.1", "Nadi: 18Lib34   + 0:00'     [ 4th house]     +387.1"},
    };
    // The comparison covers the columns too. "Nadir" with six spaces gives way to "Midheaven" with
    // two, so the dash keeps its place. Where the field is too narrow for the longer name, one
    // space is kept and the rest of the line moves right.
    expect_all(mirror_angle_aspect, cases);
}

TEST(LineRewriters, stations_markers_and_grids) {
    // Only the event marks are rewritten; the shortened "Merc" stays, because expanding names is
    // the work of other functions. Several events on one line are all handled.
    EXPECT_EQ(expand_station_events("Merc (Sag) S/R, Mars S/D, Moon (Sco) --> Sagittarius"),
              "Merc (Sag) Station turns Retrograde, Mars Station turns Direct, Moon (Sco) enters Sagittarius");
    // The arrow to the left stands for a sign entered backwards, so the wording differs from the
    // plain "enters" above.
    EXPECT_EQ(expand_station_events("Mercury [Sag] <-- Scorpio"), "Mercury [Sag] retrogrades into Scorpio");
    // Blanks left at the end of the line go together with the marker.
    EXPECT_EQ(remove_voc_pattern("Moon (Sco) Tri (Pis) Neptune (v/c 6:08)  "), "Moon (Sco) Tri (Pis) Neptune");
    // Every marker on the line is removed, one space stays between the neighbouring words, and the
    // indentation is kept.
    EXPECT_EQ(remove_voc_pattern("  Moon (v/c 26:00) Sex (v/c  1:05)x"), "  Moon Sex x");
    // Each blank inside the grid becomes one dot, so the columns keep their width, while the
    // blanks within and after the label stay.
    EXPECT_EQ(replace_blanks_with_dots_in_grid("T.Sun Con Moon  1 2  3"), "T.Sun Con Moon  1.2..3");
    // A label with no grid behind it gains no dots from its trailing blanks.
    EXPECT_EQ(replace_blanks_with_dots_in_grid("T.Sun Con Moon  "), "T.Sun Con Moon  ");
    EXPECT_EQ(replace_blanks_with_dots_in_grid("  T.x 3456789012345 6 7"), "  T.x 3456789012345.6.7");
    // Without the leading "T." the line is not treated as a transit grid and comes back unchanged.
    EXPECT_EQ(replace_blanks_with_dots_in_grid("Sun Con Moon    1 2 3"), "Sun Con Moon    1 2 3");
}

TEST(LineRewriters, dated_lines) {
    // The weekday is worked out from the date and takes its place: 5 December 2025 is a Friday.
    // The rest of the line is kept.
    EXPECT_EQ(format_transit_line_with_day_of_week("12/ 5/2025  9:41pm trans Mars (Cap) Squ natal Sun"),
              "Fri  9:41pm trans Mars (Cap) Squ natal Sun");
    // Indentation stays in front of the weekday, and two spaces follow it even where the source
    // had a single one before the time.
    EXPECT_EQ(format_transit_line_with_day_of_week("  3/ 1/2024 12:07am trans Moon"), "  Fri  12:07am trans Moon");
    // 29 February 2025 does not exist, so there is no weekday to give and the line stays whole.
    EXPECT_EQ(format_transit_line_with_day_of_week("2/29/2025  1:00am trans Moon"), "2/29/2025  1:00am trans Moon");
    // The date is valid, but without "trans" the line is not a transit and is left alone.
    EXPECT_EQ(format_transit_line_with_day_of_week("12/ 5/2025  9:41pm Mars"), "12/ 5/2025  9:41pm Mars");
    // Two changes meet here: the date loses its year, and the conjunction with a natal cusp
    // becomes an entry into that house.
    EXPECT_EQ(format_house_ingress_line("12/ 5/2025  3:21am  Mars (Cap) Con natal (Aqu) 5th Cusp"),
              "Dec 5  3:21am  Mars (Cap) enters 5th house");
    // The two changes are independent: the impossible date stays as written while the wording is
    // still replaced. The four angles stand for houses 1, 10, 4 and 7.
    EXPECT_EQ(format_house_ingress_line("2/30/2025 x Con natal (Leo) Ascendant, Midheaven Nadir Descendant"),
              "2/30/2025 x enters 1st house, 10th house 4th house 7th house");
}

// An angle is first read as its house number and then stepped back by one: the Descendant (7)
// gives the 6th house and the Nadir (4) the 3rd. House numbers run in a circle, so backing over
// the Ascendant (1) leads to the 12th and not to a house 0. The ordinal is formed anew from the
// result, as "2nd" to "1st".
TEST(LineRewriters, a_retrograde_cusp_crossing_backs_into_the_house_before) {
    // "[Sgn]" marks a retrograde body: crossing the Nth cusp backwards it
    // leaves house N for house N-1.
    expect_all(format_house_ingress_line,
               {
                   {"10/30/2026  4:21am trans Mercury [Sco] Con natal (Sco) 2nd Cusp",
                    "Oct 30  4:21am trans Mercury [Sco] enters 1st house"},
                   {" 3/ 4/2026 12:49pm trans Mercury [Pis] Con natal (Pis) Descendant",
                    " Mar 4 12:49pm trans Mercury [Pis] enters 6th house"},
                   {" 1/ 9/2027  8:48pm trans   Venus [Sag] Con natal (Sag) Ascendant",
                    " Jan 9  8:48pm trans   Venus [Sag] enters 12th house"},
                   {" 1/23/2027  8:01am trans Mercury [Aqu] Con natal (Aqu) Nadir",
                    " Jan 23  8:01am trans Mercury [Aqu] enters 3rd house"},
                   {" 1/23/2027  8:01am trans  Saturn [Aqu] Con natal (Aqu) 11th Cusp",
                    " Jan 23  8:01am trans  Saturn [Aqu] enters 10th house"},
                   // Direct motion enters the cusp's own house.
                   {" 1/23/2027  8:01am trans Mercury (Aqu) Con natal (Aqu) Nadir",
                    " Jan 23  8:01am trans Mercury (Aqu) enters 4th house"},
                   // Only the transiting body's motion counts. Within the polar
                   // circles a natal cusp can move back along the zodiac (Alert,
                   // 82N30, 15 March 1995 16:00 UT: swetest puts the 6th cusp at
                   // 283.89 moving -233.77 degrees a day) and the engine marks
                   // its sign "[Cap]"; the natal chart stands still all the same.
                   {" 1/ 4/2027 11:56am trans     Sun (Cap) Con natal [Cap] 6th Cusp",
                    " Jan 4 11:56am trans     Sun (Cap) enters 6th house"},
               });
    // Only the date is rewritten here. The weekday in front stays, and "Con" keeps its form
    // because the line tells of a phase and not of a house.
    EXPECT_EQ(format_moon_phase_line("Sun  3/10/2024  9:00am Sun (Pis) Con (Pis) Moon (New Moon)"),
              "Sun  Mar 10  9:00am Sun (Pis) Con (Pis) Moon (New Moon)");
}

TEST(LineClasses, month_headers_and_date_rows) {
    // A month counts only as a whole word in the engine's capitalisation, but it may stand
    // anywhere in the line. "Mayday" and "Janet" merely begin like one, while a space, a tab or
    // the end of the line closes the word.
    const std::pair<const char*, bool> months[] = {
        {"Mayday", false}, {"May 2026", true},  {"  Dec", true},   {"Dec", true},    {"December 2025", true},
        {"x Jan y", true}, {"Janet", false},    {"dec", false},    {"Dec\t1", true}, {"Sun Con Moon", false},
    };
    for (const auto& [line, header] : months)
        EXPECT_EQ(is_month_header_line(line), header) << line;
    // A row needs enough numbers: "1 2" is too short, and one number among three words does not
    // do. Seven numbers followed by three letters pass, but seven numbers behind seven letters do
    // not. The run of weekday abbreviations counts as a row without any number, while a line with
    // the grid label "T." is refused despite its four numbers.
    const std::pair<const char*, bool> rows[] = {
        {"1 2 3 x", true},  {"1 x y", false},        {"T. 1 2 3 4", false}, {"   ", false},
        {"SaSuMoTuWeThFr", true}, {"  1  2  3  4  5  6  7  8  9 10 11 12", true}, {"1 2", false},
        {"a b c d e f g 1 2 3 4 5 6 7", false}, {"1 2 3 4 5 6 7 a b c", true},
    };
    for (const auto& [line, row] : rows)
        EXPECT_EQ(is_date_row_line(line), row) << line;
}

} // namespace
