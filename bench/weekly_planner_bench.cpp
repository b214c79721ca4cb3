// The weekly planner's whole command for one week with a person: every
// engine run through the bundled engine, parsing and the report.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "nimbrel_app/features/weekly_planner/api.hpp"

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

void weekly_planner_with_a_person(benchmark::State& state) {
    const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
    auto engine = [&] {
        return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_core::astrolog::AstrologEngine(
            resources / "bin" / "astrolog", resources / "ephemeris", resources / "config" / "astrolog.as"));
    };
    const auto person = ada();
    for (auto _ : state) {
        auto report = nimbrel_app_lib::features::weekly_planner::api::get_weekly_planner(
            "2025-12-29", person, std::string("America/New_York"), engine);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(report->size());
    }
}
BENCHMARK(weekly_planner_with_a_person)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
