// The world news view's date checks, listing clean-up, engine command lines
// and prompt forms.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bundled_engine.hpp"
#include "machine_zone.hpp"
#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/parser.hpp"
#include "nimbrel_core/features/world_news/runs.hpp"
#include "nimbrel_core/features/world_news/service.hpp"

namespace {

using namespace nimbrel_core::features::world_news;
namespace fs = std::filesystem;

const std::string format_message = "Invalid date format. Expected YYYY-MM-DD";

// The text a date check leaves for the page, or nothing when both pass.
std::optional<std::string> date_check(const std::string& date) {
    if (!parser::validate_date_format(date))
        return format_message;
    if (auto range = parser::validate_date_range(date); !range)
        return range.error();
    return std::nullopt;
}

TEST(WorldNewsDates, FormatRangeAndCalendarChecks) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"2024-3-05", format_message},
        {"2024/03/05", format_message},
        {"2024-03-05-01", format_message},
        {"24-03-05", format_message},
        {"2024-13-05", format_message},
        {"2024-03-32", format_message},
        {"2024-00-10", format_message},
        // Days the month lacks: the engine would refuse them after the checks.
        {"2024-02-30", format_message},
        {"2023-02-29", format_message},
        {"2100-02-29", format_message},
        {"2024-04-31", format_message},
        {"2024-02-29", std::nullopt},
        {"1799-12-31", "Date must be between 1800 and 2399, got 1799"},
        {"2400-01-01", "Date must be between 1800 and 2399, got 2400"},
        {"1800-01-01", std::nullopt},
        {"2399-12-31", std::nullopt},
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(date_check(date), expected) << date;
}

// The view casts its charts at a moment of the date in the display zone,
// so a date that zone's clocks jumped over is refused with the others,
// before any engine is set up (skipped days from Python's zoneinfo). The
// days beside the jump and a day whose midnight alone was skipped pass; a
// month written "+8", which the form check reads as August, is read so here.
TEST(WorldNewsDates, ADayTheDisplayZoneSkippedIsRefused) {
    const std::tuple<const char*, std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"2011-12-30", "Pacific/Apia",
         "2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to "
         "2011-12-31."},
        {"2011-12-29", "Pacific/Apia", std::nullopt},
        {"2011-12-31", "Pacific/Apia", std::nullopt},
        {"1994-12-31", "Pacific/Kiritimati",
         "1994-12-31 did not exist in Pacific/Kiritimati: its clocks went from the end of 1994-12-30 straight to "
         "1995-01-01."},
        {"1993-+8-21", "Pacific/Kwajalein",
         "1993-08-21 did not exist in Pacific/Kwajalein: its clocks went from the end of 1993-08-20 straight to "
         "1993-08-22."},
        {"2026-03-08", "America/Havana", std::nullopt},
        {"2011-12-30", "UTC", std::nullopt},
    };
    for (const auto& [date, zone, refusal] : cases) {
        SCOPED_TRACE(std::string(date) + " " + zone.value_or("(none)"));
        const auto checked = runs::check_date(date, zone, "test");
        EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), refusal);
    }
    // Without a usable display zone, the machine's zone decides.
    MachineZone machine("Pacific/Apia");
    EXPECT_FALSE(runs::check_date("2011-12-30", std::nullopt, "test"));
    EXPECT_FALSE(runs::check_date("2011-12-30", std::string("Mars/Olympus"), "test"));
}

TEST(WorldNewsDates, RangeCheckOnItsOwn) {
    EXPECT_EQ(parser::validate_date_range("2024-03").error(), "Invalid date format");
    EXPECT_EQ(parser::validate_date_range("20x4-03-05").error(), "Invalid year");
    EXPECT_EQ(parser::validate_date_range("99999999999-03-05").error(), "Invalid year");
}

TEST(WorldNewsListings, SumPowerSummariesAreRemoved) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"no summary: only line endings change", "  1: a  \r\n  2: b\n\n  3: c\n", "  1: a  \n  2: b\n\n  3: c"},
        {"summary with leading spaces and its four lines",
         "  1: a\n   Sum power: 9.1 - Average power: 3\nCon: 1\nSun: 2\nNep: 0\nextra\n  2: b\n", "  1: a\n  2: b"},
        {"fewer than four lines after the summary", "  1: a\nSum power: 9\nCon: 1\n", "  1: a"},
        // The second summary falls among the first one's four lines and
        // starts no count: the fifth line after the first stays.
        {"two summaries three lines apart", "Sum power: 1\nx1\nx2\nSum power: 2\nx4\nkept5\nkept6\n",
         "kept5\nkept6"},
        {"a summary that is not at the line start stays", "total Sum power: 3\n", "total Sum power: 3"},
    };
    for (const auto& [name, input, expected] : cases)
        EXPECT_EQ(parser::remove_sum_power_section(input), expected) << name;
}

TEST(WorldNewsListings, HeadingIsShortenedWherePresent) {
    const std::string listing = "Astrolog 7.80 chart for Sun Jun 15, 2025\nsee Astrolog 7.80 chart here\n"
                                "Sum power: 1\nCon: 1\n";
    // The positions keep everything else, summaries and final line feed included.
    EXPECT_EQ(formatter::format_planetary_positions(listing),
              "Chart for Sun Jun 15, 2025\nsee Chart here\nSum power: 1\nCon: 1\n");
    EXPECT_EQ(formatter::format_mundane_aspects(listing), "Chart for Sun Jun 15, 2025\nsee Chart here");
    EXPECT_EQ(formatter::format_planetary_positions("Astrolog 7.8 chart"), "Astrolog 7.8 chart");
}

// Noon UT of 2025-06-15 from the bundled engine: an excerpt of the "-v"
// chart and of the "-a" aspect list of that moment.
constexpr const char* noon_positions =
    "Astrolog 7.80 chart for Sun Jun 15, 2025 12:00pm (ST Zone 0W)   0:00E 51:29N\n"
    "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses\n"
    "\n"
    "Sun : 24Gem38   - 0:00' (-) [10th house] [-] +0.954  -  House cusp  1: 25Vir47\n"
    "Venu:  9Tau27   - 2:38' (R) [ 8th house] [d] +1.038  -  House cusp  4: 24Sag30\n"
    "Mars: 28Leo57   + 1:13' (-) [11th house] [-] +0.556  -  House cusp  5:  0Aqu51\n"
    "Jupi:  1Can16   - 0:09' (X) [10th house] [f] +0.227  -  House cusp  6:  1Pis24\n"
    "Satu:  1Ari17   - 2:10' (f) [ 7th house] [X] +0.045  -  House cusp  7: 25Pis47\n"
    "Uran: 28Tau54   - 0:12' (f) [ 9th house] [-] +0.053  -  House cusp  8: 19Ari09\n"
    "Nept:  2Ari04   - 1:18' (-) [ 7th house] [-] +0.010  -  House cusp  9: 18Tau45\n"
    "Nort: 22Pis44 R + 0:00' (-) [ 6th house] [-] -0.052  Ear  0   3   3   6   M:13\n"
    "Lili:  8Sco57   - 3:43' (R) [ 2nd house] [d] +0.111  Wat  2   3   2   7   A: 9\n"
    "East: 23Vir29   + 0:00' (-) [12th house] [-] +392.6\n"
    "Asce: 25Vir47   + 0:00'     [ 1st house]     +254.6\n";

TEST(WorldNewsListings, AspectLinesAreMarkedWithTheirMotion) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Narrower than exact and closing: a day later the engine lists +0:09'.
        {"  9: Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01' - power:  7.98",
         "  9: Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01' (applying) - power:  7.98"},
        // Wider than exact and opening: Mars runs ahead of Uranus's square.
        {" 10:    Mars (Leo) Squ (Tau) Uranus     - orb: +0:02' - power:  7.15",
         " 10:    Mars (Leo) Squ (Tau) Uranus     - orb: +0:02' (separating) - power:  7.15"},
        // A conjunction is always "+"; Saturn is still catching Neptune up.
        {"  8:  Saturn (Ari) Con (Ari) Neptune    - orb: +0:46' - power:  8.00",
         "  8:  Saturn (Ari) Con (Ari) Neptune    - orb: +0:46' (applying) - power:  8.00"},
        // An opposition is always "-"; Venus moves back toward Lilith.
        {" 20:   Venus (Tau) Opp (Sco) Lilith     - orb: -0:29' - power:  4.20",
         " 20:   Venus (Tau) Opp (Sco) Lilith     - orb: -0:29' (separating) - power:  4.20"},
        // Cut, two-word and full names of the listing's four-letter bodies,
        // the retrograde Node and the fast-moving angles among them.
        {" 42: North N [Pis] Opp (Vir) East Point - orb: -0:45' - power:  2.24",
         " 42: North N [Pis] Opp (Vir) East Point - orb: -0:45' (separating) - power:  2.24"},
        {" 17:  Uranus (Tau) Tri (Vir) Ascendant  - orb: -3:07' - power:  4.64",
         " 17:  Uranus (Tau) Tri (Vir) Ascendant  - orb: -3:07' (applying) - power:  4.64"},
        // Pallas is not in the chart excerpt: nothing is guessed.
        {"  5:     Sun (Gem) Tri [Aqu] Pallas     - orb: -0:28' - power:  9.87",
         "  5:     Sun (Gem) Tri [Aqu] Pallas     - orb: -0:28' - power:  9.87"},
        // An aspect whose angle is not known stays unmarked as well.
        {"  3:     Sun (Gem) Xyz (Tau) Venus      - orb: +1:00' - power:  1.00",
         "  3:     Sun (Gem) Xyz (Tau) Venus      - orb: +1:00' - power:  1.00"},
        {"Chart for Sun Jun 15, 2025 12:00pm (ST Zone 0W)   0:00E 51:29N",
         "Chart for Sun Jun 15, 2025 12:00pm (ST Zone 0W)   0:00E 51:29N"},
    };
    std::string listing, marked;
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(formatter::mark_aspect_motion(line, noon_positions), expected);
        listing += line + "\n\n";
        marked += expected + "\n\n";
    }
    // A whole listing keeps its other lines and line feeds.
    EXPECT_EQ(formatter::mark_aspect_motion(listing, noon_positions), marked);

    // Bodies at the same speed: the angle holds, so there is no motion to tell.
    const std::string still = "Sun : 24Gem38   - 0:00' (-) [10th house] [-] +0.500\n"
                              "Mars: 28Leo57   + 1:13' (-) [11th house] [-] +0.500\n";
    const std::string sextile = " 18:     Sun (Gem) Sex (Leo) Mars       - orb: +4:19' - power:  4.59";
    EXPECT_EQ(formatter::mark_aspect_motion(sextile, still), sextile);
}

class WorldNewsCommands : public ::testing::Test {
protected:
    static std::vector<std::string> positions(const std::string& date, std::optional<std::string> zone) {
        auto built = service::build_planetary_positions_command(engine, ephemeris, date, zone);
        EXPECT_TRUE(built) << (built ? "" : built.error());
        return built ? built->arguments : std::vector<std::string>{};
    }
    static std::vector<std::string> aspects(const std::string& date, std::optional<std::string> zone) {
        auto built = service::build_mundane_aspects_command(engine, ephemeris, date, zone);
        EXPECT_TRUE(built) << (built ? "" : built.error());
        return built ? built->arguments : std::vector<std::string>{};
    }
    static inline const fs::path engine = "/opt/nimbrel/astrolog";
    static inline const fs::path ephemeris = "/opt/nimbrel/ephemeris";
};

TEST_F(WorldNewsCommands, NoonOfTheDateInTheDisplayZone) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"2025-06-15", "UTC", "0"},
        {"2025-01-15", "America/New_York", "5"},
        {"2025-07-01", "America/New_York", "4"},
        // 9 March 2025: midnight is still winter time, noon is summer time.
        {"2025-03-09", "America/New_York", "4"},
        {"2025-06-15", "Asia/Kolkata", "-5.50"},
    };
    for (const auto& [date, zone, engine_zone] : cases) {
        auto d = date.substr(0, 4), m = date.substr(5, 2), day = date.substr(8, 2);
        EXPECT_EQ(positions(date, zone),
                  (std::vector<std::string>{"-q", m, day, d, "12:00pm", "-z", engine_zone, "-v", "-YQ", "0"}))
            << date << " " << zone;
        EXPECT_EQ(aspects(date, zone),
                  (std::vector<std::string>{"-q", m, day, d, "12:00pm", "-z", engine_zone, "-a", "-YQ", "0"}))
            << date << " " << zone;
    }
    auto built = service::build_planetary_positions_command(engine, ephemeris, "2025-06-15", std::nullopt);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->program, engine);
    EXPECT_EQ(built->environment,
              (std::vector<std::pair<std::string, std::string>>{{"SE_EPHE_PATH", ephemeris.string()}}));
    EXPECT_EQ(built->working_directory, std::nullopt);
}

TEST_F(WorldNewsCommands, WithoutAUsableDisplayZoneTheMachineZoneAtNoon) {
    const MachineZone machine("America/Chicago");
    for (const std::optional<std::string>& zone : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("Mars/Olympus_Mons")}) {
        EXPECT_EQ(positions("2025-01-15", zone)[6], "6") << zone.value_or("(none)");
        EXPECT_EQ(aspects("2025-07-15", zone)[6], "5") << zone.value_or("(none)");
    }
}

TEST_F(WorldNewsCommands, ADateWithoutThreePartsIsRefused) {
    for (const char* date : {"2025/06/15", "2025-06", ""}) {
        EXPECT_EQ(service::build_planetary_positions_command(engine, ephemeris, date, std::nullopt).error(),
                  "Invalid date format")
            << date;
        EXPECT_EQ(service::build_mundane_aspects_command(engine, ephemeris, date, std::nullopt).error(),
                  "Invalid date format")
            << date;
    }
}

TEST(WorldNewsListings, PointsOfThePlaceAreLeftOutOfTheWorldsAspects) {
    // A noon chart at Greenwich: its angles, the Vertex, the East Point and
    // Fortune say where the chart was cast, not what the world's sky does.
    const std::string listing = "Chart for Sun Jun 15, 2025 12:00pm (ST Zone 0W)   0:00E 51:29N\n"
                                "\n"
                                "  1:     Sun (Gem) Con (Gem) Midheaven  - orb: +0:12' - power: 30.10\n"
                                "  2:    Moon (Cap) Con (Cap) Ascendant  - orb: +1:01' - power: 20.00\n"
                                "  3: Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01' - power:  7.98\n"
                                "  4:    Mars (Leo) Squ (Sco) Vertex     - orb: +0:30' - power:  6.00\n"
                                "  5:   Venus (Tau) Tri (Vir) East Point - orb: +0:40' - power:  5.00\n"
                                "  6:   Pluto (Aqu) Opp (Leo) Fortune    - orb: -0:50' - power:  4.00\n"
                                "  7:  Uranus (Tau) Sex [Pis] North Node - orb: +1:20' - power:  3.00\n"
                                " 10: Ascenda (Vir) Squ (Gem) Midheaven  - orb: +1:11' - power:  2.00\n"
                                " 11:   Venus [Tau] Squ (Leo) Mars       - orb: -2:00' - power:  1.00\n";
    EXPECT_EQ(formatter::leave_out_place_points(listing),
              "Chart for Sun Jun 15, 2025 12:00pm (ST Zone 0W)   0:00E 51:29N\n"
              "\n"
              "  1: Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01' - power:  7.98\n"
              "  2:  Uranus (Tau) Sex [Pis] North Node - orb: +1:20' - power:  3.00\n"
              "  3:   Venus [Tau] Squ (Leo) Mars       - orb: -2:00' - power:  1.00\n");
}

TEST(WorldNewsListings, TheBundledEnginesNoonAspectsHoldOnlyTheWorldsBodies) {
    const auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    const auto engine = nimbrel_test::bundled_engine(*resources);
    auto built = service::build_mundane_aspects_command(engine.binary_path(), engine.ephemeris_path(), "2025-06-15",
                                                        "UTC");
    ASSERT_TRUE(built) << built.error();
    auto run = engine.execute_command(*std::move(built), 30);
    ASSERT_TRUE(run && run->status.success());
    const auto aspects = formatter::format_mundane_aspects(run->stdout_text);
    for (const char* point : {"Ascendant", "Midheaven", "Vertex", "East Point", "Fortune", "Ascenda", "Midheav"})
        EXPECT_EQ(aspects.find(point), std::string::npos) << point << "\n" << aspects;
    // swetest at 12:00 UT: Jupiter 91.2784, Saturn 1.2982, a square 0.0198°
    // (1') narrower than exact; the list starts again at 1.
    EXPECT_NE(aspects.find("Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01'"), std::string::npos) << aspects;
    EXPECT_NE(aspects.find("\n  1: "), std::string::npos) << aspects;
}

TEST(WorldNewsPrompt, PastAndFutureFormsAroundToday) {
    const date::year_month_day today = date::year{2025} / 6 / 15;
    const std::string rule = "==================\n\n";

    const auto present = formatter::generate_ai_prompt("2025-06-15", today);
    const auto past = formatter::generate_ai_prompt("1999-12-31", today);
    const auto future = formatter::generate_ai_prompt("2025-06-16", today);
    for (const auto* prompt : {&present, &past, &future}) {
        EXPECT_TRUE(prompt->starts_with(rule)) << *prompt;
        EXPECT_NE(prompt->substr(rule.size(), 1), "=") << *prompt;
        EXPECT_NE(prompt->find("orb of less than 1 degree"), std::string::npos);
        EXPECT_NE(prompt->find("(Nodes, Jupiter, Saturn, Chiron, Uranus, Neptune, Pluto)"), std::string::npos);
    }
    // The lists go by the motion marks; the orb's sign is named for what it is.
    for (const auto* prompt : {&present, &future}) {
        EXPECT_NE(prompt->find("separating aspects (marked \"(separating)\")"), std::string::npos) << *prompt;
        EXPECT_NE(prompt->find("applying aspects (marked \"(applying)\")"), std::string::npos) << *prompt;
        EXPECT_EQ(prompt->find("(marked \"-\")"), std::string::npos) << *prompt;
        EXPECT_EQ(prompt->find("(marked \"+\")"), std::string::npos) << *prompt;
        EXPECT_NE(prompt->find("narrower (\"-\") or wider (\"+\") than exact, not whether the aspect is applying"),
                  std::string::npos)
            << *prompt;
    }
    EXPECT_TRUE(present.starts_with(rule + "Do a web search for news for 2025-06-15 and the last few days."))
        << present;
    EXPECT_NE(present.find("\"astrology links\""), std::string::npos);
    EXPECT_TRUE(past.starts_with(rule + "Do a web search for news for 1999-12-31 and the last few days."));

    EXPECT_EQ(future.find("2025-06-16"), std::string::npos) << future;
    EXPECT_EQ(future.find("web search for news"), std::string::npos);
    EXPECT_NE(future.find("imaginary"), std::string::npos);
    EXPECT_NE(future.find("not predictions or guarantees"), std::string::npos);

    // Texts that are no calendar date take the search form, whatever their year.
    for (const char* date : {"2999-02-30", "tomorrow", "2999-1-1x"})
        EXPECT_TRUE(formatter::generate_ai_prompt(date, today)
                        .starts_with(rule + "Do a web search for news for " + date + " and the last few days."))
            << date;
}

} // namespace
