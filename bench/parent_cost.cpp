// What a report costs its own process, apart from the engine processes it
// starts, beside the same for as many bare process starts (/bin/true
// through the engine handle's process code) as the report makes engine
// runs. The difference is the report's own work: building commands,
// reading listings, formatting the text.
//
//   parent_cost REPORT [REPEATS]   REPORT: weekly, daily, mercury_year,
//                                  moon_month or quarterly
//
// prints the engine runs and the CPU time of this process alone (not its
// children) a report, of the floor and of the report (medians of
// REPEATS). Under callgrind (no --trace-children, so only this process is
// counted) with --toggle-collect=measured_floor or measured_report, it
// counts the instructions of exactly those parts; bench/parent_cost.sh
// does both.

#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
#include "nimbrel_core/astrolog/engine.hpp"

namespace {

std::atomic<std::size_t> starts{0};

double cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The parts a profile counts, by name.
std::function<bool()> floor_work, report_work;

} // namespace

extern "C" __attribute__((noinline)) bool measured_floor() { return floor_work(); }
extern "C" __attribute__((noinline)) bool measured_report() { return report_work(); }

namespace {

// The median CPU milliseconds of this process a call of `work`.
double measure(int repeats, bool (*work)()) {
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const double t0 = cpu_ms();
        if (!work()) {
            std::fprintf(stderr, "the report failed\n");
            std::exit(1);
        }
        ms.push_back(cpu_ms() - t0);
    }
    return median(ms);
}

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

extern "C" int posix_spawn(pid_t* __restrict pid, const char* __restrict path,
                           const posix_spawn_file_actions_t* __restrict actions,
                           const posix_spawnattr_t* __restrict attributes, char* const argv[], char* const envp[]) {
    static auto* const next = reinterpret_cast<decltype(::posix_spawn)*>(::dlsym(RTLD_NEXT, "posix_spawn"));
    starts.fetch_add(1);
    return next(pid, path, actions, attributes, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                            const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static auto* const next = reinterpret_cast<decltype(::posix_spawnp)*>(::dlsym(RTLD_NEXT, "posix_spawnp"));
    starts.fetch_add(1);
    return next(pid, file, actions, attributes, argv, envp);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s weekly|daily|mercury_year|moon_month|quarterly [REPEATS]\n", argv[0]);
        return 2;
    }
    const std::string which = argv[1];
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const std::filesystem::path resources = NIMBREL_BENCH_RESOURCES;
    auto engine = [resources] {
        return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_core::astrolog::AstrologEngine(
            resources / "bin" / "astrolog", resources / "ephemeris", resources / "config" / "astrolog.as"));
    };
    nimbrel_app_lib::AppHandle app;
    app.data_dir = std::filesystem::temp_directory_path() / ("nimbrel-parent-cost-" + std::to_string(::getpid()));
    const auto person = ada();
    std::function<bool()> report;
    if (which == "weekly")
        report = [&] {
            return nimbrel_app_lib::features::weekly_planner::api::get_weekly_planner(
                       "2025-12-29", person, std::string("America/New_York"), engine)
                .has_value();
        };
    else if (which == "daily")
        report = [&] {
            return nimbrel_app_lib::features::daily_planning::api::calculate_daily_planning_view(
                       app, person, "2026-12-15", std::string("America/New_York"), true, engine)
                .has_value();
        };
    else if (which == "mercury_year") {
        // The year is cached in the data folder: emptied before each call,
        // every call computes it (and writes it again, as a first call does).
        report = [&] {
            std::filesystem::remove_all(app.data_dir);
            return nimbrel_app_lib::features::mercury_retro_planner::api::get_mercury_retrograde_year(
                       app, 2026u, std::string("America/New_York"), engine)
                .has_value();
        };
    }
    else if (which == "moon_month")
        report = [&] {
            return nimbrel_app_lib::features::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted(
                       std::string("America/New_York"), 3u, 2026, engine)
                .has_value();
        };
    else if (which == "quarterly")
        report = [&] {
            return nimbrel_app_lib::features::quarterly_planner::api::quarterly_planner(
                       person, 1, 2027, std::string("America/New_York"), engine)
                .has_value();
        };
    else {
        std::fprintf(stderr, "unknown report %s\n", which.c_str());
        return 2;
    }
    // Warm: zone tables, compiled patterns, Mercury's year file.
    if (!report() || !report()) {
        std::fprintf(stderr, "the report failed\n");
        return 1;
    }
    const std::size_t before = starts.load();
    report();
    const std::size_t runs = starts.load() - before;
    nimbrel_core::astrolog::EngineCommand bare;
    bare.program = "/bin/true";
    floor_work = [&] {
        for (std::size_t i = 0; i < runs; ++i)
            if (!nimbrel_core::astrolog::run_engine_process(bare, std::chrono::seconds(10)))
                return false;
        return true;
    };
    report_work = report;
    const double floor_ms = measure(repeats, measured_floor);
    const double report_ms = measure(repeats, measured_report);
    std::printf("%s: %zu engine runs; CPU of this process: floor %.1f ms, report %.1f ms, own cost above the "
                "floor %.1f ms\n",
                which.c_str(), runs, floor_ms, report_ms, report_ms - floor_ms);
    std::filesystem::remove_all(app.data_dir);
    return 0;
}
