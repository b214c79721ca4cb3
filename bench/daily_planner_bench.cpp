// The daily planner's whole command for one day: every engine run through
// the bundled engine (the day's seven listings and the bi-wheel), Mercury's
// status from its stored year, parsing and the report.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "nimbrel_app/features/daily_planning/api.hpp"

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

void daily_planner_for_one_day(benchmark::State& state) {
    const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
    auto engine = [&] {
        return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_core::astrolog::AstrologEngine(
            resources / "bin" / "astrolog", resources / "ephemeris", resources / "config" / "astrolog.as"));
    };
    nimbrel_app_lib::AppHandle app;
    app.data_dir = std::filesystem::temp_directory_path() / ("nimbrel-daily-bench-" + std::to_string(::getpid()));
    const auto person = ada();
    namespace api = nimbrel_app_lib::features::daily_planning::api;
    // Mercury's year is computed once and then read from its file, as in use.
    if (auto warm = api::calculate_daily_planning_view(app, person, "2026-12-15", std::string("America/New_York"),
                                                       true, engine);
        !warm) {
        state.SkipWithError(warm.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto report = api::calculate_daily_planning_view(app, person, "2026-12-15", std::string("America/New_York"),
                                                         true, engine);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(report->size());
    }
    std::filesystem::remove_all(app.data_dir);
}
BENCHMARK(daily_planner_for_one_day)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
