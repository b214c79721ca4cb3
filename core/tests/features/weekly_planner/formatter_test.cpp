#include "nimbrel_core/features/weekly_planner/formatter.hpp"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel_core::features::weekly_planner;
using service::CommandExecutionResult;
using service::WeeklyPlannerData;
namespace helpers = formatter::helpers;

const auto fixed_now = std::chrono::sys_seconds{date::sys_days{date::year{2024} / 1 / 7}};

std::string section(const std::string& report, std::string_view heading) {
    const auto at = report.find(heading);
    if (at == std::string::npos)
        return {};
    const auto end = report.find("------------------------------------------------------------", at);
    return report.substr(at, end - at);
}

TEST(WeeklyPlannerReport, PromptIsTheFixedBlock) {
    const auto prompt = formatter::sections::format_ai_interpretation_prompt();
    EXPECT_EQ(prompt.size(), 1612u);
    EXPECT_TRUE(prompt.starts_with(std::string(60, '-') + "\n\nYou are an expert astrologer analyzing this weekly "
                                                          "planner data.\n\nPlease provide"));
    EXPECT_NE(prompt.find("\n7. CRITICAL DEGREES: Planets at significant degrees (0°, 29°, 28°30'+)\n\nPRIORITIZATION:\n"),
              std::string::npos);
    EXPECT_TRUE(prompt.ends_with("\n- Consider the overall energy flow and themes\n"
                                 "- Suggest optimal timing for important activities\n"));
}

TEST(WeeklyPlannerReport, Helpers) {
    using service::parse_datetime_for_sorting;
    EXPECT_EQ(parse_datetime_for_sorting("1/8/2024", "12:05am"), std::make_tuple(2024, 1u, 8u, 0u, 5u));
    EXPECT_EQ(parse_datetime_for_sorting("2024-01-11", "12:30pm"), std::make_tuple(2024, 1u, 11u, 12u, 30u));
    EXPECT_EQ(parse_datetime_for_sorting("x", "3:24PM"), std::make_tuple(2025, 1u, 1u, 15u, 24u));
    EXPECT_EQ(helpers::get_day_of_week("1/8/2024"), "Mon");
    EXPECT_EQ(helpers::get_day_of_week("2026-01-03"), "Sat");
    EXPECT_EQ(helpers::get_day_of_week("2025-02-30"), "");
    EXPECT_EQ(helpers::expand_aspect_name("Sex"), "Sextile");
    EXPECT_EQ(helpers::expand_aspect_name("Qui"), "Qui");
    namespace voc = nimbrel_core::astrolog::voc_parser;
    const voc::VocPeriod period{{"1/8/2024", "11:50pm", voc::VoidOfCourse{"0:30"}},
                                {"1/9/2024", "12:20am", voc::SignChange{"Aries", "Taurus"}}};
    EXPECT_EQ(helpers::calculate_voc_duration(period), "0:30");
    const parser::data_structures::LongTermTransit t{"Saturn", "Pis", "Sex", "Cap", "Sun", "1:00", 1.0, 5, 1};
    auto closer = t;
    closer.orb_degrees = 0.5;
    EXPECT_EQ(helpers::calculate_transit_trend(t, {t}, {}), "Unknown");
    EXPECT_EQ(helpers::calculate_transit_trend(t, {t}, {closer}), "Applying");
    EXPECT_EQ(helpers::calculate_transit_trend(closer, {closer}, {t}), "Separating");
}

TEST(WeeklyPlannerReport, SectionsOfAPersonsWeek) {
    WeeklyPlannerData data;
    data.start_date = "2024-01-08";
    data.end_date = "2024-01-14";
    data.has_natal_data = true;
    data.birth_time_known = true;
    data.person_name = "Ada";
    data.display_timezone = "UTC";
    data.lunar_phases = {{"2024-01-13", "1:00am", "First Quarter"}, {"2024-01-11", "6:57am", "New Moon"}};
    data.aspect_list = {{"Sun", "", "Con", "", "Mercury", "+0:12", 0.2, 25.336, 1, "Separating"}};
    data.combustion = {{"Mercury", 5.0, 4.5, parser::combustion::CombustionLevel::Combust,
                        parser::combustion::CombustionLevel::Combust, parser::combustion::CombustionTrend::Applying}};
    data.critical_degrees = {{"Mars", "Ari", 29 + 5 / 60.0, 29, 5, parser::critical_degrees::CriticalDegreeKind::Anaretic}};
    const auto report = service::format_weekly_planner_output(data, fixed_now);
    EXPECT_EQ(section(report, "MOON ACTIVITY:"), "MOON ACTIVITY:\n\nNo VOC periods this week\n\nNo sign changes this "
                                                 "week\n\nLunar Phases:\nThu Jan 11 6:57am: New Moon\n"
                                                 "Sat Jan 13 1:00am: First Quarter\n");
    EXPECT_NE(report.find("\n   1 | Sun Conjunction Mercury |  +0:12 | 25.34 | Separating\n"), std::string::npos);
    EXPECT_EQ(section(report, "COMBUSTION/CAZIMI STATUS:"),
              "COMBUSTION/CAZIMI STATUS:\n\nMercury: COMBUST (5.0° → 4.5°, Applying)\n");
    EXPECT_EQ(section(report, "CRITICAL DEGREES:"), "CRITICAL DEGREES:\n\nAnaretic (29°):\n- Mars at 29°05' Ari\n\n");
    EXPECT_NE(report.find("PERSONAL TRANSITS:\n\nNo planetary transits this week\n\nNo Moon transits this week\n"),
              std::string::npos);
    EXPECT_NE(report.find("LONG-TERM TRANSITS:\n\nNo significant long-term transits this week\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with(formatter::sections::format_ai_interpretation_prompt()));
}

TEST(WeeklyPlannerReport, FailedRunsAreNotAnEmptySky) {
    // Day 3, the phases of the next month, the aspect list and the start
    // positions failed; everything else ran and listed nothing.
    std::vector<CommandExecutionResult> results;
    for (int k = 1; k <= 7; ++k)
        results.push_back({"mundane_aspects_day_" + std::to_string(k), "", k == 3 ? std::optional<std::string>("x")
                                                                                  : std::nullopt, k != 3});
    results.push_back({"positions_start", "", "x", false});
    results.push_back({"aspect_list", "", "x", false});
    results.push_back({"lunar_phases", "", std::nullopt, true});
    results.push_back({std::string(service::next_month_lunar_phases_run), "", "x", false});
    nimbrel_core::models::BirthData person;
    person.name = "Ada";
    auto data = service::assemble_weekly_data(results, "2025-12-29", "2026-01-04", person, true, true, std::nullopt);
    ASSERT_TRUE(data);
    const auto report = service::format_weekly_planner_output(*data, fixed_now);
    EXPECT_EQ(report.find("No lunar phases this week"), std::string::npos);
    EXPECT_NE(report.find("Lunar phases: calculation failed\n"), std::string::npos);
    EXPECT_NE(report.find("Calculation failed for Wed Dec 31: aspects of those days are missing\n"), std::string::npos);
    EXPECT_NE(report.find("Major aspects in effect: calculation failed\n"), std::string::npos);
    EXPECT_NE(report.find("CRITICAL DEGREES:\n\nCritical degrees: calculation failed\n"), std::string::npos);

    // Without a person no positions were computed: no critical degrees section at all.
    auto mundane = service::assemble_weekly_data(results, "2025-12-29", "2026-01-04", std::nullopt, false, false,
                                                 std::nullopt);
    ASSERT_TRUE(mundane);
    const auto text = service::format_weekly_planner_output(*mundane, fixed_now);
    EXPECT_EQ(text.find("CRITICAL DEGREES:\n"), std::string::npos);
    EXPECT_EQ(text.find("PERSONAL TRANSITS:\n"), std::string::npos);
}

TEST(WeeklyPlannerReport, UnknownBirthTimeDropsTransitsToTheAngles) {
    const std::vector<CommandExecutionResult> results = {
        {"personal_transits_day_1",
         "1/ 8/2024  5:53am trans   Venus (Sco) Sex natal [Cap] Uranus\n"
         "1/ 8/2024  7:53am trans    Moon (Aqu) Squ natal (Sco) Ascendant\n"
         "1/ 8/2024  8:53am trans    Mars (Aqu) Squ natal (Sco) Midheaven\n",
         std::nullopt, true},
        {"long_term_transits_start", "  1: trans  Saturn (Pis) Sex natal [Cap] Midheaven - neg 2:06' - power: 27.29\n"
                                     "  2: trans  Saturn (Pis) Sex natal [Cap] Sun - neg 2:06' - power: 20.00\n",
         std::nullopt, true},
    };
    nimbrel_core::models::BirthData person;
    person.name = "Ada";
    auto unknown = service::assemble_weekly_data(results, "2024-01-08", "2024-01-14", person, true, false, {});
    auto known = service::assemble_weekly_data(results, "2024-01-08", "2024-01-14", person, true, true, {});
    ASSERT_TRUE(unknown && known);
    EXPECT_EQ(unknown->personal_transits.size(), 1u);
    EXPECT_EQ(known->personal_transits.size(), 3u);
    ASSERT_EQ(unknown->long_term_transits_start.size(), 1u);
    EXPECT_EQ(unknown->long_term_transits_start[0].natal_planet, "Sun");
}

} // namespace
