// The quarterly and travel planners' whole commands for one person: every
// engine run through the bundled engine (for a travel month the Moon's
// month too, and Mercury's stored year), the filter and the report; beside
// each as many bare process starts as it makes engine runs.
#include <filesystem>
#include <unistd.h>

#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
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

const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
const std::filesystem::path binary = resources / "bin" / "astrolog";

nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine> engine() {
    return nimbrel_core::astrolog::AstrologEngine(binary, resources / "ephemeris", resources / "config" / "astrolog.as");
}

} // namespace

int main(int argc, char** argv) {
    // Mercury's year is computed by the travel month's first, uncounted run
    // and then read from its file, as in use.
    nimbrel_app_lib::AppHandle app;
    app.data_dir = std::filesystem::temp_directory_path() / ("nimbrel-travel-bench-" + std::to_string(::getpid()));
    const auto person = ada();
    const int status = nimbrel_bench::run_benchmarks(argc, argv, [&]() -> std::expected<void, std::string> {
        auto quarter = nimbrel_bench::register_report(
            "quarterly_planner_for_one_quarter", binary, [person]() -> std::expected<std::size_t, std::string> {
                auto report = nimbrel_app_lib::features::quarterly_planner::api::quarterly_planner(
                    person, 2, 2026, std::string("America/New_York"), engine);
                if (!report)
                    return std::unexpected(report.error());
                return report->size();
            });
        if (!quarter)
            return quarter;
        return nimbrel_bench::register_report(
            "travel_planner_for_one_month", binary, [&app, person]() -> std::expected<std::size_t, std::string> {
                auto report = nimbrel_app_lib::features::travel_planner::api::travel_planner(
                    app, person, 11, 2025, std::string("America/New_York"), engine);
                if (!report)
                    return std::unexpected(report.error());
                return report->size();
            });
    });
    std::filesystem::remove_all(app.data_dir);
    return status;
}
