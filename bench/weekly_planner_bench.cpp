// The weekly planner's whole command for one week with a person: every
// engine run through the bundled engine, parsing and the report; beside it
// as many bare process starts as the week makes engine runs.
#include <filesystem>

#include "nimbrel_app/features/weekly_planner/api.hpp"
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
    const auto person = ada();
    return nimbrel_bench::run_benchmarks(argc, argv, [&] {
        return nimbrel_bench::register_report(
            "weekly_planner_with_a_person", binary,
            [engine, person]() -> std::expected<std::size_t, std::string> {
                auto report = nimbrel_app_lib::features::weekly_planner::api::get_weekly_planner(
                    "2025-12-29", person, std::string("America/New_York"), engine);
                if (!report)
                    return std::unexpected(report.error());
                return report->size();
            });
    });
}
