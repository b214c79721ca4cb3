/*
 * Checks the weekly report from raw run output to finished text. Most tests write run outcomes by
 * hand, turn them into step results, let the assembly pick them out by run name into the week's
 * data, and compare the formatted report or one section of it. Others fill the week's data
 * directly or call the small formatting helpers. A recurring rule is that a failed run must be
 * reported as a failure and never as a week in which nothing happens. The reports are formatted
 * with one fixed current time.
 */
#include "nimbrel_core/features/weekly_planner/formatter.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace {

// A run's outcome as the tests write it, and the steps the week's assembly
// reads from it.
struct Outcome {
    // The assembly finds a run by this name, so a misspelt one counts as a run that does not
    // exist.
    std::string name;
    std::string output;
    // Reaches the step only when success is false; a successful run may leave it empty.
    std::optional<std::string> error;
    // Defaults to failure, so a run meant to succeed has to say so.
    bool success = false;
};

// Keeps the order of the runs. Each step starts as a listing holding the output, and for a failed
// run that listing is replaced by an error, so any output written beside success = false is lost.
std::vector<nimbrel_core::astrolog::run_plan::StepResult> steps(const std::vector<Outcome>& runs) {
    std::vector<nimbrel_core::astrolog::run_plan::StepResult> out;
    for (const auto& r : runs) {
        nimbrel_core::astrolog::run_plan::StepResult step{r.name, "", nimbrel_core::astrolog::listing_clock::ClockListing{r.output, {}}};
        if (!r.success)
            step.listing = std::unexpected(nimbrel_core::astrolog::run_plan::FailedRun{std::nullopt, "exit status: 1", r.error.value_or("")});
        out.push_back(std::move(step));
    }
    return out;
}


using namespace nimbrel_core::features::weekly_planner;
using service::WeeklyPlannerData;
namespace helpers = formatter::helpers;

// Midnight UTC on 7 January 2024, the day before the week used in several tests. Passing it in
// keeps the reports from depending on the clock of the machine that runs them.
const auto fixed_now = std::chrono::sys_seconds{date::sys_days{date::year{2024} / 1 / 7}};

// Cuts from the first occurrence of the heading up to the next long dashed rule, which is left
// out; the shorter dashes under table headings do not end a section. If no rule follows, end is
// npos and substr stops at the end of the report. A missing heading gives an empty string. The
// closing prompt repeats the section names, so the cut relies on the sections coming before it.
std::string section(const std::string& report, std::string_view heading) {
    const auto at = report.find(heading);
    if (at == std::string::npos)
        return {};
    const auto end = report.find("------------------------------------------------------------", at);
    return report.substr(at, end - at);
}

TEST(WeeklyPlannerReport, PromptListsTheSectionsGivenAndIsOtherwiseFixed) {
    using formatter::sections::DataSection;
    // With all six sections given, the prompt carries its full guidance, and the exact text is
    // pinned here, including the dashed rule it opens with.
    const DataSection all[] = {DataSection::MoonActivity,     DataSection::MundaneAspects,
                               DataSection::PersonalTransits, DataSection::LongTermTransits,
                               DataSection::Combustion,       DataSection::CriticalDegrees};
    const std::string expected = std::string(60, '-') + "\n\n" +
                                 "You are an expert astrologer analyzing this weekly planner data.\n"
                                 "\n"
                                 "Please provide a comprehensive interpretation that helps the user\n"
                                 "understand the astrological influences for this week.\n"
                                 "\n"
                                 "DATA SECTIONS:\n"
                                 "\n"
                                 "1. MOON ACTIVITY: Lunar cycles including VOC periods, sign changes, and phases\n"
                                 "2. MUNDANE ASPECTS: Collective planetary aspects affecting everyone\n"
                                 "3. PERSONAL TRANSITS: Individual transits to your natal chart\n"
                                 "4. LONG-TERM TRANSITS: Outer planet influences with power rankings\n"
                                 "5. COMBUSTION/CAZIMI: Mercury and Venus proximity to the Sun\n"
                                 "6. CRITICAL DEGREES: Planets at significant degrees (0\u00b0, 29\u00b0, 28\u00b030'+)\n"
                                 "\n"
                                 "PRIORITIZATION:\n"
                                 "\n"
                                 "- Focus on exact aspects and transits (closer orbs = stronger influence)\n"
                                 "- Pay attention to applying vs separating trends\n"
                                 "- Consider VOC periods for timing decisions\n"
                                 "- Note critical degrees for heightened planetary energy\n"
                                 "- Emphasize personal transits over mundane aspects for individual guidance\n"
                                 "\n"
                                 "TIMING MARKERS:\n"
                                 "\n"
                                 "- Applying = getting stronger, Separating = getting weaker\n"
                                 "- VOC periods = avoid new beginnings, good for completion\n"
                                 "- Cazimi = heart of the Sun, powerful but brief influence\n"
                                 "- Anaretic degrees = urgent, crisis energy requiring action\n"
                                 "\n"
                                 "INTERPRETATION GUIDELINES:\n"
                                 "\n"
                                 "- Synthesize multiple factors rather than listing individual aspects\n"
                                 "- Provide practical guidance for the week ahead\n"
                                 "- Balance optimism with realistic cautions\n"
                                 "- Consider the overall energy flow and themes\n"
                                 "- Suggest optimal timing for important activities\n";
    EXPECT_EQ(formatter::sections::format_ai_interpretation_prompt(all), expected);

    // A week without a person carries the Moon and the mundane aspects only,
    // and its prompt names no other section.
    WeeklyPlannerData everyone;
    // Only the dates are set: no person, no natal data and no lists. The report still has to
    // choose its sections, and from them the prompt's.
    everyone.start_date = "2024-01-08";
    everyone.end_date = "2024-01-14";
    const auto report = service::format_weekly_planner_output(everyone, fixed_now);
    // The length is the distance between the two headings, so the slice ends just before
    // PRIORITIZATION and an extra numbered section could not slip through the comparison.
    const auto listed = report.substr(report.find("DATA SECTIONS:\n"), report.find("PRIORITIZATION:") - report.find("DATA SECTIONS:\n"));
    EXPECT_EQ(listed, "DATA SECTIONS:\n\n"
                      "1. MOON ACTIVITY: Lunar cycles including VOC periods, sign changes, and phases\n"
                      "2. MUNDANE ASPECTS: Collective planetary aspects affecting everyone\n\n");
    // Nor does it ask about what only those sections show.
    const std::string prompt = report.substr(report.find("You are an expert astrologer"));
    // The search is case-sensitive and starts at the prompt's first sentence, so it covers the
    // guidance lines and not the report above them.
    for (const char* absent : {"critical degrees", "personal transits", "Cazimi", "Anaretic"})
        EXPECT_EQ(prompt.find(absent), std::string::npos) << absent << "\n" << prompt;
    // The blank line straight after the VOC line matters: in the full prompt the Cazimi and
    // Anaretic lines stand there, so this shows that they were dropped without leaving a gap.
    EXPECT_NE(prompt.find("- Applying = getting stronger, Separating = getting weaker\n"
                          "- VOC periods = avoid new beginnings, good for completion\n\n"),
              std::string::npos)
        << prompt;
    EXPECT_EQ(report.find("ALERTS"), std::string::npos);
}

TEST(WeeklyPlannerReport, Helpers) {
    using service::parse_datetime_for_sorting;
    // The result is year, month, day, hour, minute, in that order, so that plain tuple comparison
    // sorts by time. Twelve o'clock is the special case: 12:05am becomes hour 0 and 12:30pm stays
    // 12.
    EXPECT_EQ(parse_datetime_for_sorting("1/8/2024", "12:05am"), std::make_tuple(2024, 1u, 8u, 0u, 5u));
    EXPECT_EQ(parse_datetime_for_sorting("2024-01-11", "12:30pm"), std::make_tuple(2024, 1u, 11u, 12u, 30u));
    // Date and time are read separately. An unreadable date falls back to 1 January 2025 while the
    // time is still used, here 3 + 12 = 15 with the upper-case PM accepted.
    EXPECT_EQ(parse_datetime_for_sorting("x", "3:24PM"), std::make_tuple(2025, 1u, 1u, 15u, 24u));
    EXPECT_EQ(helpers::get_day_of_week("1/8/2024"), "Mon");
    EXPECT_EQ(helpers::get_day_of_week("2026-01-03"), "Sat");
    // A date that has the right shape but does not exist gives an empty name rather than rolling
    // over into March.
    EXPECT_EQ(helpers::get_day_of_week("2025-02-30"), "");
    EXPECT_EQ(helpers::expand_aspect_name("Sex"), "Sextile");
    // An abbreviation without a known long form is returned as it came, so an unfamiliar aspect
    // still shows in the report.
    EXPECT_EQ(helpers::expand_aspect_name("Qui"), "Qui");
    namespace voc = nimbrel_core::astrolog::voc_parser;
    // The period crosses midnight and a change of date: 10 minutes up to midnight and 20 after it
    // make 0:30, which is also the duration that the period itself carries.
    const voc::VocPeriod period{{"1/8/2024", "11:50pm", voc::VoidOfCourse{"0:30"}},
                                {"1/9/2024", "12:20am", voc::SignChange{"Aries", "Taurus"}}};
    EXPECT_EQ(helpers::calculate_voc_duration(period), "0:30");
}

// A slow transit's heading at the week's end comes from where the bodies
// are going then, not from its two orbs: Saturn at 3°00' Pisces sextile a
// natal Sun at 2°00' Capricorn (the separation 61°, one degree wide).
TEST(WeeklyPlannerReport, SlowTransitTrendsFollowTheBodiesAtTheWeeksEnd) {
    using nimbrel_core::astrolog::motion::BodyMotion;
    const parser::data_structures::LongTermTransit t{"Saturn", "Pis", "Sex", "Cap", "Sun", "1:00", 1.0, 5, 1, 1};
    // The natal Sun has a speed in the listing but must be treated as fixed. In the forward case
    // Saturn moves 0.1° a day, so the separation grows from 61°; if the Sun's 1.01° were counted
    // as well, the separation would shrink and the answer would turn to Applying.
    const std::vector<BodyMotion> natal = {{"Sun", 272.0, 1.01}};
    // Saturn stays at 333°, which is 3° Pisces, in every case; only the speed changes. The body
    // goes by its four-letter listing name here and by its full name in the transit, and the trend
    // has to match the two.
    auto sky = [](double speed) { return std::vector<BodyMotion>{{"Satu", 333.0, speed}}; };
    auto nearer = t;
    // The text and the number are two separate fields and have to be changed together to describe
    // the same orb.
    nearer.orb = "0:30";
    nearer.orb_degrees = 0.5;
    struct Case {
        const char* what;
        std::vector<parser::data_structures::LongTermTransit> end;
        std::vector<BodyMotion> sky, natal;
        const char* trend;
    } cases[] = {
        {"missing at the end", {}, sky(0.1), natal, "Unknown"},
        {"no places", {nearer}, {}, natal, "Unknown"},
        // Moving on, Saturn widens the sextile; its orb a minute narrower
        // (a pass of exact inside the week) does not make it apply.
        {"forward", {nearer}, sky(0.1), natal, "Separating"},
        {"retrograde", {nearer}, sky(-0.1), natal, "Applying"},
        // Equal orbs near a station: still heading somewhere.
        {"equal orbs", {t}, sky(-0.002), natal, "Applying"},
        {"listed stationary", {t}, sky(0.0), natal, "Stable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are the transit, the lists at the start and at the end, then the moving
        // and the natal bodies. A transit absent from the end list is Unknown even though the
        // bodies are given, and so is one whose bodies are not. Only a speed of exactly 0.0 gives
        // Stable; -0.002 still counts as moving.
        EXPECT_EQ(helpers::calculate_transit_trend(t, {t}, c.end, c.sky, c.natal), c.trend);
    }
    // A conjunction's orb has no sign: whichever body is ahead decides.
    const parser::data_structures::LongTermTransit con{"Jupiter", "Can", "Con", "Can", "Sun", "0:10", 0.17, 20, 1, 1};
    const std::vector<BodyMotion> sun = {{"Sun", 102.0, 0.95}};
    // Jupiter is 0.17° past the natal Sun at 102° and moving on, so the gap opens. In the next
    // line it is 0.17° short of the Sun with the same speed, so the gap closes, although the orb
    // listed is the same 0:10.
    EXPECT_EQ(helpers::calculate_transit_trend(con, {con}, {con}, {{"Jupi", 102.17, 0.2}}, sun), "Separating");
    EXPECT_EQ(helpers::calculate_transit_trend(con, {con}, {con}, {{"Jupi", 101.83, 0.2}}, sun), "Applying");
}

TEST(WeeklyPlannerReport, SectionsOfAPersonsWeek) {
    WeeklyPlannerData data;
    data.start_date = "2024-01-08";
    data.end_date = "2024-01-14";
    data.has_natal_data = true;
    data.birth_time_known = true;
    data.person_name = "Ada";
    data.display_timezone = "UTC";
    // Given in the wrong order on purpose of the check below, which expects 11 January before 13
    // January: the report sorts the phases by date.
    data.lunar_phases = {{"2024-01-13", "1:00am", "First Quarter"}, {"2024-01-11", "6:57am", "New Moon"}};
    // The orb is printed from its text and the power is rounded to two places, 25.336 to 25.34, as
    // the table row below expects.
    data.aspect_list = {{"Sun", "", "Con", "", "Mercury", "+0:12", 0.2, 25.336, 1, "Separating"}};
    data.combustion = {{"Mercury", 5.0, 4.5, parser::combustion::CombustionLevel::Combust,
                        parser::combustion::CombustionLevel::Combust, parser::combustion::CombustionTrend::Applying}};
    data.critical_degrees = {{"Mars", "Ari", 29 + 5 / 60.0, 29, 5, parser::critical_degrees::CriticalDegreeKind::Anaretic}};
    // This text is made before the mundane aspects are filled in further down. The later checks on
    // it still see the week without them.
    const auto report = service::format_weekly_planner_output(data, fixed_now);
    EXPECT_EQ(section(report, "MOON ACTIVITY:"), "MOON ACTIVITY:\n\nNo VOC periods this week\n\nNo sign changes this "
                                                 "week\n\nLunar Phases:\nThu Jan 11 6:57am: New Moon\n"
                                                 "Sat Jan 13 1:00am: First Quarter\n");
    EXPECT_NE(report.find("\n   1 | Sun Conjunction Mercury |  +0:12 | 25.34 | Separating\n"), std::string::npos);
    EXPECT_EQ(section(report, "COMBUSTION/CAZIMI STATUS:"),
              "COMBUSTION/CAZIMI STATUS:\n\nMercury: COMBUST (5.0° → 4.5°, Applying)\n");

    // A conjunction with the Sun perfected inside the week is named; a
    // square to the Sun or another planet's conjunction is not.
    data.mundane_aspects = {{"1/10/2024", "2:24pm", "Sun", "Cap", "Con", "Cap", "Mercury"},
                            {"1/11/2024", "1:00am", "Sun", "Cap", "Squ", "Ari", "Mercury"},
                            {"1/12/2024", "3:00am", "Sun", "Cap", "Con", "Cap", "Venus"}};
    // Formats again, because the data has changed. Of the three aspects only the first is both a
    // conjunction and between the Sun and Mercury, the one planet in the combustion list, so its
    // time alone is added to the line.
    EXPECT_EQ(section(service::format_weekly_planner_output(data, fixed_now), "COMBUSTION/CAZIMI STATUS:"),
              "COMBUSTION/CAZIMI STATUS:\n\nMercury: COMBUST (5.0° → 4.5°, Applying), exact conjunction Wed Jan 10 "
              "2:24pm\n");
    // Minutes are padded to two digits, 29°05' and not 29°5'.
    EXPECT_EQ(section(report, "CRITICAL DEGREES:"), "CRITICAL DEGREES:\n\nAnaretic (29°):\n- Mars at 29°05' Ari\n\n");
    EXPECT_NE(report.find("PERSONAL TRANSITS:\n\nNo planetary transits this week\n\nNo Moon transits this week\n"),
              std::string::npos);
    EXPECT_NE(report.find("LONG-TERM TRANSITS:\n\nNo significant long-term transits this week\n"), std::string::npos);
    // Every section is there, and the prompt lists each.
    using formatter::sections::DataSection;
    const DataSection all[] = {DataSection::MoonActivity,     DataSection::MundaneAspects,
                               DataSection::PersonalTransits, DataSection::LongTermTransits,
                               DataSection::Combustion,       DataSection::CriticalDegrees};
    // The prompt has to be the very end of the report, with nothing after it.
    EXPECT_TRUE(report.ends_with(formatter::sections::format_ai_interpretation_prompt(all)));
}

TEST(WeeklyPlannerReport, FailedRunsAreNotAnEmptySky) {
    // Day 3, the phases of the next month, the aspect list and the start
    // positions failed; everything else ran and listed nothing.
    std::vector<Outcome> results;
    // Day k is the k-th day of the week, counted from 1. With the week starting on Monday 29
    // December, the failed day 3 is Wednesday 31 December, the day named in the report line
    // checked below.
    for (int k = 1; k <= 7; ++k)
        results.push_back({"mundane_aspects_day_" + std::to_string(k), "", k == 3 ? std::optional<std::string>("x")
                                                                                  : std::nullopt, k != 3});
    results.push_back({"positions_start", "", "x", false});
    results.push_back({"aspect_list", "", "x", false});
    // This run succeeded with empty output, which means that no phases were found. It stands next
    // to the failed listing for the following month so that the two outcomes can be told apart in
    // one report.
    results.push_back({"lunar_phases", "", std::nullopt, true});
    results.push_back({std::string(service::next_month_lunar_phases_run), "", "x", false});
    nimbrel_core::models::BirthData person;
    person.name = "Ada";
    // The week runs from December into January, so the phases come from two monthly listings, and
    // the failure of one must not hide the result of the other.
    auto data = service::assemble_weekly_data(steps(results), "2025-12-29", "2026-01-04", person, true, true, std::nullopt);
    ASSERT_TRUE(data);
    const auto report = service::format_weekly_planner_output(*data, fixed_now);
    EXPECT_EQ(report.find("No lunar phases this week"), std::string::npos);
    // Only the next month's listing failed: the first month is kept, the loss said.
    EXPECT_NE(report.find("No lunar phases before January 2026\nLunar phases of January 2026: calculation failed\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Calculation failed for Wed Dec 31: aspects of those days are missing\n"), std::string::npos);
    EXPECT_NE(report.find("Major aspects in effect: calculation failed\n"), std::string::npos);
    EXPECT_NE(report.find("CRITICAL DEGREES:\n\nCritical degrees: calculation failed\n"), std::string::npos);

    // Without a person no positions were computed: no critical degrees section at all.
    auto mundane = service::assemble_weekly_data(steps(results), "2025-12-29", "2026-01-04", std::nullopt, false, false,
                                                 std::nullopt);
    ASSERT_TRUE(mundane);
    const auto text = service::format_weekly_planner_output(*mundane, fixed_now);
    // The same failed steps are used again, including the start positions. Since a week without a
    // person has no such section, their failure must not bring its heading into the report.
    EXPECT_EQ(text.find("CRITICAL DEGREES:\n"), std::string::npos);
    EXPECT_EQ(text.find("PERSONAL TRANSITS:\n"), std::string::npos);
}

// A person's week whose runs failed or could not be built: each section
// says so once, in the report's own failure line.
TEST(WeeklyPlannerReport, APersonsFailedRunsAreSaid) {
    // A complete week in which every run succeeded. Each case below works on a copy of it and
    // takes away only the runs it names, so whatever changes in the report is due to those runs.
    std::vector<Outcome> base;
    for (int k = 1; k <= 7; ++k) {
        base.push_back({"mundane_aspects_day_" + std::to_string(k), "", std::nullopt, true});
        base.push_back({"personal_transits_day_" + std::to_string(k), "", std::nullopt, true});
    }
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/listings/weekly/positions_mar2025.txt");
    // Reads the whole file into one string. A file that cannot be opened gives an empty string
    // here without an error, and would show up only in the later checks that need Mercury's
    // position.
    const std::string positions((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    base.push_back({"long_term_transits_start",
                    "  1: trans  Saturn (Pis) Sex natal [Cap] Sun - neg 2:06' - power: 20.00\n", std::nullopt, true});
    base.push_back({"long_term_transits_end",
                    "  1: trans  Saturn (Pis) Sex natal [Cap] Sun - neg 2:00' - power: 20.10\n", std::nullopt, true});
    // Saturn two degrees short of the sextile and moving on: it applies.
    base.push_back({std::string(service::long_term_motion_end_run),
                    "Satu:  2Pis06'00   - 2:19' (f) [ 6th house] [-] +0.100\n", std::nullopt, true});
    // Natal Sun at 4°06′ Capricorn is 274.1° and Saturn at 2°06′ Pisces is 332.1°, so they are 58°
    // apart. Saturn's +0.100 a day brings that towards 60°, which gives the Applying checked at
    // the end of this test.
    base.push_back({std::string(service::natal_positions_run),
                    "Sun :  4Cap06'00   - 0:00' (-) [ 9th house] [-] +1.019\n", std::nullopt, true});
    base.push_back({"positions_start", positions, std::nullopt, true});
    // Both ends share one listing. The checks on the intact week ask only that Mercury is listed,
    // not how it moved.
    base.push_back({"positions_end", positions, std::nullopt, true});
    base.push_back({"lunar_phases", "", std::nullopt, true});
    // Formats the week with the named runs taken away in one of two ways: as runs that failed, or,
    // with drop set, under a name the assembly does not look for, as if they had never been made.
    // Both have to lead to a failure line.
    auto without = [&](std::vector<std::string> gone, bool drop) {
        auto results = base;
        for (auto& r : results)
            if (std::ranges::find(gone, r.name) != gone.end()) {
                r.success = false;
                r.output.clear();
                r.error = "x";
                if (drop)
                    r.name = "never_built";
            }
        nimbrel_core::models::BirthData person;
        person.name = "Ada";
        auto data = service::assemble_weekly_data(steps(results), "2024-01-08", "2024-01-14", person, true, true, "UTC");
        EXPECT_TRUE(data);
        // The check above does not stop the lambda, since the fatal form cannot be used in a
        // function that returns a value. An empty string is returned instead of reading data that
        // is not there.
        return data ? service::format_weekly_planner_output(*data, fixed_now) : std::string();
    };
    std::vector<std::string> personal;
    for (int k = 1; k <= 7; ++k)
        personal.push_back("personal_transits_day_" + std::to_string(k));
    struct Case {
        std::string what;
        std::vector<std::string> gone;
        bool never_built;
        // The whole expected section, compared for equality, so a failure line that appeared twice
        // or beside a "nothing this week" line would not pass. Losing either end's positions
        // removes the combustion result entirely, while losing the week's end for the long-term
        // transits keeps the table and turns only the trend to Unknown.
        std::string heading, section;
    } cases[] = {
        {"start positions", {"positions_start"}, false, "COMBUSTION/CAZIMI STATUS:",
         "COMBUSTION/CAZIMI STATUS:\n\nCombustion: calculation failed\n"},
        {"end positions", {"positions_end"}, false, "COMBUSTION/CAZIMI STATUS:",
         "COMBUSTION/CAZIMI STATUS:\n\nCombustion: calculation failed\n"},
        {"end snapshot", {"long_term_transits_end"}, false, "LONG-TERM TRANSITS:",
         "LONG-TERM TRANSITS:\n\nRank | Transit                    | Orb    | Power | Trend\n"
         "-----|----------------------------|--------|-------|----------\n"
         "   1 | Saturn Sextile natal Sun   |   2:06 | 20.00 | Unknown\n"
         "\nTrend: calculation failed (the end of the week was not computed)\n"},
        {"end motion", {std::string(service::long_term_motion_end_run)}, false, "LONG-TERM TRANSITS:",
         "LONG-TERM TRANSITS:\n\nRank | Transit                    | Orb    | Power | Trend\n"
         "-----|----------------------------|--------|-------|----------\n"
         "   1 | Saturn Sextile natal Sun   |   2:06 | 20.00 | Unknown\n"
         "\nTrend: calculation failed (the end of the week was not computed)\n"},
        {"no birth moment: transits", personal, true, "PERSONAL TRANSITS:",
         "PERSONAL TRANSITS:\n\nPersonal transits: calculation failed\n"},
        {"no birth moment: snapshots", {"long_term_transits_start", "long_term_transits_end"}, true,
         "LONG-TERM TRANSITS:", "LONG-TERM TRANSITS:\n\nLong-term transits: calculation failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto report = without(c.gone, c.never_built);
        EXPECT_EQ(section(report, c.heading), c.section) << report;
    }
    // All ran: the combustion section lists, the trend is read.
    const auto whole = without({}, false);
    // The counterpart to the cases: with nothing taken away, no failure line may appear anywhere
    // in the report.
    EXPECT_NE(section(whole, "COMBUSTION/CAZIMI STATUS:").find("Mercury: "), std::string::npos) << whole;
    EXPECT_NE(whole.find("| Applying\n"), std::string::npos) << whole;
    EXPECT_EQ(whole.find("calculation failed"), std::string::npos) << whole;
}

TEST(WeeklyPlannerReport, UnknownBirthTimeDropsTransitsToTheAngles) {
    // Of the five personal transits, two go to the angles and two to the natal Moon, which leaves
    // Venus to Uranus as the only one that does not hang on the birth time. The long-term rows
    // keep the engine's numbering with its gap from 4 to 7, so that the renumbering shows.
    const std::vector<Outcome> results = {
        {"personal_transits_day_1",
         "1/ 8/2024  5:53am trans   Venus (Sco) Sex natal [Cap] Uranus\n"
         "1/ 8/2024  7:53am trans    Moon (Aqu) Squ natal (Sco) Ascendant\n"
         "1/ 8/2024  8:53am trans    Mars (Aqu) Squ natal (Sco) Midheaven\n"
         "1/ 8/2024  9:10pm trans     Sun (Cap) Opp natal (Can) Moon\n"
         "1/ 9/2024 12:59am trans    Moon (Aqu) Tri natal (Gem) Moon\n",
         std::nullopt, true},
        {"long_term_transits_start", "  1: trans  Saturn (Pis) Sex natal [Cap] Midheaven - neg 2:06' - power: 27.29\n"
                                     "  2: trans  Saturn (Pis) Sex natal [Cap] Sun - neg 2:06' - power: 20.00\n"
                                     "  3: trans     Sun (Pis) Squ natal (Gem) Sun - neg 0:39' - power: 19.56\n"
                                     "  4: trans Jupiter (Tau) Sex natal (Pis) Moon - neg 2:52' - power: 16.23\n"
                                     "  7: trans  Uranus (Tau) Tri natal [Cap] Saturn - neg 3:58' - power: 15.91\n",
         std::nullopt, true},
    };
    nimbrel_core::models::BirthData person;
    person.name = "Ada";
    // The two weeks are assembled from the same steps and differ only in the flag that says
    // whether the birth time is known.
    auto unknown = service::assemble_weekly_data(steps(results), "2024-01-08", "2024-01-14", person, true, false, {});
    auto known = service::assemble_weekly_data(steps(results), "2024-01-08", "2024-01-14", person, true, true, {});
    ASSERT_TRUE(unknown && known);
    EXPECT_EQ(unknown->personal_transits.size(), 1u);
    EXPECT_EQ(known->personal_transits.size(), 5u);
    // The long-term table follows the same rule, and ranks what it shows
    // (the engine's ranks count the fast movers the table leaves out).
    const auto ranked = [](const service::WeeklyPlannerData& data) {
        std::string out;
        for (const auto& t : data.long_term_transits_start)
            out += std::to_string(t.rank) + " " + t.transiting_planet + " " + t.natal_planet + "; ";
        return out;
    };
    // Row 3, the transiting Sun, is left out of both tables. Without a birth time the Midheaven
    // and natal Moon rows go too, so the engine's 2 and 7 become 1 and 2; with it, the engine's 4
    // and 7 become 3 and 4.
    EXPECT_EQ(ranked(*unknown), "1 Saturn Sun; 2 Uranus Saturn; ");
    EXPECT_EQ(ranked(*known), "1 Saturn Midheaven; 2 Saturn Sun; 3 Jupiter Moon; 4 Uranus Saturn; ");
    const auto long_term = section(service::format_weekly_planner_output(*unknown, fixed_now), "LONG-TERM TRANSITS:");
    EXPECT_EQ(long_term.find("natal Moon"), std::string::npos) << long_term;
    EXPECT_NE(long_term.find("   2 | Uranus Trine natal Saturn "), std::string::npos) << long_term;

    // The noon chart's Moon is no place to time a transit by: the timed list
    // leaves the natal Moon out and says so in one line.
    const auto unknown_section = section(service::format_weekly_planner_output(*unknown, fixed_now), "PERSONAL TRANSITS:");
    // The line break is part of the search: a transit row ends in "natal Moon", while the note
    // that explains the omission goes on after those words and must not count as a hit.
    EXPECT_EQ(unknown_section.find("natal Moon\n"), std::string::npos) << unknown_section;
    EXPECT_TRUE(unknown_section.ends_with("No Moon transits this week\n\nTransits to the natal Moon are not listed: "
                                          "with the birth time unknown, its place may be up to 7\u00b0 off.\n"))
        << unknown_section;
    const auto known_section = section(service::format_weekly_planner_output(*known, fixed_now), "PERSONAL TRANSITS:");
    EXPECT_NE(known_section.find(": Moon Trine natal Moon\n"), std::string::npos) << known_section;
    EXPECT_NE(known_section.find(": Sun Opposition natal Moon\n"), std::string::npos) << known_section;
    EXPECT_EQ(known_section.find("not listed"), std::string::npos) << known_section;
}

} // namespace

// The listing gives each body's place and daily speed, and the trend comes from comparing those
// rather than from the sign of the orb: the same -3:01 appears below as Separating, Applying and
// Unknown. When the listed speeds are equal, two further listings, one from each side of that
// moment, have to decide.
TEST(WeeklyPlannerReport, AspectsInEffectTrendFromTheMotionAtTheTablesMoment) {
    // Excerpts of the aspect list run (noon of the week's first day, "-v -a")
    // as our engine prints them; the trends are the Swiss Ephemeris's
    // (swetest, geocentric longitudes and daily speeds at the same instant).
    const std::string jupiter_neptune_2095 =
        "Astrolog 7.80 chart for Fri Jul  1, 2095 12:00pm (ST Zone 1E)   0:00W 51:29N\n"
        "Jupi:  4Gem09   - 0:46' (d) [ 9th house] [R] +0.212  -  House cusp  6:  2Pis00\n"
        "Nept:  4Vir09   + 0:40' (d) [12th house] [R] +0.024  -  House cusp  9: 19Tau25\n"
        " 11: Jupiter (Gem) Squ (Vir) Neptune    - orb: +0:00' - power:  7.19\n";
    // Builds a listing with one aspect whose printed orb is always -3:01, so that only places,
    // speeds and date vary. For 3 February, 2°22′ Aries less 5°23′ Aquarius is 56°59′, which is
    // 3°01′ short of the sextile. Being short, the orb closes when Neptune gains on Pluto and
    // widens when Pluto gains.
    auto neptune_pluto_2027 = [](std::string_view day, std::string_view neptune, std::string_view pluto,
                                 std::string_view rank, std::string_view power) {
        return fmt::format("Astrolog 7.80 chart for {} 12:00pm (ST Zone 0W)   0:00W 51:29N\n"
                           "{}\n{}\n"
                           " {}: Neptune (Ari) Sex (Aqu) Pluto      - orb: -3:01' - power:  {}\n",
                           day, neptune, pluto, rank, power);
    };
    // The sky a day either side at 12:00 UT, places to the second ("-b0"),
    // as our engine prints it for the two motion runs.
    auto sky = [](std::string_view neptune, std::string_view pluto) {
        // Both speeds are printed as +0.030 here as well, so these listings add nothing by their
        // speeds; the difference lies in the seconds of the two places.
        return fmt::format("Nept: {}   - 1:21' (-) [11th house] [-] +0.030\nPlut: {}   - 4:18' (X) [ 9th house] [-] "
                           "+0.030\n",
                           neptune, pluto);
    };
    const struct {
        // The expected row starts with rank 1 throughout, although the listings number the aspect
        // 11, 33, 34 or 40, because the table ranks what it shows.
        std::string what, listing, row;
        // Left empty, these mean that the two motion runs are not supplied at all, which differs
        // from supplying them with empty output.
        std::string before = {}, after = {};
    } cases[] = {
        // London noon (BST) is 11:00 UT: Jupiter 64.1502° +0.2124°/day,
        // Neptune 154.1578° +0.0243°/day, 0.45' wider than the square and
        // closing; exact at 11:58 UT. The listed places, cut to the minute,
        // read exactly 90° apart.
        {"a square 58 minutes before exact", jupiter_neptune_2095,
         "   1 | Jupiter Square Neptune |  +0:00 |  7.19 | Applying\n"},
        // 12:00 UT, Neptune 2.3807° +0.02765°/day, Pluto 305.3981°
        // +0.03152°/day: 56.98° apart and Pluto gaining, so the orb widens.
        {"-3:01 while Pluto is the faster",
         neptune_pluto_2027("Wed Feb  3, 2027",
                            "Nept:  2Ari22   - 1:21' (-) [11th house] [-] +0.027  -  House cusp  9: 21Cap41",
                            "Plut:  5Aqu23   - 4:17' (X) [ 9th house] [-] +0.031  -  House cusp 10: 10Aqu59",
                            "33", "2.39"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.39 | Separating\n"},
        // Neptune 2.8694° +0.03313°/day, Pluto 305.8880° +0.02942°/day: the
        // same printed orb, now closing.
        {"-3:01 while Neptune is the faster",
         neptune_pluto_2027("Fri Feb 19, 2027",
                            "Nept:  2Ari52   - 1:21' (-) [11th house] [-] +0.033  -  House cusp  9:  5Aqu21",
                            "Plut:  5Aqu53   - 4:19' (X) [ 9th house] [-] +0.029  -  House cusp 10: 27Aqu00",
                            "40", "2.39"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.39 | Applying\n"},
        // Neptune +0.03025°/day, Pluto +0.03079°/day, both listed +0.030:
        // the orb widens by 2" a day, and on 12 February, listed alike,
        // narrows by 1.5" a day (swetest at 12:00 UT: Neptune +0.03095,
        // Pluto +0.03054). The listing alone cannot tell the two apart;
        // the places a day either side can: 56°58'05" apart on the 9th and
        // 56°58'01" on the 11th, 56°58'01" on the 11th and 56°58'04" on the
        // 13th.
        {"-3:01 with equal listed speeds and the sky either side",
         neptune_pluto_2027("Wed Feb 10, 2027",
                            "Nept:  2Ari35   - 1:21' (-) [11th house] [-] +0.030  -  House cusp  9: 27Cap40",
                            "Plut:  5Aqu36   - 4:18' (X) [ 9th house] [-] +0.030  -  House cusp 10: 17Aqu54",
                            "34", "2.37"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.37 | Separating\n", sky(" 2Ari33'12", " 5Aqu35'07"),
         sky(" 2Ari36'50", " 5Aqu38'49")},
        {"-3:01 with equal listed speeds, two days later",
         neptune_pluto_2027("Fri Feb 12, 2027",
                            "Nept:  2Ari38   - 1:21' (-) [11th house] [-] +0.030  -  House cusp  9: 29Cap22",
                            "Plut:  5Aqu40   - 4:18' (X) [ 9th house] [-] +0.030  -  House cusp 10: 19Aqu54",
                            "34", "2.37"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.37 | Applying\n", sky(" 2Ari36'50", " 5Aqu38'49"),
         sky(" 2Ari40'33", " 5Aqu42'29")},
        // Without the sky either side nothing tells the heading.
        {"-3:01 with equal listed speeds alone",
         neptune_pluto_2027("Wed Feb 10, 2027",
                            "Nept:  2Ari35   - 1:21' (-) [11th house] [-] +0.030  -  House cusp  9: 27Cap40",
                            "Plut:  5Aqu36   - 4:18' (X) [ 9th house] [-] +0.030  -  House cusp 10: 17Aqu54",
                            "34", "2.37"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.37 | Unknown\n"},
        {"a body listed without its speed",
         neptune_pluto_2027("Wed Feb 10, 2027",
                            "Nept:  2Ari35   - 1:21' (-) [11th house] [-] +0.030  -  House cusp  9: 27Cap40",
                            "Plut:  5Aqu36   - 4:18' (X) [ 9th house] [-]", "34", "2.37"),
         "   1 | Neptune Sextile Pluto |  -3:01 |  2.37 | Unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Outcome> results = {{"aspect_list", c.listing, std::nullopt, true}};
        // The two runs are added as a pair or not at all, since the change in separation can be
        // measured only between both of them.
        if (!c.before.empty())
            results.insert(results.end(), {{std::string(service::aspect_motion_before_run), c.before, std::nullopt, true},
                                           {std::string(service::aspect_motion_after_run), c.after, std::nullopt, true}});
        // The week's dates stay in 2095 for the 2027 listings too, and the expected trends still
        // hold, as they follow from the listed motion.
        auto data = service::assemble_weekly_data(steps(results), "2095-07-01", "2095-07-07", std::nullopt, false, true,
                                                  "Europe/London");
        ASSERT_TRUE(data);
        const auto report = service::format_weekly_planner_output(*data, fixed_now);
        // The search text begins with the rule under the table's heading, so the row has to be the
        // first one in the table, with its trend as the last column.
        EXPECT_NE(report.find("-----|---------------------|--------|-------|----------\n" + c.row),
                  std::string::npos)
            << report;
    }
}
