// The daily planner's whole command for one day: every engine run through
// the bundled engine (the day's listings and the bi-wheel), Mercury's
// status from its stored year, parsing and the report; beside it as many
// bare process starts as the day makes engine runs.
#include <filesystem>
#include <unistd.h>

#include "nimbrel_app/features/daily_planning/api.hpp"
#include "process_starts.hpp"

namespace {

nimbrel_core::models::BirthData ada() {
    nimbrel_core::models::BirthData b;
    b.name = "Ada Lovelace";
    b.date = date::year{1990} / 7 / 4;
    b.time = {15, 30, 0};
    b.location = {"London, England", 51.5, -0.1167, std::nullopt};
    b.timezone = "Europe/London";
    b.utc_date = "1990-07-04";
    b.utc_time = "14:30";
    return b;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
    const auto binary = resources / "bin" / "astrolog";
    auto engine = [resources, binary] {
        return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_core::astrolog::AstrologEngine(
            binary, resources / "ephemeris", resources / "config" / "astrolog.as"));
    };
    // Mercury's year is computed by the first, uncounted run and then read
    // from its file, as in use.
    nimbrel_app_lib::AppHandle app;
    app.data_dir = std::filesystem::temp_directory_path() / ("nimbrel-daily-bench-" + std::to_string(::getpid()));
    const auto person = ada();
    const int status = nimbrel_bench::run_benchmarks(argc, argv, [&] {
        return nimbrel_bench::register_report(
            "daily_planner_for_one_day", binary, [&app, engine, person]() -> std::expected<std::size_t, std::string> {
                auto report = nimbrel_app_lib::features::daily_planning::api::calculate_daily_planning_view(
                    app, person, "2026-12-15", std::string("America/New_York"), true, engine);
                if (!report)
                    return std::unexpected(report.error());
                return report->size();
            });
    });
    std::filesystem::remove_all(app.data_dir);
    return status;
}
