// The quarterly and travel planners' whole commands for one person: every
// engine run through the bundled engine (nine for a quarter; for a travel
// month three, the Moon's month and Mercury's stored year), the filter and
// the report.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"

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

nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine> engine() {
    const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
    return nimbrel_core::astrolog::AstrologEngine(resources / "bin" / "astrolog", resources / "ephemeris",
                                                  resources / "config" / "astrolog.as");
}

void quarterly_planner_for_one_quarter(benchmark::State& state) {
    const auto person = ada();
    for (auto _ : state) {
        auto report = nimbrel_app_lib::features::quarterly_planner::api::quarterly_planner(
            person, 2, 2026, std::string("America/New_York"), engine);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(report->size());
    }
}
BENCHMARK(quarterly_planner_for_one_quarter)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void travel_planner_for_one_month(benchmark::State& state) {
    nimbrel_app_lib::AppHandle app;
    app.data_dir = std::filesystem::temp_directory_path() / ("nimbrel-travel-bench-" + std::to_string(::getpid()));
    const auto person = ada();
    namespace api = nimbrel_app_lib::features::travel_planner::api;
    // Mercury's year is computed once and then read from its file, as in use.
    if (auto warm = api::travel_planner(app, person, 11, 2025, std::string("America/New_York"), engine); !warm) {
        state.SkipWithError(warm.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto report = api::travel_planner(app, person, 11, 2025, std::string("America/New_York"), engine);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(report->size());
    }
    std::filesystem::remove_all(app.data_dir);
}
BENCHMARK(travel_planner_for_one_month)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
