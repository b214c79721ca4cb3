// Every report at the ends of the years the ephemeris covers, and with a
// display zone the time-zone database does not know. The bundled engine
// runs behind a small script that notes each run and each failed one, so
// that a report whose runs half failed (a weekly with a failed personal
// run still comes back) does not pass as accepted, and a refusal is seen to
// come before any run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "astrolog/fake_engine.hpp"
#include "machine_zone.hpp"
#include "nimbrel_app/features/bitcoin_news/api.hpp"
#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
#include "nimbrel_app/features/world_news/api.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace features = nimbrel_app_lib::features;
using Factory = std::function<Result<astrolog::AstrologEngine>()>;
using Text = std::expected<std::string, std::string>;

// A fixed clock for the reports that take one: a day inside the range, so
// that the prompts and the generation lines do not change between calls.
const std::chrono::sys_seconds fixed_now = date::sys_days{date::year{2024} / 3 / 15} + std::chrono::hours{3};
const date::year_month_day fixed_today = date::year{2024} / 3 / 15;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report text without its "Generated: 09:05 PM" line, the one line
// that follows the clock of the call.
std::string without_generation_time(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("Generated: "))
            out += line + "\n";
    return out;
}

// The bundled engine behind a script that appends each run's arguments to
// runs.log and those of a run that failed, with its status, to
// failures.log.
class Engine {
public:
    Engine() : dir_(fs::temp_directory_path() / ("nimbrel-range-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        const fs::path resources = fs::path(NIMBREL_BUILD_DIR) / "resources";
        FakeInstall::write_script(dir_ / "astrolog", "#!/bin/sh\n\"" + (resources / "bin" / "astrolog").string() +
                                                         "\" \"$@\"\nstatus=$?\nprintf '%s\\n' \"$*\" >> \"" +
                                                         (dir_ / "runs.log").string() +
                                                         "\"\n[ $status -eq 0 ] || printf '%s => %s\\n' \"$*\" "
                                                         "$status >> \"" +
                                                         (dir_ / "failures.log").string() + "\"\nexit $status\n");
        engine_.emplace(dir_ / "astrolog", resources / "ephemeris", resources / "config" / "astrolog.as");
    }
    ~Engine() { fs::remove_all(dir_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Factory factory() {
        return [this] {
            ++handles_;
            return Result<astrolog::AstrologEngine>(*engine_);
        };
    }
    nimbrel_app_lib::AppHandle app() const { return {dir_ / "data", {}}; }

    // Forgets the runs so far and the Mercury year files they stored.
    void reset() {
        fs::remove(dir_ / "runs.log");
        fs::remove(dir_ / "failures.log");
        fs::remove_all(dir_ / "data");
        fs::create_directories(dir_ / "data");
        handles_ = 0;
    }
    std::string runs() const { return read_file(dir_ / "runs.log"); }
    std::string failures() const { return read_file(dir_ / "failures.log"); }
    int handles() const { return handles_; }

private:
    fs::path dir_;
    std::optional<astrolog::AstrologEngine> engine_;
    int handles_ = 0;
};

struct Day {
    int year;
    unsigned month;
    unsigned day;
    std::string text() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }
};

// One report, asked for the day `day` (a month report for its month, the
// Mercury year for its year) in `zone`.
struct Report {
    const char* name;
    std::function<Text(Engine&, const Day& day, const std::optional<std::string>& zone)> ask;
};

std::vector<Report> every_report() {
    const models::BirthData ada = nimbrel_test::ada_lovelace();
    return {
        {"weekly",
         [ada](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::weekly_planner::api::get_weekly_planner(d.text(), ada, zone, e.factory());
         }},
        {"daily",
         [ada](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::daily_planning::api::calculate_daily_planning_view(e.app(), ada, d.text(), zone, true,
                                                                                 e.factory(), fixed_now);
         }},
        {"quarterly",
         [ada](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::quarterly_planner::api::quarterly_planner(ada, static_cast<std::uint8_t>(d.month),
                                                                        static_cast<std::uint16_t>(d.year), zone,
                                                                        e.factory(), fixed_now);
         }},
        {"travel",
         [ada](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::travel_planner::api::travel_planner(e.app(), ada, static_cast<std::uint8_t>(d.month),
                                                                  static_cast<std::uint16_t>(d.year), zone,
                                                                  e.factory(), fixed_now);
         }},
        {"Moon month",
         [](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted(zone, d.month, d.year,
                                                                                            e.factory());
         }},
        {"Mercury year",
         [](Engine& e, const Day& d, const std::optional<std::string>& zone) {
             return features::mercury_retro_planner::api::get_mercury_retrograde_year(
                 e.app(), static_cast<std::uint32_t>(d.year), zone, e.factory());
         }},
        {"world news",
         [](Engine& e, const Day& d, const std::optional<std::string>& zone) -> Text {
             auto data = features::world_news::api::calculate_world_news_data(d.text(), zone, e.factory(), fixed_today);
             if (!data)
                 return std::unexpected(data.error());
             return data->planetary_positions + "\n" + data->mundane_aspects + "\n" + data->ai_prompt;
         }},
        {"Bitcoin",
         [](Engine& e, const Day& d, const std::optional<std::string>& zone) -> Text {
             auto data =
                 features::bitcoin_news::api::calculate_bitcoin_news_data(d.text(), zone, e.factory(), fixed_today);
             if (!data)
                 return std::unexpected(data.error());
             return data->genesis_chart + "\n" + data->exact_transits + "\n" + data->long_term_transits + "\n" +
                    data->mundane_aspects + "\n" + data->ai_prompt;
         }},
    };
}

// The first and last days of the range work in every report, with the
// days around them that the reports list: east of Greenwich the first day
// of 1800 begins on 31 December 1799 in UTC (the daily lists that day too),
// and west of it the last day of 2399 ends in 2400 (a week from it, a
// quarter from its December and the Moon's sign change after its last void
// reach into 2400). Every run of each report succeeds.
TEST(ReportRange, the_first_and_last_days_give_every_report_with_no_failed_run) {
    Engine engine;
    const std::pair<Day, const char*> edges[] = {
        {{1800, 1, 1}, "Asia/Tokyo"},
        {{2399, 12, 31}, "America/Los_Angeles"},
    };
    for (const auto& report : every_report()) {
        for (const auto& [day, zone] : edges) {
            SCOPED_TRACE(std::string(report.name) + " " + day.text() + " " + zone);
            engine.reset();
            const auto text = report.ask(engine, day, std::string(zone));
            ASSERT_TRUE(text) << text.error();
            EXPECT_NE(text->find(std::to_string(day.year)), std::string::npos) << *text;
            EXPECT_NE(engine.runs(), "");
            EXPECT_EQ(engine.failures(), "");
        }
    }
}

// A day outside the range is refused with the one message that names the
// range, before an engine handle is made or any run starts: the day before
// the first, the day after the last, and far years.
TEST(ReportRange, a_day_outside_the_range_is_refused_before_any_run) {
    Engine engine;
    const Day outside[] = {{1799, 12, 31}, {2400, 1, 1}, {3000, 6, 15}, {9999, 12, 31}};
    for (const auto& report : every_report()) {
        for (const auto& day : outside) {
            SCOPED_TRACE(std::string(report.name) + " " + day.text());
            engine.reset();
            const auto text = report.ask(engine, day, std::string("Europe/London"));
            ASSERT_FALSE(text) << *text;
            EXPECT_EQ(text.error(), "Date must be between 1800 and 2399, got " + std::to_string(day.year));
            EXPECT_EQ(engine.handles(), 0);
            EXPECT_EQ(engine.runs(), "");
        }
    }
}

// The reports that take a day refuse one that the display zone's clocks
// jumped over, before any run, with the one sentence that names the day
// the clocks resumed (the daily planner's date errors are its input
// errors). The days beside the jump, and a day whose midnight alone was
// skipped, give every report with no failed run. The skipped days and
// their neighbours are Python's zoneinfo's.
TEST(ReportRange, a_day_the_display_zone_skipped_is_refused_before_any_run) {
    Engine engine;
    const std::vector<std::string> dated = {"weekly", "daily", "world news", "Bitcoin"};
    const std::tuple<Day, const char*, const char*> skipped[] = {
        {{2011, 12, 30}, "Pacific/Apia", "its clocks went from the end of 2011-12-29 straight to 2011-12-31."},
        {{1994, 12, 31}, "Pacific/Kiritimati", "its clocks went from the end of 1994-12-30 straight to 1995-01-01."},
        {{1994, 12, 31}, "Pacific/Enderbury", "its clocks went from the end of 1994-12-30 straight to 1995-01-01."},
    };
    const std::pair<Day, const char*> lived[] = {
        {{2011, 12, 29}, "Pacific/Apia"},
        {{2011, 12, 31}, "Pacific/Apia"},
        {{2026, 3, 8}, "America/Havana"},
    };
    for (const auto& report : every_report()) {
        if (std::ranges::find(dated, report.name) == dated.end())
            continue;
        for (const auto& [day, zone, resumed] : skipped) {
            SCOPED_TRACE(std::string(report.name) + " " + day.text() + " " + zone);
            engine.reset();
            const auto text = report.ask(engine, day, std::string(zone));
            ASSERT_FALSE(text) << *text;
            const std::string refusal = day.text() + " did not exist in " + zone + ": " + resumed;
            EXPECT_EQ(text.error(), std::string(report.name) == "daily" ? "Invalid input: " + refusal : refusal);
            EXPECT_EQ(engine.runs(), "");
        }
        for (const auto& [day, zone] : lived) {
            SCOPED_TRACE(std::string(report.name) + " " + day.text() + " " + zone);
            engine.reset();
            const auto text = report.ask(engine, day, std::string(zone));
            ASSERT_TRUE(text) << text.error();
            EXPECT_NE(engine.runs(), "");
            EXPECT_EQ(engine.failures(), "");
        }
    }
}

// People: born on the range's first day east of Greenwich (1799 in UTC) or
// on its last day west of it (2400 in UTC), a chart is drawn; a birth a day
// outside it, or far out, is refused before any run.
TEST(ReportRange, a_birth_at_the_ends_is_charted_and_one_outside_refused) {
    Engine engine;
    struct Case {
        Day local;
        const char* zone;
        const char* utc_date;
        const char* utc_time;
        const char* refusal;
    };
    // The UTC moments by Python's zoneinfo: 1800-01-01 00:30 in Tokyo
    // (local mean time, +9:18:59) is 1799-12-31 15:11:01 UTC; 2399-12-31
    // 23:30 in New York (EST) is 2400-01-01 04:30 UTC.
    const Case cases[] = {
        {{1800, 1, 1}, "Asia/Tokyo", "1799-12-31", "15:11", nullptr},
        {{2399, 12, 31}, "America/New_York", "2400-01-01", "04:30", nullptr},
        {{1799, 12, 31}, "Europe/London", "1799-12-31", "12:01",
         "Invalid input: Value out of range: Date must be between 1800 and 2399, got 1799"},
        {{3000, 1, 1}, "Europe/London", "3000-01-01", "12:00",
         "Invalid input: Value out of range: Date must be between 1800 and 2399, got 3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.text());
        engine.reset();
        models::BirthData person = nimbrel_test::ada_lovelace();
        person.date = date::year{c.local.year} / c.local.month / c.local.day;
        person.timezone = c.zone;
        person.utc_date = c.utc_date;
        person.utc_time = c.utc_time;
        const auto chart = features::personality::api::calculate_personality_view(person, std::nullopt, engine.factory());
        if (c.refusal) {
            ASSERT_FALSE(chart);
            EXPECT_EQ(chart.error(), c.refusal);
            EXPECT_EQ(engine.runs(), "");
        } else {
            ASSERT_TRUE(chart) << chart.error();
            EXPECT_NE(chart->find("Sun: "), std::string::npos) << *chart;
            EXPECT_EQ(engine.failures(), "");
        }
    }
}

// A display zone the database does not know: every report uses the
// machine's zone, as if it had been asked for that zone, and the reports
// that name their zone name that one, not the unknown text.
TEST(ReportZone, an_unknown_zone_is_the_machines_zone_in_every_report_and_named_so) {
    MachineZone machine("Asia/Tokyo");
    Engine engine;
    const std::map<std::string, std::string> zone_lines = {
        {"weekly", "Times shown for Asia/Tokyo\n"},
        {"daily", "Times shown for Asia/Tokyo\n"},
        {"quarterly", "Times shown for Asia/Tokyo\n"},
        {"travel", "Times shown for Asia/Tokyo\n"},
        {"Moon month", "Displayed for the Asia/Tokyo timezone.\n"},
        {"Mercury year", "Displayed for the Asia/Tokyo timezone.\n"},
    };
    const Day day{2024, 3, 30};
    for (const auto& report : every_report()) {
        SCOPED_TRACE(report.name);
        const auto unknown = report.ask(engine, day, std::string("Mars/Olympus"));
        ASSERT_TRUE(unknown) << unknown.error();
        const auto machine_zone = report.ask(engine, day, std::string("Asia/Tokyo"));
        ASSERT_TRUE(machine_zone) << machine_zone.error();
        EXPECT_EQ(without_generation_time(*unknown), without_generation_time(*machine_zone));
        EXPECT_EQ(unknown->find("Mars/Olympus"), std::string::npos) << *unknown;
        if (auto line = zone_lines.find(report.name); line != zone_lines.end()) {
            EXPECT_NE(unknown->find(line->second), std::string::npos) << *unknown;
        }
    }
    EXPECT_EQ(engine.failures(), "");
}

} // namespace
