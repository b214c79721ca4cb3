/*
 * Checks the natal chart report by comparing it with expected text, mostly whole and line by line.
 * Each test passes an Astrolog listing, a birth record and a switch for minor objects to
 * format_natal_chart_view, the listing being a fixture, an inline text or nothing. The expected
 * report is joined from shared constants in the report's own order: person, house system, bodies,
 * angles, cusps, aspects, note, instructions. Most blocks after the header open with their own
 * line feed, so a block that must be absent is simply left out of the sum. The unknown-time
 * variants drop or swap blocks in the same way.
 */
#include "nimbrel_core/features/personality/formatter.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"

using nimbrel_core::features::personality::format_natal_chart_view;
using nimbrel_core::models::BirthData;

namespace {

// The assistant's instructions exactly as the chat must receive them; the
// dashes in A and B are en dashes.
const std::string kInstructions =
    "As an expert astrologer, interpret a natal chart using the data provided. Do not guess missing "
    "information and do not use generic horoscope language. Produce:\n"
    "\n"
    "A. Executive Summary (5\u20138 bullet points)\n"
    "B. Core Identity (Sun\u2013Moon\u2013Ascendant synthesis)\n"
    "C. Planet-by-Planet Interpretation\n"
    "D. Major Aspect Synthesis\n"
    "E. Strengths, Challenges, Growth Opportunities\n"
    "F. One coherent integrative paragraph tying the chart together\n";

// The instructions for a chart of unknown birth time: a noon chart has no
// Ascendant and no houses, so B and C ask for neither.
const std::string kUnknownInstructions =
    "As an expert astrologer, interpret a natal chart using the data provided. Do not guess missing "
    "information and do not use generic horoscope language. Produce:\n"
    "\n"
    "A. Executive Summary (5\u20138 bullet points)\n"
    "B. Core Identity (Sun\u2013Moon synthesis; no Ascendant: the birth time is unknown)\n"
    "C. Planet-by-Planet Interpretation (by sign and aspect; no houses)\n"
    "D. Major Aspect Synthesis\n"
    "E. Strengths, Challenges, Growth Opportunities\n"
    "F. One coherent integrative paragraph tying the chart together\n";

// Everything after the last section; the report is trimmed, so the
// instructions lose their final line feed.
const std::string kTail = "\n---\n\n" + kInstructions.substr(0, kInstructions.size() - 1);
// Built from kUnknownInstructions while the program starts, and constants in one source file are
// initialised from top to bottom, so this line has to stay below that text. kTail depends on
// kInstructions in the same way.
const std::string kUnknownTail = "\n---\n\n" + kUnknownInstructions.substr(0, kUnknownInstructions.size() - 1);

// The listing was cast for 14:30 UT in New York, 10:30 local summer time.
BirthData new_yorker(bool time_unknown = false) {
    // Each call returns a fresh record, so a test can change the name, place, date or time without
    // touching another test.
    BirthData b;
    b.name = "Test Person";
    b.date = date::year{1990} / 6 / 15;
    // Noon is only the time the chart is cast for when the real one is unknown. The report must
    // not print it as a birth time, which the unknown-time test checks by searching for "12:00".
    b.time = time_unknown ? nimbrel_core::utils::TimeOfDay{12, 0, 0} : nimbrel_core::utils::TimeOfDay{10, 30, 0};
    b.location.name = "New York, NY, USA";
    b.location.latitude = 40.7167;
    b.location.longitude = -74.0;
    b.timezone = "America/New_York";
    // The Born line follows date and time, not these two fields: the Tokyo case below moves the
    // local date to 16 June, leaves this at 15 June and expects the 16th.
    b.utc_date = "1990-06-15";
    b.utc_time = "14:30";
    // Set together with the noon time above. The expected reports for such a record differ in the
    // Born line, the house system, the Moon's line, the angles, the cusps, the aspects, the
    // closing note and the instructions.
    b.time_unknown = time_unknown;
    return b;
}

// Kept apart from the house system line because a listing without a usable column header gives a
// report that has only these three lines above the blank one.
const std::string kPerson = "Natal Chart for Test Person\n"
                            "Born: 1990-06-15 at 10:30:00\n"
                            "Location: New York, NY, USA\n";
// The system's name comes from the listing's column header, not from the birth record. The second
// line feed makes the blank line between the header and the bodies.
const std::string kHeader = kPerson + "House System: Placidus\n\n";
// A noon chart's clock time is not the birth's and it has no houses.
const std::string kUnknownPerson = "Natal Chart for Test Person\n"
                                   "Born: 1990-06-15, time unknown (chart cast at local noon)\n"
                                   "Location: New York, NY, USA\n";
// Only the blank line follows here: the listing still names Placidus, but a report without houses
// must not mention a house system.
const std::string kUnknownHeader = kUnknownPerson + "\n";

// The positions listing's column header, which names the house system.
const std::string kColumns = "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses\n";

// A place in the listing such as 24Gem13 becomes 24° 13' Gemini, and an R after it adds
// "(Retrograde)". The lines keep the listing's order, and the South Node has none.
const std::string kBodies = "Sun: 24° 13' Gemini\n"
                            "Moon: 16° 45' Pisces\n"
                            "Mercury: 5° 52' Gemini\n"
                            "Venus: 18° 54' Taurus\n"
                            "Mars: 11° 06' Aries\n"
                            "Jupiter: 15° 54' Cancer\n"
                            "Saturn: 24° 01' Capricorn (Retrograde)\n"
                            "Uranus: 8° 09' Capricorn (Retrograde)\n"
                            "Neptune: 13° 42' Capricorn (Retrograde)\n"
                            "Pluto: 15° 23' Scorpio (Retrograde)\n"
                            "North Node: 9° 41' Aquarius (Retrograde)\n";

// The Moon moves about 13° a day, so a noon place may be half a day off:
// the weekly and daily say the same of transits to it.
std::string unknown_time_bodies() {
    // Works on a copy, so the known-time expectation stays as it is. Half of 13° is 6.5°, which
    // the report rounds to "about 7°".
    std::string out = kBodies;
    const std::string moon = "Moon: 16° 45' Pisces";
    // The text searched for must match the Moon's line in kBodies exactly. If that line is edited
    // alone, find returns npos and replace throws std::out_of_range instead of quietly leaving the
    // note out.
    out.replace(out.find(moon), moon.size(),
                moon + " (noon place: with the birth time unknown, it may be up to about 7° off)");
    return out;
}

// Separate from kBodies so that an unknown-time expectation can leave both angles out.
const std::string kAngles = "Ascendant: 26° 08' Leo\n"
                            "Midheaven: 19° 33' Taurus\n";

// The figures can be checked against each other: the 1st cusp is the Ascendant, the 10th is the
// Midheaven, and opposite houses share a degree in opposite signs, as with 26° 08' Leo for the 1st
// and 26° 08' Aquarius for the 7th.
const std::string kCusps = "\n"
                           "House Cusps: (House System: Placidus)\n"
                           "1st House: 26° 08' Leo\n"
                           "2nd House: 18° 45' Virgo\n"
                           "3rd House: 16° 32' Libra\n"
                           "4th House: 19° 33' Scorpio\n"
                           "5th House: 24° 50' Sagittarius\n"
                           "6th House: 27° 38' Capricorn\n"
                           "7th House: 26° 08' Aquarius\n"
                           "8th House: 18° 45' Pisces\n"
                           "9th House: 16° 32' Aries\n"
                           "10th House: 19° 33' Taurus\n"
                           "11th House: 24° 50' Gemini\n"
                           "12th House: 27° 38' Cancer\n";

// The listing's 26 aspects in order, each flagged when it names an angle.
const std::vector<std::pair<bool, std::string>> kAspects = {
    {true, "Venus Conjunction Midheaven (orb +0°39', power 11.31)"},
    {true, "Sun Sextile Ascendant (orb +1°55', power 10.89)"},
    {false, "Moon Trine Jupiter (orb -0°50', power 9.40)"},
    {false, "Moon Trine Pluto (orb +1°21', power 8.23)"},
    {false, "Moon Sextile Venus (orb +2°08', power 7.28)"},
    {true, "Moon Sextile Midheaven (orb +2°48', power 7.18)"},
    {false, "Moon Sextile Neptune (orb +3°02', power 5.60)"},
    {false, "Jupiter Trine Pluto (orb -0°30', power 5.00)"},
    {false, "Jupiter Opposition Neptune (orb -2°11', power 4.94)"},
    {false, "Mars Square Neptune (orb -2°35', power 4.53)"},
    {false, "Mars Square Uranus (orb +2°57', power 4.16)"},
    {true, "Pluto Opposition Midheaven (orb -4°09', power 3.73)"},
    {false, "Sun Square Moon (orb +7°28', power 3.72)"},
    {false, "Venus Opposition Pluto (orb -3°30', power 3.60)"},
    {false, "Neptune Sextile Pluto (orb -1°41', power 3.45)"},
    {false, "Venus Sextile Jupiter (orb -2°59', power 3.01)"},
    {true, "Jupiter Sextile Midheaven (orb -3°39', power 2.93)"},
    {true, "Saturn Trine Midheaven (orb -4°27', power 2.72)"},
    {false, "Mars Square Jupiter (orb +4°47', power 2.52)"},
    {false, "Uranus Conjunction Neptune (orb +5°33', power 1.65)"},
    {false, "Venus Trine Saturn (orb -5°07', power 1.61)"},
    {false, "Venus Trine Neptune (orb +5°11', power 1.40)"},
    {false, "Mars Sextile North Node (orb +1°25', power 1.30)"},
    {true, "Neptune Trine Midheaven (orb +5°51', power 1.13)"},
    {true, "Ascendant Square Midheaven (orb +6°35', power 0.83)"},
    {false, "Mercury Sextile Mars (orb -5°14', power 0.75)"},
};

// With angles all 26 lines are written. Without them the 8 flagged ones fall out and 18 remain,
// still in the listing's order. The flag is set by hand, so a new line in the table that names the
// Ascendant or Midheaven needs true.
std::string aspects_block(bool with_angles) {
    std::string out = "\nAspects:\n";
    for (const auto& [angle, line] : kAspects)
        if (with_angles || !angle)
            out += line + "\n";
    return out;
}

// Its first line feed leaves a blank line after the block before it, and its last one, followed by
// the tail's own, leaves a blank line before the rule.
const std::string kUnknownNote = "\nNote: Birth time unknown - house positions not calculated.\n";

// Splits on line feeds and keeps the piece after the last one, even when it is empty: "a\nb\n"
// gives "a", "b" and "", and an empty text gives one empty line. A missing or extra final line
// feed therefore changes the count. Carriage returns stay inside their lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        // Must move past the line feed before the loop's next search, which begins at start;
        // otherwise the same line feed would be found again without end.
        start = nl + 1;
    }
    // After the loop start is at most the text's length, for which substr gives an empty string
    // rather than throwing.
    out.push_back(text.substr(start));
    return out;
}

// Line by line, so that a failure names the first line that differs.
void expect_report(const std::string& actual, const std::string& expected) {
    // The ASSERT macros return from this function alone, so a caller carries on after a mismatch,
    // and they need the function to return void.
    auto a = lines_of(actual), e = lines_of(expected);
    // Stops at the shorter text so that neither vector is read past its end. Lines that only one
    // text has are caught by the comparison of sizes below.
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i], e[i]) << "line " << i + 1;
    ASSERT_EQ(a.size(), e.size());
    // Splitting on line feeds loses nothing, so equal lines in equal number mean equal texts. This
    // comparison keeps the result independent of lines_of.
    EXPECT_EQ(actual, expected);
}

TEST(NatalReport, instruction_block_is_the_fixed_text) {
    // The size counts bytes and includes the final line feed. An en dash takes three bytes in
    // UTF-8, so replacing one with a plain hyphen would change the number although the text looks
    // nearly the same.
    EXPECT_EQ(kInstructions.size(), 426u);
    // An empty listing is enough here, because the instructions are written whether or not there
    // are any chart data.
    auto report = format_natal_chart_view("", new_yorker(), true);
    EXPECT_TRUE(report.ends_with(kTail)) << report;
}

TEST(NatalReport, unknown_time_instruction_block_asks_for_no_ascendant_and_no_houses) {
    const auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(true), true);
    ASSERT_TRUE(report.ends_with(kUnknownTail)) << report;
    // The separator is six bytes long: a line feed, three hyphens and two line feeds. Adding 6 to
    // its position lands on the first word of the instructions. The assertion above ensures that
    // rfind finds one, and taking the last one skips any earlier rule.
    const std::string block = report.substr(report.rfind("\n---\n\n") + 6);
    EXPECT_EQ(block.find("Sun\u2013Moon\u2013Ascendant"), std::string::npos) << block;
    // Each mention of the Ascendant or of houses says the chart has none.
    for (const std::string word : {"Ascendant", "house"}) {
        SCOPED_TRACE(word);
        // Goes on from at + 1 so that every mention is looked at, not just the first. Searching
        // for "house" finds "houses" as well.
        for (auto at = block.find(word); at != std::string::npos; at = block.find(word, at + 1)) {
            // The position is unsigned, so at - 3 would wrap round to a huge number for a word in
            // the first three bytes, and substr would throw.
            ASSERT_GE(at, 3u);
            EXPECT_EQ(block.substr(at - 3, 3), "no ") << block;
        }
    }
    // Only B and C differ from the known-time block, which the known-time
    // report keeps as it is.
    const auto known = lines_of(kInstructions), unknown = lines_of(block + "\n");
    // The report's trimming took the last line feed from the block; it was put back before
    // splitting, so that both texts end in the same empty piece and the counts can agree.
    ASSERT_EQ(unknown.size(), known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        const bool differs = known[i].starts_with("B. ") || known[i].starts_with("C. ");
        // Checks both directions: B and C must differ from the known-time text, and every other
        // line must be the same.
        EXPECT_EQ(unknown[i] != known[i], differs) << unknown[i];
    }
    EXPECT_TRUE(format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(), true).ends_with(kTail));
}

TEST(NatalReport, whole_report_for_a_known_birth_time) {
    // Has to be in place before the report is formatted, since the message checked at the end is
    // logged during that call.
    LogCapture capture("nimbrel_core::features::personality::formatter=info");
    auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(), true);
    expect_report(report, kHeader + kBodies + kAngles + kCusps + aspects_block(true) + kTail);
    EXPECT_TRUE(capture.contains("Formatting natal chart view output"));
}

TEST(NatalReport, unknown_time_leaves_out_angles_and_cusps_and_ends_with_the_note) {
    // Aspects to the Ascendant and Midheaven of a noon chart are not the
    // person's, any more than the angles themselves.
    auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(true), true);
    // The same listing as in the known-time test, so what is missing here is left out because of
    // the record and not because the engine did not print it.
    expect_report(report, kUnknownHeader + unknown_time_bodies() + aspects_block(false) + kUnknownNote + kUnknownTail);
    // The record's time is 12:00:00, and a reader could take it for the birth time if it appeared
    // in any part of the report.
    EXPECT_EQ(report.find("12:00"), std::string::npos);
    EXPECT_EQ(report.find("House System"), std::string::npos);
}

// A name and place holding a right-to-left override are isolated in the
// report, so the words after them keep their order; the record is unchanged.
TEST(NatalReport, a_name_or_place_cannot_reorder_the_report_around_it) {
    auto person = new_yorker();
    // U+202E starts a right-to-left override and nothing in the name ends it. The report is
    // expected to add U+202C to close it, and to wrap the name in U+2068 and U+2069.
    person.name = "Ali \u202Eevil";
    // The U+2069 inside the place would end the isolate early and let ", IL" out of it, so the
    // expected line drops that character and keeps only the wrapper's own at the end.
    person.location.name = "\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1\u2069, IL";
    const auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), person, true);
    EXPECT_TRUE(report.starts_with("Natal Chart for \u2068Ali \u202Eevil\u202C\u2069\n")) << report.substr(0, 80);
    EXPECT_TRUE(report.contains("Location: \u2068\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1, IL\u2069\n"));
    EXPECT_EQ(person.name, "Ali \u202Eevil");
}

TEST(NatalReport, carriage_returns_give_the_same_report) {
    std::string listing = fixture("listings/natal_chart.txt"), crlf;
    for (char c : listing) {
        // Puts a carriage return before each line feed, giving the line ends of a Windows text
        // file. One left in place would show up in the report or keep a line from being
        // recognised.
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    for (bool unknown : {false, true})
        EXPECT_EQ(format_natal_chart_view(crlf, new_yorker(unknown), true),
                  format_natal_chart_view(listing, new_yorker(unknown), true));
}

TEST(NatalReport, output_without_usable_lines_keeps_header_and_instructions) {
    // These lines come close to usable ones: the column header stops before the name of a house
    // system, and the totals line has a colon and a number but no body.
    const std::string junk = "Astrolog 7.80 chart for Fri Jun 15, 1990\n"
                             "Body  Locat. Ret. Lati.\n"
                             "\n"
                             "   Car Fix Mut TOT   +: 5\n"
                             "City doesn't match anything in atlas.\n";
    // Nor does such a listing say which house system the engine used, so
    // the report claims none.
    for (std::string_view output : {std::string_view(), std::string_view(junk)}) {
        // The line feed between the two parts ends the header, and the tail brings its own, so two
        // blank lines stand before the rule when there are no bodies.
        expect_report(format_natal_chart_view(output, new_yorker(), true), kPerson + "\n" + kTail);
        // The note depends on the record and not on the listing, so it is written even when
        // nothing could be read.
        expect_report(format_natal_chart_view(output, new_yorker(true), false),
                      kUnknownPerson + "\n" + kUnknownNote + kUnknownTail);
    }
}

TEST(NatalReport, body_line_filters) {
    // The text in what is shown when a case fails, minor is passed on as the switch for minor
    // objects, and bodies is all that should stand between header and instructions.
    struct Case {
        const char* what;
        std::string listing;
        bool minor;
        std::string bodies;
    };
    // Repeats are judged by the label in the listing: two lines "Sun :" give one body, the first,
    // while "Nort:" and "North Node:" give two lines with the same name. The switch for minor
    // objects goes by label too: when off, "Chiron:" is dropped and "Chir:" is kept. The Sunday
    // case matters because "Sun Feb 13, 1983  9:10pm" begins with a body's name and has a colon in
    // its time.
    const std::vector<Case> cases = {
        {"a body listed twice is written from its first line",
         "Sun : 24Gem13   + 0:00' (-) [10th house]\nMoon: 16Pis45\nSun : 1Ari00   + 0:00' (-)\n", true,
         "Sun: 24° 13' Gemini\nMoon: 16° 45' Pisces\n"},
        {"the South Node is dropped in both forms, the North Node kept in both",
         "Nort:  9Aqu41 R + 0:00' (R)\nSout:  9Leo41 R + 0:00'\nSouth Node: 9Leo41\nNorth Node: 9Aqu41\n", true,
         "North Node: 9° 41' Aquarius (Retrograde)\nNorth Node: 9° 41' Aquarius\n"},
        {"minor objects on keep the long names",
         "Chiron: 10Can05 R\nLilith: 2Sco30\nJuno: 20Lib00\n", true,
         "Chiron: 10° 05' Cancer (Retrograde)\nLilith: 2° 30' Scorpio\nJuno: 20° 00' Libra\n"},
        {"minor objects off drop the long names but not the four-letter forms",
         "Sun : 24Gem13\nChiron: 10Can05\nCeres: 1Ari00\nPallas: 2Tau00\nJuno: 3Gem00\nVesta: 4Can00\n"
         "Lilith: 5Leo00\nNorth Node: 9Aqu41\nChir: 10Can05\nNort:  9Aqu41\n",
         false, "Sun: 24° 13' Gemini\nChiron: 10° 05' Cancer\nNorth Node: 9° 41' Aquarius\n"},
        {"the date line under a named title is no body, even on a Sunday",
         "Astrolog 7.80 chart for Test Person\nSun Feb 13, 1983  9:10pm (ST Zone 0W) Recife   34:53W  8:03S\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses\n"
         "Sun : 24Aqu51   - 0:00' (-) [ 6th house] [-] +1.013\n",
         true, "Sun: 24° 51' Aquarius\n"},
        {"lines without a body or a colon are skipped",
         "Body  Locat. Ret.\nSun rises\n  1:     Sun (Gem) Sex (Leo) Venus\nMars: 11Ari06\n", true,
         "Mars: 11° 06' Aries\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The column header goes in front of each listing so that the report can name Placidus. No
        // case has an angle, a cusp or a complete aspect line, so no other block is expected.
        expect_report(format_natal_chart_view(kColumns + c.listing, new_yorker(), c.minor), kHeader + c.bodies + kTail);
    }
}

TEST(NatalReport, unknown_time_drops_every_aspect_to_a_point_that_needs_the_time) {
    // Fortune, the Vertex and the East Point are reckoned from the angles, so
    // a noon chart's are as made up as its Ascendant.
    const std::string listing = kColumns +
                                "Asce: 27Ari26   + 0:00'     [ 1st house]     +577.6\n"
                                "Fort: 25Gem42   + 0:00' (-) [ 3rd house] [-] +589.9\n"
                                "Moon:  3Sag47   + 4:58' (-) [ 8th house] [f] +13.19\n"
                                "  1:     Sun (Ari) Tri (Sag) Moon       - orb: +1:37' - power: 20.50\n"
                                "  2: Fortune (Gem) Sex (Ari) Ascendant  - orb: -1:43' - power:  5.13\n"
                                "  3:  Chiron (Gem) Con (Gem) Fortune    - orb: +2:14' - power:  3.40\n"
                                "  4:  Vertex (Lib) Squ (Cap) Midheaven  - orb: +3:11' - power:  4.13\n"
                                "  5: Neptune (Cap) Squ (Lib) Vertex     - orb: -1:40' - power:  3.65\n"
                                "  6:  Saturn (Cap) Squ (Ari) East Point - orb: +0:37' - power:  2.89\n"
                                "  7: East Point (Ari) Opp (Lib) Ceres   - orb: -0:40' - power:  2.10\n"
                                "  8:    Mars (Cap) Con (Cap) Neptune    - orb: +4:40' - power:  4.16\n";
    const std::string kept = "Sun Trine Moon (orb +1°37', power 20.50)\nMars Conjunction Neptune (orb +4°40', power 4.16)\n";
    // The order is the listing's and not that of the power: 3.40 comes before 4.13. An orb of
    // +1:37' is written as +1°37'.
    const std::string all = "Sun Trine Moon (orb +1°37', power 20.50)\n"
                            "Fortune Sextile Ascendant (orb -1°43', power 5.13)\n"
                            "Chiron Conjunction Fortune (orb +2°14', power 3.40)\n"
                            "Vertex Square Midheaven (orb +3°11', power 4.13)\n"
                            "Neptune Square Vertex (orb -1°40', power 3.65)\n"
                            "Saturn Square East Point (orb +0°37', power 2.89)\n"
                            "East Point Opposition Ceres (orb -0°40', power 2.10)\n"
                            "Mars Conjunction Neptune (orb +4°40', power 4.16)\n";
    // The Ascendant's line goes as well, which leaves the Moon as the only body, with its note
    // about the noon place.
    expect_report(format_natal_chart_view(listing, new_yorker(true), true),
                  kUnknownHeader +
                      "Moon: 3° 47' Sagittarius (noon place: with the birth time unknown, it may be up to about 7° "
                      "off)\n\nAspects:\n" +
                      kept + kUnknownNote + kUnknownTail);
    // With a known time all eight aspects stay, those to Fortune included, yet the "Fort:" line
    // itself gives no body. The listing has no cusps, so there is no cusp block.
    expect_report(format_natal_chart_view(listing, new_yorker(false), true),
                  kHeader + "Ascendant: 27° 26' Aries\nMoon: 3° 47' Sagittarius\n\nAspects:\n" + all + kTail);
}

// Within the polar circles Placidus has no cusps; the engine, as the Swiss
// Ephemeris does, gives Porphyry cusps and says so in its column header.
// The listings are the bundled engine's (excerpts); the cusps are those of
//   swetest -b15.3.1995 -ut16:00 -house-62.35,82.5,P      (Alert, 82N30 62W21)
//   swetest -b15.6.1990 -ut4:30 -house166.666667,-77.85,P (McMurdo, 77S51 166E40)
// both "Placidus failed, Porphyry calculated instead", truncated to the
// minute. At McMurdo the Ascendant moves back along the zodiac (swetest:
// 149.0404, -58.94 degrees a day) and the engine marks it "R"; an angle is
// still never called retrograde.
TEST(NatalReport, polar_births_say_their_cusps_are_porphyry_and_no_angle_is_retrograde) {
    // The fields bodies and cusps are the expected blocks for one listing; the heading between
    // them is added when the report is compared.
    struct Case {
        const char* place;
        std::string listing, bodies, cusps;
    };
    // Each row can hold a body on the left and a cusp on the right, and both must be read. Rows
    // such as "5th :" or "12th:" repeat a cusp and give no body. Porphyry cuts each quadrant into
    // three: at McMurdo 29Leo02 to 14Aqu54 is 165°52', a third of it is about 55°17', so the 2nd
    // cusp is 24Lib19 and the 3rd 19Sag37.
    const std::vector<Case> cases = {
        {"Alert, CA",
         "Astrolog 7.80 chart for Test Person\n"
         "Wed Mar 15, 1995  4:00pm (ST Zone 0W) Alert, CA  62:21W 82:30N\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses\n"
         "Sun : 24Pis36   - 0:00' (-) [10th house] [-] +0.995  -  House cusp  1: 11Vir01\n"
         "Moon:  6Vir47   - 4:26' (-) [12th house] [-] +13.56  -  House cusp  2: 13Vir53\n"
         "Merc:  1Pis05   - 1:56' (d) [ 6th house] [R] +1.441  -  House cusp  3: 16Vir44\n"
         "Venu: 15Aqu02   + 0:05' (-) [ 6th house] [f] +1.186  -  House cusp  4: 19Vir35\n"
         "Mars: 13Leo40 R + 3:45' (-) [12th house] [-] -0.114  -  House cusp  5: 16Sco44\n"
         "Jupi: 14Sag56   + 0:48' (R) [ 5th house] [-] +0.051  -  House cusp  6: 13Cap53\n"
         "Satu: 16Pis11   - 1:46' (-) [ 8th house] [-] +0.121  -  House cusp  7: 11Pis01\n"
         "Uran: 29Cap25   - 0:30' (-) [ 6th house] [-] +0.039  -  House cusp  8: 13Pis53\n"
         "Nept: 25Cap02   + 0:32' (f) [ 6th house] [d] +0.022  -  House cusp  9: 16Pis44\n"
         "Plut:  0Sag33 R +13:45' (-) [ 5th house] [f] -0.006  -  House cusp 10: 19Pis35\n"
         "Chir: 23Vir10 R - 4:37' (d) [ 4th house] [X] -0.079  -  House cusp 11: 16Tau44\n"
         "Cere:  6Leo59 R +13:36' (-) [12th house] [d] -0.042  -  House cusp 12: 13Can53\n"
         "Asce: 11Vir01   + 0:00'     [ 1st house]     +16.30\n"
         "5th : 16Sco44 R + 0:00'     [ 5th house]     -108.7\n"
         "Midh: 19Pis35   + 0:00'     [10th house]     +391.4\n"
         "11th: 16Tau44 R + 0:00'     [11th house]     -108.7\n",
         "Sun: 24° 36' Pisces\nMoon: 6° 47' Virgo\nMercury: 1° 05' Pisces\nVenus: 15° 02' Aquarius\n"
         "Mars: 13° 40' Leo (Retrograde)\nJupiter: 14° 56' Sagittarius\nSaturn: 16° 11' Pisces\n"
         "Uranus: 29° 25' Capricorn\nNeptune: 25° 02' Capricorn\nPluto: 0° 33' Sagittarius (Retrograde)\n"
         "Chiron: 23° 10' Virgo (Retrograde)\nCeres: 6° 59' Leo (Retrograde)\nAscendant: 11° 01' Virgo\n"
         "Midheaven: 19° 35' Pisces\n",
         "1st House: 11° 01' Virgo\n2nd House: 13° 53' Virgo\n3rd House: 16° 44' Virgo\n"
         "4th House: 19° 35' Virgo\n5th House: 16° 44' Scorpio\n6th House: 13° 53' Capricorn\n"
         "7th House: 11° 01' Pisces\n8th House: 13° 53' Pisces\n9th House: 16° 44' Pisces\n"
         "10th House: 19° 35' Pisces\n11th House: 16° 44' Taurus\n12th House: 13° 53' Cancer\n"},
        {"McMurdo Station, AQ",
         "Astrolog 7.80 chart for Test Person\n"
         "Fri Jun 15, 1990  4:30am (ST Zone 0W) McMurdo Station, AQ 166:40E 77:51S\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses\n"
         "Sun : 23Gem49   + 0:00' (-) [ 9th house] [-] +0.955  -  House cusp  1: 29Leo02\n"
         "Moon: 11Pis11   + 2:49' (-) [ 7th house] [-] +13.25  -  House cusp  2: 24Lib19\n"
         "Merc:  5Gem09   - 1:43' (R) [ 8th house] [-] +1.701  -  House cusp  3: 19Sag37\n"
         "Venu: 18Tau24   - 1:57' (R) [ 8th house] [d] +1.175  -  House cusp  4: 14Aqu54\n"
         "Mars: 10Ari48   - 1:59' (R) [ 7th house] [d] +0.719  -  House cusp  5: 19Aqu37\n"
         "Jupi: 15Can49   + 0:11' (X) [ 9th house] [R] +0.216  -  House cusp  6: 24Aqu19\n"
         "Satu: 24Cap03 R + 0:07' (R) [ 3rd house] [-] -0.058  -  House cusp  7: 29Aqu02\n"
         "Uran:  8Cap10 R - 0:19' (-) [ 3rd house] [-] -0.038  -  House cusp  8: 24Ari19\n"
         "Nept: 13Cap43 R + 0:52' (f) [ 3rd house] [-] -0.024  -  House cusp  9: 19Gem37\n"
         "Plut: 15Sco24 R +15:51' (R) [ 2nd house] [d] -0.020  -  House cusp 10: 14Leo54\n"
         "Chir: 16Can01   - 6:16' (X) [ 9th house] [-] +0.101  -  House cusp 11: 19Leo37\n"
         "Cere: 27Can44   + 6:16' (-) [ 9th house] [-] +0.425  -  House cusp 12: 24Leo19\n"
         "Asce: 29Leo02 R + 0:00'     [ 1st house]     -58.94\n"
         "Midh: 14Leo54   + 0:00'     [10th house]     +362.2\n"
         "12th: 24Leo19 R + 0:00'     [12th house]     -339.7\n",
         "Sun: 23° 49' Gemini\nMoon: 11° 11' Pisces\nMercury: 5° 09' Gemini\nVenus: 18° 24' Taurus\n"
         "Mars: 10° 48' Aries\nJupiter: 15° 49' Cancer\nSaturn: 24° 03' Capricorn (Retrograde)\n"
         "Uranus: 8° 10' Capricorn (Retrograde)\nNeptune: 13° 43' Capricorn (Retrograde)\n"
         "Pluto: 15° 24' Scorpio (Retrograde)\nChiron: 16° 01' Cancer\nCeres: 27° 44' Cancer\n"
         "Ascendant: 29° 02' Leo\nMidheaven: 14° 54' Leo\n",
         "1st House: 29° 02' Leo\n2nd House: 24° 19' Libra\n3rd House: 19° 37' Sagittarius\n"
         "4th House: 14° 54' Aquarius\n5th House: 19° 37' Aquarius\n6th House: 24° 19' Aquarius\n"
         "7th House: 29° 02' Aquarius\n8th House: 24° 19' Aries\n9th House: 19° 37' Gemini\n"
         "10th House: 14° 54' Leo\n11th House: 19° 37' Leo\n12th House: 24° 19' Leo\n"},
    };
    // The listing says only "Porphyry Houses"; the reason in brackets is the report's own. The
    // same words are expected twice, in the header and over the cusps.
    const std::string system = "Porphyry (Placidus is undefined at this latitude)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        auto person = new_yorker();
        // Only the place's name changes. The record keeps New York's latitude of 40.7167, so the
        // words about the latitude have to follow from the listing's column header.
        person.location.name = c.place;
        const std::string header = "Natal Chart for Test Person\nBorn: 1990-06-15 at 10:30:00\nLocation: " +
                                   std::string(c.place) + "\nHouse System: " + system + "\n\n";
        // Neither listing has aspect lines, so the cusps are followed directly by the
        // instructions.
        expect_report(format_natal_chart_view(c.listing, person, true),
                      header + c.bodies + "\nHouse Cusps: (House System: " + system + ")\n" + c.cusps + kTail);
    }
}

TEST(NatalReport, born_line_writes_the_local_date_and_time) {
    // Same universal instant, two local clocks: the header follows the record.
    auto b = new_yorker();
    b.name = "Ann";
    b.location.name = "Tokyo";
    b.date = date::year{1990} / 6 / 16;
    // Single digits show the padding: 3, 4 and 5 must come out as 03:04:05.
    b.time = {3, 4, 5};
    EXPECT_TRUE(format_natal_chart_view("", b, true)
                    .starts_with("Natal Chart for Ann\nBorn: 1990-06-16 at 03:04:05\nLocation: Tokyo\n"));
    // A year well before 1970 and a time of exactly midnight: the date is written in full, and
    // 00:00:00 counts as a real time, not as a missing one.
    b.date = date::year{1802} / 1 / 2;
    b.time = {0, 0, 0};
    EXPECT_TRUE(format_natal_chart_view("", b, true).starts_with("Natal Chart for Ann\nBorn: 1802-01-02 at 00:00:00\n"));
}

} // namespace
