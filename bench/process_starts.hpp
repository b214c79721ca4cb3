#pragma once

// A planner's report is mostly engine runs, each a process of its own, so
// its time says little until it is read against what the same number of
// processes cost when they do nothing. `register_report` times a report
// and, beside it, as many bare process starts as the report makes engine
// runs; the number is counted from the report itself, never written down.
//
// The count comes from this executable's own posix_spawn and posix_spawnp
// (process_starts.cpp), which stand in front of the C library's for every
// caller in the process and count each start by its program.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace nimbrel_bench {

// One run of a report: the size of the report, or the error's text.
using Report = std::function<std::expected<std::size_t, std::string>()>;

// Runs `report` twice outside any timing (the first run fills the files a
// report keeps between runs, such as Mercury's year; the second is counted)
// and registers two benchmarks, both choosing their iteration counts from
// real time (the runs are child processes, so the bench's own CPU time is a
// small part of a report's): `name`, which times the report and fails if an
// iteration starts another number of processes than the counted run, and
// `name` + "/bare_starts", which times as many starts of /bin/true through
// the engine handle's process code (run_engine_process). Both carry the
// count as the counter "engine_runs". Fails, registering nothing, if
// the report fails or starts any program but `engine`, whose starts the
// bare ones would then not stand for.
std::expected<void, std::string> register_report(const std::string& name, const std::filesystem::path& engine,
                                                 Report report);

// Initializes Google Benchmark, lets `setup` register the reports, runs
// the benchmarks and returns the exit status.
int run_benchmarks(int argc, char** argv, const std::function<std::expected<void, std::string>()>& setup);

} // namespace nimbrel_bench
