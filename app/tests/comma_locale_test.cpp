// The report commands under a user's locale that writes a decimal comma, as
// the window's toolkit sets it: each report that takes a display zone runs
// through the bundled engine with a zone that is not a whole hour, on a
// modern date and on one before standard time, and every engine run is
// given the zone as Python's zoneinfo has it, with a decimal point.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/bitcoin_news/api.hpp"
#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
#include "nimbrel_app/features/world_news/api.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "user_locale.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace app_features = nimbrel_app_lib::features;
using EngineFactory = std::function<Result<astrolog::AstrologEngine>()>;

// The bundled engine behind a script that notes each run's arguments in
// runs.log: the reports are the real ones, and the command lines are seen.
class RecordedBundledEngine {
public:
    RecordedBundledEngine() {
        const fs::path real = fs::path(NIMBREL_BUILD_DIR) / "resources";
        fs::create_directories(resources() / "bin");
        for (const char* dir : {"ephemeris", "config", "atlas"})
            fs::create_directory_symlink(real / dir, resources() / dir);
        const fs::path script = resources() / "bin" / "astrolog";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/runs.log\"\nexec '"
                              << (real / "bin" / "astrolog").string() << "' \"$@\"\n";
        ::chmod(script.c_str(), 0755);
    }
    ~RecordedBundledEngine() { fs::remove_all(root_); }
    RecordedBundledEngine(const RecordedBundledEngine&) = delete;
    RecordedBundledEngine& operator=(const RecordedBundledEngine&) = delete;

    EngineFactory factory() const {
        return [executable = root_ / "app" / "nimbrel"] {
            return astrolog::AstrologEngine::create_for_executable(executable);
        };
    }
    // The runs so far, one line each; forgets them.
    std::vector<std::string> take_runs() const {
        const fs::path log = resources() / "bin" / "runs.log";
        std::vector<std::string> out;
        {
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                out.push_back(line);
        }
        fs::remove(log);
        return out;
    }

private:
    fs::path resources() const { return root_ / "app" / "resources"; }
    fs::path root_ = fs::temp_directory_path() / ("nimbrel-comma-" + std::to_string(::getpid()));
};

// Born in Mumbai, at a zone half an hour off the hour.
models::BirthData born_in_mumbai() {
    models::BirthData b;
    b.name = "Asha Rao";
    b.date = date::year{1990} / 7 / 4;
    b.time = {14, 30, 0};
    b.location = {"Mumbai, IN", 19.07283, 72.88261, std::nullopt};
    b.timezone = "Asia/Kolkata";
    b.utc_date = "1990-07-04";
    b.utc_time = "09:00";
    return b;
}

template <class T>
std::string failure_of(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

struct ZoneCase {
    const char* zone;
    int year;
    const char* argument; // hours west, from zoneinfo's offset at the month's start
};

TEST(CommaLocale, EveryReportGivesTheEngineItsZoneWithADecimalPoint) {
    // zoneinfo: Asia/Kathmandu is +5:45 in 2024; Asia/Kolkata kept Madras
    // time, +5:21:10, in 1900, before India's standard time.
    const ZoneCase zones[] = {
        {"Asia/Kathmandu", 2024, "-5.75"},
        {"Asia/Kolkata", 1900, "-5.3527778"},
    };
    const fs::path data = fs::temp_directory_path() / ("nimbrel-comma-data-" + std::to_string(::getpid()));
    nimbrel_app_lib::AppHandle app;
    app.data_dir = data;
    RecordedBundledEngine engine;
    const auto person = born_in_mumbai();
    // A number with a decimal comma, as a whole argument or inside one.
    static const RE2 comma_number(R"((^|[^0-9])[0-9]+,[0-9])");

    for (const char* locale_name : comma_locales) {
        UserLocale locale(locale_name);
        ASSERT_TRUE(locale.active()) << locale_name << " is not installed; scripts/setup generates it";
        for (const auto& z : zones) {
            const std::string day = std::to_string(z.year) + "-01-15";
            const std::optional<std::string> zone(z.zone);
            const auto y = static_cast<std::uint16_t>(z.year);
            const std::pair<const char*, std::function<std::string()>> reports[] = {
                {"daily", [&] { return failure_of(app_features::daily_planning::api::calculate_daily_planning_view(
                                    app, person, day, zone, false, engine.factory())); }},
                {"weekly", [&] { return failure_of(app_features::weekly_planner::api::get_weekly_planner(
                                     day, person, zone, engine.factory())); }},
                {"quarterly", [&] { return failure_of(app_features::quarterly_planner::api::quarterly_planner(
                                        person, 1, y, zone, engine.factory())); }},
                {"travel", [&] { return failure_of(app_features::travel_planner::api::travel_planner(
                                     app, person, 1, y, zone, engine.factory())); }},
                {"Mercury year", [&] { return failure_of(app_features::mercury_retro_planner::api::get_mercury_retrograde_year(app,
                                           static_cast<std::uint32_t>(z.year), zone, engine.factory())); }},
                {"Moon month", [&] { return failure_of(app_features::moon_voc_planner::api::get_monthly_moon_voc_planner(
                                         zone, 1u, z.year, engine.factory())); }},
                {"Moon month text", [&] {
                     return failure_of(app_features::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted(
                         zone, 1u, z.year, engine.factory()));
                 }},
                {"world news", [&] { return failure_of(app_features::world_news::api::calculate_world_news_data(
                                         day, zone, engine.factory(), date::year{2025} / 6 / 15)); }},
                {"Bitcoin", [&] { return failure_of(app_features::bitcoin_news::api::calculate_bitcoin_news_data(
                                      day, zone, engine.factory(), date::year{2025} / 6 / 15)); }},
            };
            for (const auto& [report, run_report] : reports) {
                SCOPED_TRACE(std::string(locale_name) + ", " + z.zone + " " + std::to_string(z.year) + ": " + report);
                EXPECT_EQ(run_report(), "");
                const auto runs = engine.take_runs();
                std::size_t zoned = 0;
                for (const auto& run : runs) {
                    EXPECT_FALSE(RE2::PartialMatch(run, comma_number)) << run;
                    zoned += (" " + run + " ").find(std::string(" ") + z.argument + " ") != std::string::npos;
                }
                // The Mercury year reads the UT year files the planners
                // before it stored; any run it makes is in UT.
                if (std::string_view(report) != "Mercury year") {
                    EXPECT_GT(zoned, 0u) << "no run carries " << z.argument;
                }
            }
        }
    }
    fs::remove_all(data);
}

} // namespace
