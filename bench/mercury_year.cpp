// Times the Mercury year command (`get_mercury_retrograde_year`) N times
// with a cold cache (a new, empty data folder for every call) and a warm one
// (one folder, filled by a call before the timing), and counts the engine
// processes each call starts. Built by bench/mercury_year.sh against any
// source tree and its build, so that two builds can be set side by side; a
// build whose command takes no data folder times the same calls without one.
//
// Usage: mercury_year BUILD_DIR N

#include <dlfcn.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"

namespace {

namespace fs = std::filesystem;
namespace api = nimbrel_app_lib::features::mercury_retro_planner::api;

std::atomic<long> spawned{0};

} // namespace

// Every process the engine handle starts passes here first.
extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[]);
    static const auto real = reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    ++spawned;
    return real(pid, path, actions, attributes, argv, envp);
}

namespace {

// The command as the build at hand spells it: with the data folder, or
// (before the year files were its road) without.
template <class App, class Year>
auto call(const App& app, Year year, const std::string& zone, const api::EngineFactory& engine) {
    if constexpr (requires { api::get_mercury_retrograde_year(app, year, zone, engine); })
        return api::get_mercury_retrograde_year(app, year, zone, engine);
    else
        return api::get_mercury_retrograde_year(year, zone, engine);
}

struct Figures {
    double mean_ms, median_ms;
    double runs_per_call;
};

Figures time_calls(int n, const std::string& zone, const fs::path& build, bool cold, const fs::path& scratch) {
    const api::EngineFactory engine = [&] {
        return nimbrel_core::astrolog::AstrologEngine::create_for_executable(build / "nimbrel");
    };
    nimbrel_app_lib::AppHandle app{scratch / "warm", {}};
    if (!cold && !call(app, std::optional<std::uint32_t>(2024), zone, engine)) {
        std::fprintf(stderr, "the priming call failed\n");
        std::exit(1);
    }
    std::vector<double> ms;
    const long before = spawned;
    for (int i = 0; i < n; ++i) {
        if (cold)
            app.data_dir = scratch / ("cold-" + std::to_string(i));
        const auto started = std::chrono::steady_clock::now();
        auto report = call(app, std::optional<std::uint32_t>(2024), zone, engine);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (!report) {
            std::fprintf(stderr, "a call failed: %s\n", report.error().c_str());
            std::exit(1);
        }
    }
    std::ranges::sort(ms);
    double sum = 0;
    for (double m : ms)
        sum += m;
    return {sum / n, ms[ms.size() / 2], double(spawned - before) / n};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUILD_DIR N\n", argv[0]);
        return 2;
    }
    const fs::path build = argv[1];
    const int n = std::max(1, std::stoi(argv[2]));
    const fs::path scratch = fs::temp_directory_path() / ("nimbrel-mercury-bench-" + std::to_string(::getpid()));
    for (const char* zone : {"Europe/London", "Asia/Tokyo"})
        for (bool cold : {true, false}) {
            fs::remove_all(scratch);
            const Figures f = time_calls(n, zone, build, cold, scratch);
            std::printf("%-14s %-5s %3d calls: mean %7.2f ms, median %7.2f ms, %5.2f engine runs a call\n", zone,
                        cold ? "cold" : "warm", n, f.mean_ms, f.median_ms, f.runs_per_call);
        }
    fs::remove_all(scratch);
}
