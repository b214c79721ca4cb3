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

// Everything after the last section; the report is trimmed, so the
// instructions lose their final line feed.
const std::string kTail = "\n---\n\n" + kInstructions.substr(0, kInstructions.size() - 1);

// The listing was cast for 14:30 UT in New York, 10:30 local summer time.
BirthData new_yorker(bool time_unknown = false) {
    BirthData b;
    b.name = "Test Person";
    b.date = date::year{1990} / 6 / 15;
    b.time = {10, 30, 0};
    b.location.name = "New York, NY, USA";
    b.location.latitude = 40.7167;
    b.location.longitude = -74.0;
    b.timezone = "America/New_York";
    b.utc_date = "1990-06-15";
    b.utc_time = "14:30";
    b.time_unknown = time_unknown;
    return b;
}

const std::string kHeader = "Natal Chart for Test Person\n"
                            "Born: 1990-06-15 at 10:30:00\n"
                            "Location: New York, NY, USA\n"
                            "House System: Placidus\n"
                            "\n";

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

const std::string kAngles = "Ascendant: 26° 08' Leo\n"
                            "Midheaven: 19° 33' Taurus\n";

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

std::string aspects_block(bool with_angles) {
    std::string out = "\nAspects:\n";
    for (const auto& [angle, line] : kAspects)
        if (with_angles || !angle)
            out += line + "\n";
    return out;
}

const std::string kUnknownNote = "\nNote: Birth time unknown - house positions not calculated.\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// Line by line, so that a failure names the first line that differs.
void expect_report(const std::string& actual, const std::string& expected) {
    auto a = lines_of(actual), e = lines_of(expected);
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i], e[i]) << "line " << i + 1;
    ASSERT_EQ(a.size(), e.size());
    EXPECT_EQ(actual, expected);
}

TEST(NatalReport, instruction_block_is_the_fixed_text) {
    EXPECT_EQ(kInstructions.size(), 426u);
    auto report = format_natal_chart_view("", new_yorker(), true);
    EXPECT_TRUE(report.ends_with(kTail)) << report;
}

TEST(NatalReport, whole_report_for_a_known_birth_time) {
    LogCapture capture("nimbrel_core::features::personality::formatter=info");
    auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(), true);
    expect_report(report, kHeader + kBodies + kAngles + kCusps + aspects_block(true) + kTail);
    EXPECT_TRUE(capture.contains("Formatting natal chart view output"));
}

TEST(NatalReport, unknown_time_leaves_out_angles_and_cusps_and_ends_with_the_note) {
    // Aspects to the Ascendant and Midheaven of a noon chart are not the
    // person's, any more than the angles themselves.
    auto report = format_natal_chart_view(fixture("listings/natal_chart.txt"), new_yorker(true), true);
    expect_report(report, kHeader + kBodies + aspects_block(false) + kUnknownNote + kTail);
}

TEST(NatalReport, carriage_returns_give_the_same_report) {
    std::string listing = fixture("listings/natal_chart.txt"), crlf;
    for (char c : listing) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    for (bool unknown : {false, true})
        EXPECT_EQ(format_natal_chart_view(crlf, new_yorker(unknown), true),
                  format_natal_chart_view(listing, new_yorker(unknown), true));
}

TEST(NatalReport, output_without_usable_lines_keeps_header_and_instructions) {
    const std::string junk = "Astrolog 7.80 chart for Fri Jun 15, 1990\n"
                             "Body  Locat. Ret. Lati.\n"
                             "\n"
                             "   Car Fix Mut TOT   +: 5\n"
                             "City doesn't match anything in atlas.\n";
    for (std::string_view output : {std::string_view(), std::string_view(junk)}) {
        expect_report(format_natal_chart_view(output, new_yorker(), true), kHeader + kTail);
        expect_report(format_natal_chart_view(output, new_yorker(true), false), kHeader + kUnknownNote + kTail);
    }
}

TEST(NatalReport, body_line_filters) {
    struct Case {
        const char* what;
        std::string listing;
        bool minor;
        std::string bodies;
    };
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
    for (const auto& c : cases)
        expect_report(format_natal_chart_view(c.listing, new_yorker(), c.minor), kHeader + c.bodies + kTail);
}

TEST(NatalReport, unknown_time_drops_every_aspect_to_a_point_that_needs_the_time) {
    // Fortune, the Vertex and the East Point are reckoned from the angles, so
    // a noon chart's are as made up as its Ascendant.
    const std::string listing = "Asce: 27Ari26   + 0:00'     [ 1st house]     +577.6\n"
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
    const std::string all = "Sun Trine Moon (orb +1°37', power 20.50)\n"
                            "Fortune Sextile Ascendant (orb -1°43', power 5.13)\n"
                            "Chiron Conjunction Fortune (orb +2°14', power 3.40)\n"
                            "Vertex Square Midheaven (orb +3°11', power 4.13)\n"
                            "Neptune Square Vertex (orb -1°40', power 3.65)\n"
                            "Saturn Square East Point (orb +0°37', power 2.89)\n"
                            "East Point Opposition Ceres (orb -0°40', power 2.10)\n"
                            "Mars Conjunction Neptune (orb +4°40', power 4.16)\n";
    expect_report(format_natal_chart_view(listing, new_yorker(true), true),
                  kHeader + "Moon: 3° 47' Sagittarius\n\nAspects:\n" + kept + kUnknownNote + kTail);
    expect_report(format_natal_chart_view(listing, new_yorker(false), true),
                  kHeader + "Ascendant: 27° 26' Aries\nMoon: 3° 47' Sagittarius\n\nAspects:\n" + all + kTail);
}

TEST(NatalReport, born_line_writes_the_local_date_and_time) {
    // Same universal instant, two local clocks: the header follows the record.
    auto b = new_yorker();
    b.name = "Ann";
    b.location.name = "Tokyo";
    b.date = date::year{1990} / 6 / 16;
    b.time = {3, 4, 5};
    EXPECT_TRUE(format_natal_chart_view("", b, true)
                    .starts_with("Natal Chart for Ann\nBorn: 1990-06-16 at 03:04:05\nLocation: Tokyo\n"));
    b.date = date::year{1802} / 1 / 2;
    b.time = {0, 0, 0};
    EXPECT_TRUE(format_natal_chart_view("", b, true).starts_with("Natal Chart for Ann\nBorn: 1802-01-02 at 00:00:00\n"));
}

} // namespace
