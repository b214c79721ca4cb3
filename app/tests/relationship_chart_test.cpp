/*
 * Asks for relationship charts between sample people and checks the report text, the log lines and
 * the error answers. The view gets its engine through a callback, so a test can hand it the
 * bundled engine or one that fails, and can count how often it is asked for. The small parsers in
 * the middle cut a finished report back into its aspect grid and its house overlays, so that the
 * tests compare objects and positions instead of whole pages. Births with and without a known time
 * go through in both orders, because the first person heads the grid's rows and the second its
 * columns.
 */
#include "nimbrel_app/features/relationship_chart/api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <sstream>
#include <swephexp.h>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using nimbrel_app_lib::features::relationship_chart::api::calculate_relationship_chart_view;
using nimbrel_app_lib::features::personality::api::calculate_personality_view;

// Used twice: as the filter that LogCapture is given, and as the source name that must stand
// before the message in each captured line.
constexpr const char* api_log = "nimbrel_app_lib::features::relationship_chart::api";

models::BirthData ada() { return nimbrel_test::ada_lovelace(); }

// The UTC fields are written out by hand and must agree with the local ones: 07:05 in Chicago, six
// hours behind UTC on that date, is 13:05. The ë also makes the overlay headings prove that
// upper-casing works beyond ASCII, as in ZOË BRANDT.
models::BirthData zoe() {
    models::BirthData b;
    b.name = "Zoë Brandt";
    b.date = date::year{1988} / 3 / 22;
    b.time = {7, 5, 0};
    b.location = {"Chicago, Illinois", 41.85, -87.65, std::nullopt};
    b.timezone = "America/Chicago";
    b.utc_date = "1988-03-22";
    b.utc_time = "13:05";
    return b;
}

// Born in New York with no time on record: entered as local noon, which the
// record keeps as 17:00 UT (Eastern standard time in March 1988).
models::BirthData noor() {
    models::BirthData b;
    b.name = "Noor Haddad";
    b.date = date::year{1988} / 3 / 22;
    b.time = {12, 0, 0};
    b.time_unknown = true;
    b.location = {"New York, US", 40.7128, -74.006, std::nullopt};
    b.timezone = "America/New_York";
    b.utc_date = "1988-03-22";
    b.utc_time = "17:00";
    return b;
}

astrolog::AstrologEngine bundled_engine() {
    return MUST(astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"));
}

// A plain substring search, for text that may stand anywhere in the report; holds() below is the
// one that compares whole items.
bool has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

TEST(CalculateRelationshipChartView, the_bundled_engine_gives_matrix_overlays_and_instructions) {
    struct Case {
        bool ada_time_unknown, zoe_time_unknown;
        std::optional<bool> minor; // nothing: no options sent
    };
    const auto engine = bundled_engine();
    // The three cases cover each state of the options once (absent, false, true) and the birth
    // times as both known, only Zoë's unknown and both unknown.
    for (const Case c : {Case{false, false, std::nullopt}, Case{false, true, false}, Case{true, true, true}}) {
        models::BirthData p1 = ada(), p2 = zoe();
        p1.time_unknown = c.ada_time_unknown;
        p2.time_unknown = c.zoe_time_unknown;
        std::optional<models::ChartOptions> options;
        if (c.minor) {
            options.emplace();
            options->include_minor_objects = *c.minor;
        }
        // The capture has to exist before the call, and at info level, since the opening lines
        // checked below are INFO lines. It is made inside the loop because each case expects its
        // own log to begin at index 0.
        LogCapture capture(std::string(api_log) + "=info");
        auto report = calculate_relationship_chart_view(p1, p2, options,
                                                        [&] { return Result<astrolog::AstrologEngine>(engine); });
        const std::string what = "unknown=" + std::to_string(c.ada_time_unknown) + std::to_string(c.zoe_time_unknown);
        ASSERT_TRUE(report) << what << ": " << report.error();

        // Each birth as its record holds it, on the local clock, as the natal view gives it.
        const std::string ada_born = c.ada_time_unknown
                                         ? "Ada Lovelace, born 1990-07-04, time unknown, in London, England\n"
                                         : "Ada Lovelace, born 1990-07-04 at 15:30:00 (Europe/London) in London, England\n";
        const std::string zoe_born =
            c.zoe_time_unknown ? "\nCompared to Zoë Brandt, born 1988-03-22, time unknown, in Chicago, Illinois\n"
                               : "\nCompared to Zoë Brandt, born 1988-03-22 at 07:05:00 (America/Chicago) in "
                                 "Chicago, Illinois\n";
        // Person 1 must open the report, while person 2's line is only looked for further down,
        // after a line break.
        EXPECT_TRUE(report->starts_with(ada_born)) << what << "\n" << *report;
        EXPECT_TRUE(has(*report, zoe_born)) << what << "\n" << *report;
        // The engine's UT title ("Tue Mar 22, 1988  1:05pm (ST Zone 0W)") is not shown.
        EXPECT_FALSE(has(*report, "ST Zone")) << what;
        // These are the two births in UT on a twelve-hour clock: Zoë's 13:05, and Ada's 15:30 in
        // London, which is 14:30 UT in July. Finding either would mean that an engine time had
        // slipped in beside the local one.
        EXPECT_FALSE(has(*report, "1:05pm") || has(*report, "2:30pm")) << what;
        EXPECT_TRUE(has(*report, "|Sun|")) << what;
        // Matching at the end, not just anywhere, also proves that nothing follows the
        // instructions.
        EXPECT_TRUE(report->ends_with("house overlays (or of the single set when only one is present) and of the "
                                      "asymmetries between the two directions, with enough plain description to hold "
                                      "the interest of a reader who is not an astrologer and does not know the terms."))
            << what;
        // Each overlay part: its header with planet lines, or the notice alone.
        EXPECT_EQ(has(*report, "\n\nZOË BRANDT PLANETS IN ADA LOVELACE HOUSES\n\nSun     "), !c.ada_time_unknown)
            << what << "\n" << *report;
        // Comparing with the flag checks both directions at once: the notice must be there when
        // the time is unknown and absent when it is known.
        EXPECT_EQ(has(*report, "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA LOVELACE\n"), c.ada_time_unknown)
            << what;
        // An overlay depends on the birth time of the person whose houses are used, not of the one
        // whose planets are placed, so this one follows Zoë's flag although it lists Ada's
        // planets.
        EXPECT_EQ(has(*report, "\n\nADA LOVELACE PLANETS IN ZOË BRANDT HOUSES\n\nSun     "), !c.zoe_time_unknown)
            << what;
        EXPECT_EQ(has(*report, "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ZOË BRANDT\n"), c.zoe_time_unknown)
            << what;

        const std::vector<std::string> lines = capture.lines();
        // The expected messages in their exact order, each matched from its start but not to its
        // end, so the raw length and the contents of the options stay open. With no options sent,
        // minor objects count as included, hence value_or(true). The formatted length is in bytes,
        // so the ë counts as two. The last entry stops at the report's first line break, and the
        // rest of the 200 characters is not compared.
        const std::vector<std::string> opening = {
            "Starting command: calculate_relationship_chart_view",
            "=== RELATIONSHIP CHART VIEW COMMAND RECEIVED ===",
            "Person 1: Ada Lovelace",
            "  Date: 1990-07-04",
            "  Location: London, England",
            "Person 2: Zoë Brandt",
            "  Date: 1988-03-22",
            "  Location: Chicago, Illinois",
            c.minor ? "Options: Some(ChartOptions {" : "Options: None",
            "Validating birth data records...",
            "Person 1 validated successfully",
            "Person 2 validated successfully",
            std::string("Include minor objects: ") + (c.minor.value_or(true) ? "true" : "false"),
            "Creating Astrolog engine...",
            "Engine created successfully",
            "Executing synastry calculation...",
            "Synastry calculation successful",
            "Raw output length: ",
            "Formatting output...",
            "Formatting complete",
            "Formatted output length: " + std::to_string(report->size()) + " bytes",
            "First 200 characters of formatted output:",
            report->substr(0, report->find('\n')),
        };
        // Stops the test here if the log is too short, because the loop below indexes lines
        // without a check of its own.
        ASSERT_GE(lines.size(), opening.size()) << capture.text();
        // The "] " before the message ties the match to the start of the message, so the same
        // words later in a line would not pass.
        for (std::size_t i = 0; i < opening.size(); ++i)
            EXPECT_NE(lines[i].find(std::string(" INFO  ") + api_log + "] " + opening[i]), std::string::npos)
                << what << " line " << i << ": " << lines[i];
        EXPECT_TRUE(lines.back().ends_with("] === RELATIONSHIP CHART VIEW COMMAND COMPLETE ===")) << capture.text();
    }
}

// Blank lines come back as empty strings, but a line break at the very end adds no extra one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A leading bar gives an empty first cell and a trailing bar gives none: "|Sun|" becomes an empty
// cell and "Sun". Cell counts are therefore comparable only between lines that end the same way.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '|');)
        out.push_back(cell);
    return out;
}

// The report's aspect grid: the objects heading its rows (person 1's) and
// its columns (person 2's), how many of its lines have another number of
// cells than its header row, and how many of its rows are not the three
// lines (name, degree, sign) between two separators.
struct Grid {
    std::vector<std::string> rows, columns;
    int ragged = 0, broken_rows = 0;
};

// Reads the first run of lines that contain a bar. The first of them is the header and fixes the
// width; after that, each "---" line starts a new row, and the line following it carries the row's
// name.
Grid grid_of(const std::string& report) {
    Grid grid;
    std::size_t width = 0;
    int row_lines = -1; // lines since the last separator; -1 above the first
    for (const auto& line : lines_of(report)) {
        // Text before the grid is passed over while no header has been seen; afterwards the first
        // line without a bar ends the grid, so later text cannot add rows.
        if (line.find('|') == std::string::npos) {
            if (width)
                break;
            continue;
        }
        const auto cells = cells_of(line);
        if (!width) {
            width = cells.size();
            // The corner cell above the row names is left out. A line with a bar always gives at
            // least one cell, so begin() + 1 and cells[0] below are valid.
            grid.columns.assign(cells.begin() + 1, cells.end());
            continue;
        }
        grid.ragged += cells.size() != width;
        if (cells[0] == "---") {
            // Judges the row that this separator closes. The test for > 0 lets the first separator
            // (-1) and two in succession (0) pass; a row of two lines adds one.
            grid.broken_rows += row_lines > 0 && row_lines != 3;
            row_lines = 0;
        } else if (row_lines >= 0) {
            if (row_lines++ == 0)
                grid.rows.push_back(cells[0]);
        }
    }
    // The last row has no separator after it, so it is judged here. A report without a grid leaves
    // row_lines at -1 and counts as one broken row, so a missing grid cannot look whole.
    grid.broken_rows += row_lines != 3;
    return grid;
}

// The lines of the overlay headed `header`, up to the next blank line.
std::vector<std::string> overlay_of(const std::string& report, const std::string& header) {
    // A header that is not in the report gives an empty list, which callers must test before they
    // use front().
    const auto at = report.find("\n\n" + header + "\n\n");
    if (at == std::string::npos)
        return {};
    // The 4 is the two pairs of line breaks around the header.
    const auto start = at + header.size() + 4;
    // When no blank line follows, find gives npos and the count becomes huge; substr then simply
    // stops at the end of the report.
    return lines_of(report.substr(start, report.find("\n\n", start) - start));
}

bool holds(const std::vector<std::string>& list, std::string_view item) {
    return std::ranges::find(list, item) != list.end();
}

TEST(CalculateRelationshipChartView, a_person_without_a_birth_time_has_no_angles_or_points_in_either_order) {
    // The grid's own abbreviations of the points a noon chart makes up.
    const std::vector<std::string> time_points = {"For", "Ver", "Eas", "Asc", "Mid"};
    const auto engine = bundled_engine();
    // Swapping the two people moves Noor from the columns to the rows, so the points have to be
    // dropped on both sides of the grid.
    for (const bool noor_first : {false, true}) {
        const models::BirthData p1 = noor_first ? noor() : ada(), p2 = noor_first ? ada() : noor();
        const std::string what = noor_first ? "Noor first" : "Ada first";
        auto report = calculate_relationship_chart_view(p1, p2, std::nullopt,
                                                        [&] { return Result<astrolog::AstrologEngine>(engine); });
        ASSERT_TRUE(report) << what << ": " << report.error();

        const Grid grid = grid_of(*report);
        const auto& noors = noor_first ? grid.rows : grid.columns;
        const auto& adas = noor_first ? grid.columns : grid.rows;
        EXPECT_EQ(grid.ragged, 0) << what << "\n" << *report;
        // A full list has 23 objects; without the five in time_points 18 remain.
        EXPECT_EQ(grid.rows.size(), p1.time_unknown ? 18u : 23u) << what;
        EXPECT_EQ(grid.columns.size(), p2.time_unknown ? 18u : 23u) << what;
        // These do not depend on the birth time being known, so they must remain for both people;
        // otherwise an empty list would satisfy the absence checks below.
        for (const char* body : {"Sun", "Moo", "Plu", "Nor"}) {
            EXPECT_TRUE(holds(noors, body)) << what << ": " << body;
            EXPECT_TRUE(holds(adas, body)) << what << ": " << body;
        }
        for (const auto& point : time_points) {
            EXPECT_FALSE(holds(noors, point)) << what << ": Noor's " << point << "\n" << *report;
            EXPECT_TRUE(holds(adas, point)) << what << ": Ada's " << point;
        }
        EXPECT_EQ(grid.broken_rows, 0) << what << "\n" << *report;

        EXPECT_TRUE(has(*report, "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR NOOR HADDAD")) << what;
        // Noor has no houses of her own, yet her planets can still be placed in Ada's. The heading
        // names people, not positions, so it is the same in both orders.
        const auto overlay = overlay_of(*report, "NOOR HADDAD PLANETS IN ADA LOVELACE HOUSES");
        ASSERT_FALSE(overlay.empty()) << what << "\n" << *report;
        EXPECT_TRUE(overlay.front().starts_with("Sun ")) << what;
        EXPECT_TRUE(std::ranges::any_of(overlay, [](const std::string& l) { return l.starts_with("Moon "); }));
        for (const auto& line : overlay)
            EXPECT_FALSE(line.starts_with("Ascendant") || line.starts_with("Midheaven")) << what << ": " << line;
    }
}

TEST(CalculateRelationshipChartView, a_person_without_a_birth_time_has_one_moon_in_the_natal_and_relationship_views) {
    // The record's UTC moment, local noon, as the Swiss Ephemeris has it;
    // the engine truncates positions to the minute.
    const std::string ephe = (fs::path(NIMBREL_BUILD_DIR) / "resources" / "ephemeris").string();
    // Sets the library's shared data path, so it must come before the calculation.
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    double moon[6];
    char err[256];
    // 17.0 is the hour of Noor's utc_time. A negative result means failure; on success moon[0] is
    // the longitude in degrees, the only one of the six values used here.
    ASSERT_GE(swe_calc_ut(swe_julday(1988, 3, 22, 17.0, SE_GREG_CAL), SE_MOON, SEFLG_SWIEPH, moon, err), 0) << err;
    constexpr const char* signs[] = {"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
                                     "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
    // Cutting to whole minutes before splitting keeps sign, degree and minute consistent. A
    // longitude of 47.51 gives 2850 minutes: sign 1 (Taurus), degree 17, minute 30, written "17°
    // 30' Taurus" in the natal view and "17Tau30" in the overlay.
    const int minutes = static_cast<int>(std::floor(moon[0] * 60));
    const int sign = minutes / (30 * 60), degree = minutes / 60 % 30, minute = minutes % 60;
    const std::string natal_moon = fmt::format("Moon: {}\u00b0 {:02}' {}", degree, minute, signs[sign]);
    const std::string overlay_moon = fmt::format("{}{}{:02}", degree, std::string(signs[sign]).substr(0, 3), minute);

    const auto engine = bundled_engine();
    auto use_engine = [&] { return Result<astrolog::AstrologEngine>(engine); };
    auto natal = calculate_personality_view(noor(), std::nullopt, use_engine);
    ASSERT_TRUE(natal) << natal.error();
    // Beside the Moon both views say its place is the noon chart's.
    const std::string noon_note = " (noon place: with the birth time unknown, it may be up to about 7\u00b0 off)";
    EXPECT_TRUE(holds(lines_of(*natal), natal_moon + noon_note)) << natal_moon << "\n" << *natal;

    for (const bool noor_first : {false, true}) {
        auto report = noor_first ? calculate_relationship_chart_view(noor(), ada(), std::nullopt, use_engine)
                                 : calculate_relationship_chart_view(ada(), noor(), std::nullopt, use_engine);
        ASSERT_TRUE(report) << report.error();
        const auto overlay = overlay_of(*report, "NOOR HADDAD PLANETS IN ADA LOVELACE HOUSES");
        const auto line = std::ranges::find_if(overlay, [](const std::string& l) { return l.starts_with("Moon "); });
        ASSERT_NE(line, overlay.end()) << *report;
        std::istringstream words(*line);
        std::string label, position;
        // The position is the second word of the line; what follows it, up to the note, is not
        // compared.
        words >> label >> position;
        EXPECT_EQ(position, overlay_moon) << *line;
        EXPECT_TRUE(line->ends_with(noon_note)) << *line;
    }
}

TEST(CalculateRelationshipChartView, failures_answer_the_user_message_and_log_the_technical_text) {
    // The script's stderr text must turn up in the log but not in the answer, which is how the
    // last case tells the two apart.
    FakeInstall failing(FakeInstall::Layout::Development, "#!/bin/sh\necho 'engine says no' >&2\nexit 1\n");
    const auto failing_engine = engine_for(failing);
    auto use_failing = [&] { return Result<astrolog::AstrologEngine>(failing_engine); };
    models::BirthData nameless = ada();
    nameless.name = " ";
    // Only the local date is moved; the UTC date stays in 1988, so the refusal has to come from
    // the local one.
    models::BirthData too_early = zoe();
    too_early.date = date::year{1700} / 1 / 1;
    // This record passes validation and fails only in the calculation, after an engine has been
    // made.
    models::BirthData no_utc_time = zoe();
    no_utc_time.utc_time.reset();

    struct Case {
        // More than a label: a name ending in "invalid" tells the loop below to expect that no
        // engine was requested.
        const char* what;
        models::BirthData person1, person2;
        std::function<Result<astrolog::AstrologEngine>()> make_engine;
        std::string answer;
        std::vector<std::string> logged;
    };
    // Ordered by how far the call gets: first record, second record, engine creation, calculation.
    // Each case pairs the exact answer for the user with log fragments that hold the fuller cause.
    const std::vector<Case> cases = {
        {"person 1 invalid", nameless, zoe(), use_failing, "Invalid input: Missing required field: name",
         {"ERROR nimbrel_app_lib::features::relationship_chart::api] Person 1 validation failed: Invalid birth data: "
          "Missing required field: name"}},
        {"person 2 invalid", ada(), too_early, use_failing, "Invalid input: Value out of range: Date must be between 1800 and 2399, got 1700",
         {"] Person 1 validated successfully",
          "ERROR nimbrel_app_lib::features::relationship_chart::api] Person 2 validation failed: Invalid birth data: Value out of range: "
          "Date must be between 1800 and 2399, got 1700"}},
        {"no engine installed", ada(), zoe(),
         [] { return Result<astrolog::AstrologEngine>(fail(NimbrelError::file_system("Could not find bundled resources"))); },
         "File system error occurred. Please check permissions and try again.",
         {"ERROR nimbrel_app_lib::features::relationship_chart::api] Failed to initialize Astrolog engine: File system "
          "error: Could not find bundled resources",
          "ERROR nimbrel_app_lib::features::relationship_chart::api] Error details: "}},
        {"person 2 lacks its UTC time", ada(), no_utc_time, use_failing,
         "Invalid input: UTC time not available in birth data",
         {"ERROR nimbrel_app_lib::features::relationship_chart::api] Relationship chart view calculation failed: "
          "Invalid birth data: UTC time not available in birth data",
          "ERROR nimbrel_app_lib::features::relationship_chart::api] Error details: "}},
        {"engine exits with a failure", ada(), zoe(), use_failing,
         "Chart calculation failed. Please check your input data and try again.",
         {"ERROR nimbrel_app_lib::features::relationship_chart::api] Relationship chart view calculation failed: "
          "Astrolog calculation failed: Command execution failed: Synastry aspects command failed (status exit "
          "status: 1): engine says no",
          "ERROR nimbrel_app_lib::features::relationship_chart::api] Error details: "}},
    };
    for (const auto& c : cases) {
        LogCapture capture(std::string(api_log) + "=info");
        int engines_made = 0;
        auto report = calculate_relationship_chart_view(c.person1, c.person2, std::nullopt, [&] {
            // Counted before the case's own factory runs, so an engine that could not be created
            // still counts as one request.
            ++engines_made;
            return c.make_engine();
        });
        ASSERT_FALSE(report) << c.what;
        EXPECT_EQ(report.error(), c.answer) << c.what;
        for (const auto& line : c.logged)
            EXPECT_TRUE(capture.contains(line)) << c.what << ": " << line << "\n" << capture.text();
        EXPECT_FALSE(capture.contains("Synastry calculation successful")) << c.what;
        // An invalid record never costs an installation check.
        EXPECT_EQ(engines_made, std::string_view(c.what).ends_with("invalid") ? 0 : 1) << c.what;
    }
}

} // namespace
