/*
 * Checks how the engine's combined synastry text is rewritten into a report: titles naming both
 * people, the aspect grid with dots for spaces, two overlays of one person's planets in the
 * other's houses, and a closing block of instructions. A Partner carries a name, whether the birth
 * time is known and, if given, a birth text for the title. An unknown time removes the angles and
 * adds notes about the Moon. Some tests run a stored engine listing through the whole view, others
 * use short made-up texts to pin single rules, and two also read what the formatter logs.
 */
#include "nimbrel_core/features/relationship_chart/formatter.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "sample_people.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace {

using namespace nimbrel_core;
using features::relationship_chart::BirthTime;
using features::relationship_chart::format_relationship_chart_view;
using features::relationship_chart::format_synastry_matrix_section;
using features::relationship_chart::leading_characters;
using features::relationship_chart::Partner;

// No birth text is given, so the titles made from this Partner hold the bare name.
Partner known(std::string_view name) { return {name, BirthTime::Known}; }

// Doubles as the filter for LogCapture: with "=info" added, it selects this module's messages from
// info level up.
constexpr const char* formatter_log = "nimbrel_core::features::relationship_chart::formatter";
// Counted in bytes, not characters. The instructions are found by this length from the end of a
// report, so editing their text means updating the number, or instructions_of cuts at the wrong
// place.
constexpr std::size_t instructions_size = 3425;

// The engine adapter's combined text for Ada Lovelace (4 July 1990, 14:30 UT,
// London) and Zoë Brandt (22 March 1988, 13:05 UT, Chicago), minor objects off.
std::string combined() { return fixture("listings/synastry_combined.txt"); }

// The first Partner is the person of the grid's rows and of the first title, the second that of
// the columns and of the "Compared to" line, so swapping them changes the report.
std::string ada_and_zoe(std::string_view text) {
    return format_relationship_chart_view(text, known("Ada Lovelace"), known("Zoë Brandt"));
}

// Zoë's planets in Ada's houses, then Ada's in Zoë's, as the overlay rules
// cut the fixture's lines: label, position, one space, bracketed house.
constexpr std::string_view zoe_in_ada = "ZOË BRANDT PLANETS IN ADA LOVELACE HOUSES\n"
                                        "\n"
                                        "Sun       2Ari07 [ 5th house]\n"
                                        "Moon      0Gem57 [ 7th house]\n"
                                        "Mercury   8Pis25 [ 4th house]\n"
                                        "Venus    17Tau35 [ 7th house]\n"
                                        "Mars     19Cap38 [ 3rd house]\n"
                                        "Jupiter   2Tau59 [ 6th house]\n"
                                        "Saturn    2Cap14 [ 2nd house]\n"
                                        "Uranus    0Cap58 [ 2nd house]\n"
                                        "Neptune  10Cap05 [ 3rd house]\n"
                                        "Pluto    12Sco12 [ 1st house]\n"
                                        "N.Node   22Pis50 [ 5th house]\n";
// Unlike the block above, this one has no line end after its last row. With "\n\n" added after
// each, the first overlay is followed by two blank lines and this one by a single blank line
// before the instructions.
constexpr std::string_view ada_in_zoe = "ADA LOVELACE PLANETS IN ZOË BRANDT HOUSES\n"
                                        "\n"
                                        "Sun      12Can21 [ 3rd house]\n"
                                        "Moon      3Sag55 [ 7th house]\n"
                                        "Mercury  14Can38 [ 3rd house]\n"
                                        "Venus    11Gem23 [ 2nd house]\n"
                                        "Mars     24Ari31 [12th house]\n"
                                        "Jupiter  20Can06 [ 4th house]\n"
                                        "Saturn   22Cap45 [10th house]\n"
                                        "Uranus    7Cap23 [ 9th house]\n"
                                        "Neptune  13Cap12 [ 9th house]\n"
                                        "Pluto    15Sco05 [ 7th house]\n"
                                        "N.Node    8Aqu41 [10th house]";

// A report shorter than the block gives an empty string. Without that guard the unsigned
// subtraction would wrap round to a huge offset and substr would throw.
std::string instructions_of(const std::string& report) {
    return report.size() < instructions_size ? "" : report.substr(report.size() - instructions_size);
}

// Holds the stored listing to the traits the later tests lean on: the two title lines, the grid
// head and the overlay headings, each followed by a repeated engine title. If the listing is ever
// replaced by one of another shape, the failure shows up here and not as a puzzling difference in
// a report.
TEST(RelationshipChartFormatter, the_fixture_has_the_shape_of_a_combined_synastry_text) {
    const std::string text = combined();
    const auto lines = utils::split_lines(text);
    ASSERT_GT(lines.size(), 60u);
    EXPECT_TRUE(lines[0].starts_with("Astrolog 7.80 chart for Wed Jul  4, 1990"));
    EXPECT_TRUE(lines[1].starts_with("Chart #2 comparison for Tue Mar 22, 1988"));
    EXPECT_TRUE(lines[3].starts_with(" 2>|Sun|Moo|"));
    EXPECT_NE(text.find("\n\n\nZOË BRANDT PLANETS IN ADA LOVELACE HOUSES\n\nAstrolog 7.80 chart for Wed Jul  4"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n\nADA LOVELACE PLANETS IN ZOË BRANDT HOUSES\n\nAstrolog 7.80 chart for Tue Mar 22"),
              std::string::npos);
    // A raw overlay line carries more columns than the report keeps. The next test expects this
    // one as "Sun       2Ari07 [ 5th house]", without latitude, ruler marks and speed.
    EXPECT_NE(text.find("\nSun :  2Ari07   + 0:00' (X) [ 5th house] [R]"), std::string::npos);
}

TEST(RelationshipChartFormatter, a_real_listing_becomes_matrix_overlays_and_instructions) {
    const std::string report = ada_and_zoe(combined());
    const auto lines = utils::split_lines(report);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Ada Lovelace");
    EXPECT_EQ(lines[1], "Compared to Zoë Brandt");
    // The blank line after the titles goes; the grid keeps its columns as dots.
    EXPECT_EQ(lines[2], ".2>|Sun|Moo|Mer|Ven|Mar|Jup|Sat|Ura|Nep|Plu|Nor|Asc|Mid");
    // The second grid row holds the degrees of person 2's objects, as the columns are hers. They
    // agree with the overlay above: 2Ari07 gives .2., 0Gem57 gives .0., 17Tau35 gives 17. and
    // 19Cap38 gives 19.
    EXPECT_EQ(lines[3], "1..|.2.|.0.|.8.|17.|19.|.2.|.2.|.0.|10.|12.|22.|.2.|17.");
    EXPECT_EQ(lines[6], "Sun|...|...|Tri|Sex|Opp|...|...|...|Opp|Tri|...|...|Opp");

    // The last grid row is included so that the join between grid and overlays is compared byte
    // for byte. The instructions are taken from the report itself, so this comparison fixes their
    // place, while their wording is checked further down.
    const std::string tail = "Leo|...|...|...|18'|...|...|...|...|...|04'|...|...|...\n"
                             "\n"
                             "\n" +
                             std::string(zoe_in_ada) + "\n\n" + std::string(ada_in_zoe) + "\n\n" +
                             instructions_of(report);
    // Must hold before the next line, since a report shorter than the tail would wrap the unsigned
    // difference.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    // Every line between the titles and the tail is a grid row.
    const auto grid = utils::split_lines(report.substr(0, report.size() - tail.size()));
    // Two titles and 54 rows: the grid has 3 head rows and, for each of 13 objects, a separator
    // and 3 rows, so 3 + 13 * 4 = 55, less the last row, which is already part of the tail.
    ASSERT_EQ(grid.size(), 2u + 54u);
    for (std::size_t i = 2; i < grid.size(); ++i)
        EXPECT_TRUE(grid[i].find('|') != std::string_view::npos && grid[i].find(' ') == std::string_view::npos)
            << i << ": " << grid[i];

    const std::string instructions = instructions_of(report);
    // The instructions are one long line; their headings are set apart by double spaces, not by
    // line ends.
    EXPECT_EQ(instructions.find('\n'), std::string::npos);
    EXPECT_TRUE(instructions.starts_with("You are a Relationship Astrologer specializing in synastry"));
    // Each search starts where the previous heading was found, so the headings must also come in
    // this order. A missing heading leaves the position alone, and those after it are still looked
    // for.
    std::size_t at = 0;
    for (std::string_view heading :
         {"  Analyze the relationship in four domains:  1. Potential for romantic attraction and stimulation or excitement",
          "  2. Potential for a long-lasting relationship", "  3. Sources of conflict",
          "  4. Sources of mutual support and growth", "  Instructions and constraints:", "  Final Output:"}) {
        auto found = instructions.find(heading, at);
        EXPECT_NE(found, std::string::npos) << heading;
        at = found == std::string::npos ? at : found;
    }
}

// The titles state each birth as the person's record holds it, on the local
// clock with its zone as the natal view gives it, never the engine's UT
// title; a person whose time is unknown gets no time.
TEST(RelationshipChartFormatter, the_titles_give_each_local_birth_from_the_record) {
    // The local times differ from the UT ones in the listing: 15:30 in London is 14:30 UT in
    // summer, and 07:05 in Chicago is 13:05 UT in March 1988. A title taken from the engine's text
    // would therefore show the wrong clock time and fail.
    models::BirthData ada = nimbrel_test::ada_lovelace(), zoe;
    zoe.name = "Zoë Brandt";
    zoe.date = date::year{1988} / 3 / 22;
    zoe.time = {7, 5, 0};
    zoe.location = {"Chicago, Illinois", 41.85, -87.65, std::nullopt};
    zoe.timezone = "America/Chicago";
    zoe.utc_date = "1988-03-22";
    zoe.utc_time = "13:05";
    struct Case {
        bool ada_unknown, zoe_unknown;
        std::string zone; // Zoë's stored zone
        const char* title1;
        const char* title2;
    };
    const std::vector<Case> cases = {
        {false, false, "America/Chicago", "Ada Lovelace, born 1990-07-04 at 15:30:00 (Europe/London) in London, England",
         "Compared to Zoë Brandt, born 1988-03-22 at 07:05:00 (America/Chicago) in Chicago, Illinois"},
        {true, false, "America/Chicago", "Ada Lovelace, born 1990-07-04, time unknown, in London, England",
         "Compared to Zoë Brandt, born 1988-03-22 at 07:05:00 (America/Chicago) in Chicago, Illinois"},
        {false, true, "America/Chicago", "Ada Lovelace, born 1990-07-04 at 15:30:00 (Europe/London) in London, England",
         "Compared to Zoë Brandt, born 1988-03-22, time unknown, in Chicago, Illinois"},
        // A record without a zone states the clock time alone.
        {false, false, "", "Ada Lovelace, born 1990-07-04 at 15:30:00 (Europe/London) in London, England",
         "Compared to Zoë Brandt, born 1988-03-22 at 07:05:00 in Chicago, Illinois"},
    };
    for (const auto& c : cases) {
        // The unknown time is set in two places that must agree: the record's flag turns the birth
        // text into "time unknown", while the Partner's BirthTime brings the Moon note above the
        // grid.
        ada.time_unknown = c.ada_unknown;
        zoe.time_unknown = c.zoe_unknown;
        zoe.timezone = c.zone;
        const std::string born1 = models::describe_local_birth(ada), born2 = models::describe_local_birth(zoe);
        const Partner p1{ada.name, c.ada_unknown ? BirthTime::Unknown : BirthTime::Known, born1};
        const Partner p2{zoe.name, c.zoe_unknown ? BirthTime::Unknown : BirthTime::Known, born2};
        // The same listing serves all cases, so any difference between the reports comes from the
        // records and the Partners, not from the engine's text.
        const std::string report = format_relationship_chart_view(combined(), p1, p2);
        const auto lines = utils::split_lines(report);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.title1) << c.ada_unknown << c.zoe_unknown;
        EXPECT_EQ(lines[1], c.title2) << c.ada_unknown << c.zoe_unknown;
        // Above the grid, a line for each person without a time says their
        // Moon is the noon chart's.
        const std::size_t notes = std::size_t{c.ada_unknown} + std::size_t{c.zoe_unknown};
        ASSERT_GT(lines.size(), 2 + notes);
        EXPECT_TRUE(lines[2 + notes].starts_with(".2>|Sun|")) << lines[2 + notes];
    }
    // The natal view's "Born:" line writes the same local moment.
    EXPECT_EQ(models::format_local_birth_moment(ada), "1990-07-04 at 15:30:00");
}

TEST(RelationshipChartFormatter, carriage_returns_change_nothing) {
    const std::string lf = combined();
    // Each line is rebuilt with a Windows line end. A carriage return left in place would show up
    // in a title, a grid cell or an overlay line and make the reports differ.
    std::string crlf;
    for (auto line : utils::split_lines(lf))
        crlf += std::string(line) + "\r\n";
    EXPECT_EQ(ada_and_zoe(crlf), ada_and_zoe(lf));
}

TEST(RelationshipChartFormatter, an_unknown_birth_time_replaces_its_overlay_by_the_notice) {
    const std::string full = combined();
    // The match starts at the second of the three line ends before the heading, so one stays in
    // the kept part. Together with the "\n\n" put before the notice, this gives the same spacing
    // as in the full listing.
    const auto cut = full.find("\n\nADA LOVELACE PLANETS IN");
    ASSERT_NE(cut, std::string::npos);
    // The notice names the owner of the houses. Without Zoë's birth time her houses cannot be
    // worked out, so the overlay that goes is the one with Ada's planets in them; her own planets
    // in Ada's houses stay.
    const std::string zoe_unknown = full.substr(0, cut) + "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT";
    const std::string report = ada_and_zoe(zoe_unknown);
    EXPECT_NE(report.find(std::string(zoe_in_ada) +
                          "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT\n\nYou are a Relationship"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("ADA LOVELACE PLANETS IN"), std::string::npos);

    // Both unknown: the matrix, each notice after a blank line (the grid's
    // trailing empty line adds one before the first), the instructions.
    const std::string both = "Astrolog 7.80 chart for Wed Jul  4, 1990\n"
                             "Chart #2 comparison for Tue Mar 22, 1988\n"
                             "\n"
                             " 2>|Sun\n"
                             "Sun|Con\n"
                             "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA LOVELACE"
                             "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT";
    // No overlay is left in this text, yet the notices count as section markers, so the report
    // still ends with the instructions, unlike the text without markers in the next test.
    const std::string both_report = ada_and_zoe(both);
    EXPECT_EQ(both_report, "Ada Lovelace\n"
                           "Compared to Zoë Brandt\n"
                           ".2>|Sun\n"
                           "Sun|Con\n"
                           "\n"
                           "\n"
                           "BIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA LOVELACE\n"
                           "\n"
                           "BIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT\n"
                           "\n" +
                               instructions_of(both_report));
    // The comparison above took the instructions from the report it was checking. Here they are
    // held against those of another report, which shows that the block does not depend on which
    // overlays are present.
    EXPECT_EQ(instructions_of(both_report), instructions_of(report));
}

TEST(RelationshipChartFormatter, a_text_without_overlay_markers_is_the_matrix_alone) {
    const std::string full = combined();
    // Cutting before the first overlay heading removes both overlays, as the other one comes later
    // in the listing.
    const std::string grid_only = full.substr(0, full.find("\n\nZOË BRANDT PLANETS IN"));
    LogCapture capture(std::string(formatter_log) + "=info");
    const std::string report = ada_and_zoe(grid_only);
    // Without a marker the view returns just what the matrix function gives for the same text: no
    // instructions and no line end after the last row.
    EXPECT_EQ(report, format_synastry_matrix_section(grid_only, known("Ada Lovelace"), known("Zoë Brandt")));
    EXPECT_TRUE(report.ends_with("\nLeo|...|...|...|18'|...|...|...|...|...|04'|...|...|..."));
    EXPECT_EQ(report.find("You are"), std::string::npos);
    // The missing marker is reported as a warning and not as a failure, and this path leaves out
    // the log line with the formatted length that a complete report writes.
    EXPECT_TRUE(capture.contains("WARN  nimbrel_core::features::relationship_chart::formatter] Could not find 'PLANETS "
                                 "IN' or 'BIRTH TIME UNKNOWN' separator, formatting as single section"));
    EXPECT_FALSE(capture.contains("Formatted output length"));
}

// All the rows go through the view as one overlay, so the test also shows that kept lines stay in
// order and that dropped ones leave no gap. A line counts as a body by its label and colon: "Sun
// :" is kept, the date line "Sun Mar 20" is not.
TEST(RelationshipChartFormatter, overlay_lines_keep_bodies_and_angles_and_drop_cusps) {
    struct Case {
        const char* line;
        const char* written; // nullptr: dropped
    };
    // Planet labels fill nine columns and the position seven, so "Sun" gets six spaces before "
    // 2Ari07" and "Venus" four before "17Tau35". Ascendant and Midheaven are nine letters long
    // already and are followed by two spaces, which moves their positions two columns to the
    // right.
    const std::vector<Case> cases = {
        {"Sun :  2Ari07   + 0:00' (X) [ 5th house] [R] +0.992  -  House cusp  1:  4Sco54", "Sun       2Ari07 [ 5th house]"},
        {"Asce:  4Sco54   + 0:00' (-) [ 1st house] [-] +0.000", "Ascendant   4Sco54 [ 1st house]"},
        {"Midh: 17Leo16   + 0:00' (-) [10th house] [-] +0.000", "Midheaven  17Leo16 [10th house]"},
        {"Nort: 22Pis50 R + 0:00' (-) [ 5th house] [d] -0.052", "N.Node   22Pis50 [ 5th house]"},
        // Every position before the bracket stays, the columns after the last go.
        {"Venu: 17Tau35 12Lib34 junk [ 7th house] tail", "Venus    17Tau35 12Lib34 [ 7th house]"},
        // A bracket without a position keeps the whole replaced text.
        {"Mars: no position [ 3rd house] tail", "Mars     no position [ 3rd house]"},
        // No "[": up to the first "]", or everything.
        {"Moon:  0Gem57 (-) x] y", "Moon      0Gem57 (-) x]"},
        {"Plut: 12Sco12 R +16:30'", "Pluto    12Sco12 R +16:30'"},
        {"Nadi: 17Aqu16   + 0:00' (-) [ 4th house]", nullptr},
        {"Desc:  4Tau54   + 0:00' (-) [ 7th house]", nullptr},
        {"2nd :  2Sag50   + 0:00' (-) [ 2nd house]", nullptr},
        {"11th: 20Vir31   + 0:00' (-) [11th house]", nullptr},
        {"Chir: 10Can00   + 0:00' (-) [ 9th house]", nullptr},
        {"Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses", nullptr},
        {"Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)", nullptr},
        // A chart's date line on a Sunday starts with a body's name too.
        {"Sun Mar 20, 1988  1:05pm (ST Zone 0W)  87:39W 41:51N", nullptr},
        {"                                                     -  House cusp 12: 15Lib44", nullptr},
        {"  Su", nullptr},
    };
    // The text has an engine title but no comparison line, so the expected report opens with "A"
    // and has no "Compared to B".
    std::string text = "Astrolog 7.80 chart for X\n 2>|Sun\n\n\nB PLANETS IN A HOUSES\n\n";
    std::string expected = "A\n.2>|Sun\n\n\nB PLANETS IN A HOUSES\n\n";
    for (const auto& c : cases) {
        text += std::string(c.line) + "\n";
        // A null pointer adds nothing to the expected text, not even an empty line.
        if (c.written)
            expected += std::string(c.written) + "\n";
    }
    const std::string report = format_relationship_chart_view(text, known("A"), known("B"));
    expected += "\nYou are a Relationship Astrologer";
    // Only the start is compared: up to the first words of the instructions, which must follow the
    // last body after one blank line.
    EXPECT_EQ(report.substr(0, expected.size()), expected);
}

TEST(RelationshipChartFormatter, the_matrix_names_both_people_once_and_dots_the_grid) {
    struct Case {
        const char* what;
        const char* text;
        const char* matrix;
    };
    // The rules change once the grid begins, at the first line with a bar or an aspect name.
    // Before it, blank lines go and spaces stay, as in "A note  here". From "Sun Sex Moon" on,
    // every space becomes a dot and blank lines stay, so a line of two spaces turns into "..".
    // That is why the late comparison line comes out as "Chart.#2.comparison.for.C", and why the
    // earlier one keeps its spaces.
    const std::vector<Case> cases = {
        {"titles replaced, blank lines before the grid dropped",
         "Astrolog 7.80 chart for Wed Jul  4\n  \nChart #2 comparison for Tue Mar 22\n\n 2>|Sun\nSun|Con",
         "Ada Lovelace\nCompared to Zoë Brandt\n.2>|Sun\nSun|Con"},
        {"a second title is dropped, inside the grid too",
         "Astrolog 7.80 chart for A\nAstrolog 7.80 chart for B\n 2>|Sun\nAstrolog 7.80 chart for C\nSun|Con",
         "Ada Lovelace\n.2>|Sun\nSun|Con"},
        {"a second comparison line is an ordinary line",
         "Chart #2 comparison for A\nChart #2 comparison for B\nSun|Con\nChart #2 comparison for C",
         "Compared to Zoë Brandt\nChart #2 comparison for B\nSun|Con\nChart.#2.comparison.for.C"},
        {"an aspect name starts the grid, which then takes every line",
         "A note  here\n\nSun Sex Moon\n\n  \nplain words\n\n",
         "A note  here\nSun.Sex.Moon\n\n..\nplain.words\n"},
        {"carriage returns are dropped", "Astrolog 7.80 chart for A\r\n\r\n 2>|Sun\r\n", "Ada Lovelace\n.2>|Sun"},
        {"nothing in, nothing out", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_synastry_matrix_section(c.text, known("Ada Lovelace"), known("Zoë Brandt")), c.matrix)
            << c.what;
}

// Whose time is unknown decides what goes. Without Ada's time her Ver and Mid rows go, each with
// its three lines and a separator, but Zoë's Asc column stays. Without Zoë's time the Asc column
// goes from every line, and Ada's rows stay.
TEST(RelationshipChartFormatter, a_person_without_a_birth_time_loses_the_angles_and_their_points) {
    // Person 1's objects head the rows (name, degree, sign, then a
    // separator), person 2's the columns.
    const std::string grid = "Astrolog 7.80 chart for A\n"
                             "\n"
                             " 2>|Sun|Asc|Moo\n"
                             "1  | 2 |27 | 3\n"
                             "V  |Ari|Ari|Sag\n"
                             "---|---|---|---\n"
                             "Sun|   |Tri|\n"
                             "12 |   |- 1|\n"
                             "Can|   |09'|\n"
                             "---|---|---|---\n"
                             "Ver|Con|   |\n"
                             " 4 |+ 2|   |\n"
                             "Sco|05'|   |\n"
                             "---|---|---|---\n"
                             "Moo|Opp|   |Tri\n"
                             " 3 |- 0|   |+ 1\n"
                             "Sag|47'|   |37'\n"
                             "---|---|---|---\n"
                             "Mid|   |Squ|\n"
                             "17 |   |+ 0|\n"
                             "Leo|   |29'|";
    const std::string head = "Ada Lovelace\n";
    // The Moon moves about 13° a day: half a day either way from noon.
    const std::string ada_moon = "Ada Lovelace's Moon (the Moo row) is its noon place: with the birth time unknown, it "
                                 "may be up to about 7° off.\n";
    // Person 1 stands in the rows and person 2 in the columns, so the two notes name different
    // places in the grid. Half of 13° is 6.5°, hence "about 7°".
    const std::string zoe_moon = "Zoë Brandt's Moon (the Moo column) is its noon place: with the birth time unknown, "
                                 "it may be up to about 7° off.\n";
    struct Case {
        BirthTime ada, zoe;
        std::string matrix;
    };
    // Removing a column takes its cell from head, body and separator lines alike:
    // "---|---|---|---" shrinks to "---|---|---". In "Sun|   |Tri|" the middle cell is Asc and the
    // empty last one is Moo, so "Sun|...|" remains, with its closing bar. Notes come after the
    // title and before the grid, Ada's first when both times are unknown.
    const std::vector<Case> cases = {
        {BirthTime::Known, BirthTime::Known,
         head + ".2>|Sun|Asc|Moo\n1..|.2.|27.|.3\nV..|Ari|Ari|Sag\n---|---|---|---\nSun|...|Tri|\n12.|...|-.1|\n"
                "Can|...|09'|\n---|---|---|---\nVer|Con|...|\n.4.|+.2|...|\nSco|05'|...|\n---|---|---|---\n"
                "Moo|Opp|...|Tri\n.3.|-.0|...|+.1\nSag|47'|...|37'\n---|---|---|---\nMid|...|Squ|\n17.|...|+.0|\n"
                "Leo|...|29'|"},
        // The last row goes without leaving its separator behind.
        {BirthTime::Unknown, BirthTime::Known,
         head + ada_moon + ".2>|Sun|Asc|Moo\n1..|.2.|27.|.3\nV..|Ari|Ari|Sag\n---|---|---|---\nSun|...|Tri|\n12.|...|-.1|\n"
                "Can|...|09'|\n---|---|---|---\nMoo|Opp|...|Tri\n.3.|-.0|...|+.1\nSag|47'|...|37'"},
        {BirthTime::Known, BirthTime::Unknown,
         head + zoe_moon + ".2>|Sun|Moo\n1..|.2.|.3\nV..|Ari|Sag\n---|---|---\nSun|...|\n12.|...|\nCan|...|\n---|---|---\n"
                "Ver|Con|\n.4.|+.2|\nSco|05'|\n---|---|---\nMoo|Opp|Tri\n.3.|-.0|+.1\nSag|47'|37'\n---|---|---\n"
                "Mid|...|\n17.|...|\nLeo|...|"},
        {BirthTime::Unknown, BirthTime::Unknown,
         head + ada_moon + zoe_moon + ".2>|Sun|Moo\n1..|.2.|.3\nV..|Ari|Sag\n---|---|---\nSun|...|\n12.|...|\nCan|...|\n---|---|---\n"
                "Moo|Opp|Tri\n.3.|-.0|+.1\nSag|47'|37'"},
    };
    for (const auto& c : cases) {
        const Partner ada{"Ada Lovelace", c.ada}, zoe{"Zoë Brandt", c.zoe};
        EXPECT_EQ(format_synastry_matrix_section(grid, ada, zoe), c.matrix)
            << "Ada " << (c.ada == BirthTime::Known) << ", Zoë " << (c.zoe == BirthTime::Known);
    }

    // An overlay lists one person's planets in the other's houses: Zoë's in
    // Ada's first, then Ada's in Zoë's, each replaced by a notice when the
    // house owner's time is unknown. The planets' owner without a time loses
    // the angles.
    struct Overlay {
        BirthTime ada, zoe;
        std::string text, report;
    };
    // Ada's unknown time has two effects in the first row: Zoë's overlay becomes a notice, as the
    // houses were Ada's, and Ada's own planets lose Asce and Midh while the Moon gets a remark. In
    // the second row Zoë's planets lose their angles, and with no Moon line there is nothing to
    // add a remark to.
    const std::vector<Overlay> overlays = {
        {BirthTime::Unknown, BirthTime::Known,
         "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA LOVELACE\n\nADA LOVELACE PLANETS IN ZOË BRANDT HOUSES\n\n"
         "Sun : 12Can21 [ 3rd house]\nMoon:  3Sag47 [ 8th house]\nAsce:  4Sco54 [ 1st house]\n"
         "Midh: 17Leo16 [10th house]\n",
         "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA LOVELACE\n\nADA LOVELACE PLANETS IN ZOË BRANDT HOUSES\n\n"
         "Sun      12Can21 [ 3rd house]\nMoon      3Sag47 [ 8th house] (noon place: with the birth time unknown, it "
         "may be up to about 7° off)\n\nYou are"},
        {BirthTime::Known, BirthTime::Unknown,
         "\n\nZOË BRANDT PLANETS IN ADA LOVELACE HOUSES\n\nSun :  2Ari07 [ 5th house]\nAsce:  2Tau15 [ 6th house]\n"
         "Midh: 17Cap23 [ 3rd house]\n\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT",
         "\n\nZOË BRANDT PLANETS IN ADA LOVELACE HOUSES\n\nSun       2Ari07 [ 5th house]\n\n\n"
         "BIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT\n\nYou are"},
    };
    for (const auto& c : overlays) {
        // The grid is a single line without titles, so the report opens with the Moon note. That
        // note depends on the unknown time alone: it is written although this grid has no Moo row
        // or column.
        const auto report = format_relationship_chart_view(" 2>|Sun" + c.text, {"Ada Lovelace", c.ada},
                                                           {"Zoë Brandt", c.zoe});
        const std::string note = c.ada == BirthTime::Unknown ? ada_moon : zoe_moon;
        EXPECT_TRUE(report.starts_with(note + ".2>|Sun" + c.report)) << report;
    }
}

TEST(RelationshipChartFormatter, log_excerpts_never_split_a_character) {
    // 299 ASCII bytes, then two-byte characters: the 300th character is "é".
    const std::string text = std::string(299, 'a') + "éé B PLANETS IN A HOUSES\n\nSun :  2Ari07 [ 5th house]\n";
    LogCapture capture(std::string(formatter_log) + "=info");
    const std::string report = format_relationship_chart_view(text, known("Ünal"), known("Zoë"));
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 9u) << capture.text();
    EXPECT_TRUE(lines[0].ends_with("] === FORMATTING RELATIONSHIP CHART OUTPUT ==="));
    // Lengths are logged in bytes while the excerpts are counted in characters, so the two numbers
    // differ for text like this.
    EXPECT_TRUE(lines[1].ends_with("] Raw output length: " + std::to_string(text.size()) + " bytes"));
    EXPECT_TRUE(lines[2].ends_with("] First 300 characters of raw output:"));
    EXPECT_TRUE(lines[3].ends_with("] " + std::string(299, 'a') + "é")) << lines[3];
    EXPECT_TRUE(lines[4].ends_with("] Formatted output length: " + std::to_string(report.size()) + " bytes"));
    EXPECT_TRUE(lines[5].ends_with("] First 300 characters of formatted output:"));
    // Half a character anywhere in the log would make the whole captured text invalid UTF-8.
    EXPECT_TRUE(utils::is_valid_utf8(capture.text()));
    // The closing rule is as wide as the opening banner, 44 characters. It is looked up from the
    // end because the formatted excerpt contains line ends and fills several log lines.
    EXPECT_TRUE(lines.back().ends_with("] " + std::string(44, '=')));

    struct Case {
        std::string_view text;
        std::size_t count;
        std::string_view leading;
    };
    // Three characters of "hé€x" are 1 + 2 + 3 = 6 bytes, and a count beyond the end returns the
    // whole text. Bytes that are not valid UTF-8 count as one character each. The last literal is
    // split because "b" is a hex digit and would otherwise be read as part of the escape before
    // it.
    for (const Case c : {Case{"", 3, ""}, Case{"ab", 5, "ab"}, Case{"hé€x", 3, "hé€"},
                         Case{"a\xff\xfe" "b", 3, "a\xff\xfe"}})
        EXPECT_EQ(leading_characters(c.text, c.count), c.leading) << c.text;
}

} // namespace
