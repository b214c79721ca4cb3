/*
 * Counts the programs this process starts and uses the count to set a report's time beside that of
 * equally many idle processes. The posix_spawn and posix_spawnp defined here note each start in a
 * total and in a tally by program, then pass the call on. At registration, tallies taken before
 * and after one report run give its number of engine runs. That number is handed to both timing
 * loops: one holds the report to it in every iteration, the other repeats a bare start that many
 * times.
 */
#include "process_starts.hpp"

#include <dlfcn.h>
#include <spawn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include <benchmark/benchmark.h>

#include "nimbrel_core/astrolog/engine.hpp"

namespace {

// Kept apart from the map so that the timed loop can read the total without taking the lock or
// copying anything.
std::atomic<std::size_t> all_starts{0};
std::mutex starts_mutex;

// The starts so far, by program; guarded by `starts_mutex`.
std::map<std::string, std::size_t>& starts_by_program() {
    // Built on first use, so a start made while other static objects are still being set up
    // already finds a map.
    static std::map<std::string, std::size_t> starts;
    return starts;
}

// Runs before the real call, so a start that then fails is counted too.
void note_start(const char* program) {
    all_starts.fetch_add(1);
    std::lock_guard lock(starts_mutex);
    // A std::string can't be made from a null pointer, so a null name is tallied under the empty
    // string.
    ++starts_by_program()[program ? program : ""];
}

// Returns a copy made under the lock; later starts leave it unchanged, which lets two of them be
// subtracted.
std::map<std::string, std::size_t> starts_so_far() {
    std::lock_guard lock(starts_mutex);
    return starts_by_program();
}

// RTLD_NEXT searches the objects after this one; a plain lookup could find the wrapper itself and
// recurse without end.
template <class Function> Function* next_definition(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The report, failing as soon as an iteration makes another number of
// process starts than `runs`.
void time_report(benchmark::State& state, const nimbrel_bench::Report& report, std::size_t runs) {
    for (auto _ : state) {
        // The difference covers starts of any program, on any thread, between the two reads.
        const std::size_t before = all_starts.load();
        auto size = report();
        const std::size_t made = all_starts.load() - before;
        if (!size) {
            state.SkipWithError(size.error().c_str());
            break;
        }
        // The bare benchmark is fixed at `runs` starts, so an iteration with another number would
        // no longer compare like with like.
        if (made != runs) {
            const std::string message = "the report made " + std::to_string(made) +
                                        " process starts, not the " + std::to_string(runs) + " counted";
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(*size);
    }
    state.counters["engine_runs"] = static_cast<double>(runs);
}

// `runs` runs of `bare` one after another, as a report's runs are.
void time_bare_starts(benchmark::State& state, const nimbrel_core::astrolog::EngineCommand& bare, std::size_t runs) {
    for (auto _ : state) {
        std::string failure;
        // An empty `failure` means all is well so far; the first failed start ends the batch.
        for (std::size_t i = 0; i < runs && failure.empty(); ++i) {
            auto run = nimbrel_core::astrolog::run_engine_process(bare, std::chrono::seconds(10));
            if (!run)
                failure = run.error().text();
            else if (!run->status.success())
                failure = bare.program.string() + " ended with " + run->status.to_string();
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.counters["engine_runs"] = static_cast<double>(runs);
}

} // namespace

// The process's own entries for starting a program: every caller in this
// executable, the engine handle included, reaches these before the C
// library's, which they then call.
extern "C" int posix_spawn(pid_t* __restrict pid, const char* __restrict path,
                           const posix_spawn_file_actions_t* __restrict actions,
                           const posix_spawnattr_t* __restrict attributes, char* const argv[], char* const envp[]) {
    static auto* const next = next_definition<decltype(::posix_spawn)>("posix_spawn");
    note_start(path);
    return next(pid, path, actions, attributes, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                            const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static auto* const next = next_definition<decltype(::posix_spawnp)>("posix_spawnp");
    note_start(file);
    return next(pid, file, actions, attributes, argv, envp);
}

namespace nimbrel_bench {

std::expected<void, std::string> register_report(const std::string& name, const std::filesystem::path& engine,
                                                 Report report) {
    if (auto warm = report(); !warm)
        return std::unexpected(name + ": " + warm.error());
    // Taken after the warming run, whose extra starts would otherwise be counted.
    const auto before = starts_so_far();
    if (auto counted = report(); !counted)
        return std::unexpected(name + ": " + counted.error());
    std::size_t runs = 0;
    for (const auto& [program, count] : starts_so_far()) {
        const auto it = before.find(program);
        // A program at 12 before and 24 after made 12; one missing from `before` counts from 0.
        // Tallies only grow, so the unsigned subtraction can't wrap.
        const std::size_t made = count - (it == before.end() ? 0 : it->second);
        if (made == 0)
            continue;
        // Compared as text: `engine` must be spelled just as the path given to posix_spawn, or the
        // report is refused.
        if (program != engine.string())
            return std::unexpected(name + ": the report started " + program + " " + std::to_string(made) +
                                   " times; bare starts stand only for the engine's runs");
        runs = made;
    }
    if (runs == 0)
        return std::unexpected(name + ": the report made no engine run");

    // A process that does nothing, prepared as the engine's are (an
    // environment entry added to the inherited ones), through the same code.
    nimbrel_core::astrolog::EngineCommand bare;
    bare.program = "/bin/true";
    // Two levels up from the program: /r/bin/astrolog gives /r/ephemeris.
    bare.environment = {{"SE_EPHE_PATH", (engine.parent_path().parent_path() / "ephemeris").string()}};

    for (auto* registered : {benchmark::RegisterBenchmark(name.c_str(), time_report, report, runs),
                            benchmark::RegisterBenchmark((name + "/bare_starts").c_str(), time_bare_starts, bare, runs)})
        registered->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
    return {};
}

int run_benchmarks(int argc, char** argv, const std::function<std::expected<void, std::string>()>& setup) {
    // Takes the flags it knows out of argv, so what remains is reported as unrecognized before
    // setup spends time on engine runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (auto registered = setup(); !registered) {
        std::fprintf(stderr, "%s\n", registered.error().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace nimbrel_bench
