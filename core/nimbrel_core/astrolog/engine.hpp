#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

// The day's listings of the daily planner, defined with its runs: the
// engine module names the operation on the handle without depending on the
// feature that carries it out.
namespace nimbrel_core::features::daily_planning::runs {
struct DayListings;
}

namespace nimbrel_core::astrolog {

// A prepared engine process, consumed by one run. Arguments reach the
// process one by one, never through a shell and never re-split.
struct EngineCommand {
    // The engine executable, or "sh" (looked up on PATH) for the planners'
    // combined scripts.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // Added to the inherited environment; always holds SE_EPHE_PATH.
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::filesystem::path> working_directory;
};

// How a process ended, in the platform's words ("exit status: 1",
// "signal: 9 (SIGKILL)").
struct ExitStatus {
    enum class Kind : std::uint8_t { Exited, Signaled } kind = Kind::Exited;
    int code = 0; // the exit code, or the signal number
    bool core_dumped = false;

    bool success() const { return kind == Kind::Exited && code == 0; }
    std::string to_string() const;
    bool operator==(const ExitStatus&) const = default;
};

// What a finished run returns. Bytes that are not UTF-8 are replaced by
// U+FFFD, never rejected.
struct AstrologCommandOutput {
    std::string stdout_text;
    std::string stderr_text;
    ExitStatus status;
};

// Whether the engine runs include the minor bodies and points.
enum class IncludeMinorObjects : bool { No = false, Yes = true };

// The handle on the bundled engine: three absolute paths and nothing else,
// so copies are cheap and may move between threads. Every command builds
// its own handle with `create`, which checks the installation again.
class AstrologEngine {
public:
    // Finds the resource directory from the running executable's path and
    // validates the installation (no process; an ephemeris file is read in
    // full only when this process has not yet seen it as it is now).
    [[nodiscard]] static Result<AstrologEngine> create();

    // As `create`, for an executable at `executable` (tests lay out
    // resource trees around a pretended executable path).
    [[nodiscard]] static Result<AstrologEngine> create_for_executable(const std::filesystem::path& executable);

    // A handle on explicit paths, unchecked.
    AstrologEngine(std::filesystem::path binary_path, std::filesystem::path ephemeris_path,
                   std::filesystem::path config_path)
        : binary_path_(std::move(binary_path)), ephemeris_path_(std::move(ephemeris_path)),
          config_path_(std::move(config_path)) {}

    const std::filesystem::path& binary_path() const { return binary_path_; }
    const std::filesystem::path& ephemeris_path() const { return ephemeris_path_; }
    const std::filesystem::path& config_path() const { return config_path_; }

    // The engine executable must be an executable regular file (a small one
    // only warns), then the ephemeris must pass `validate_ephemeris`.
    [[nodiscard]] Result<void> validate_installation() const;
    // The ephemeris folder must exist and hold the three data files, and
    // every file its manifest lists must match the recorded size and hash
    // (`check_ephemeris_files`: hashed once per file and modification time).
    [[nodiscard]] Result<void> validate_ephemeris() const;

    // Runs `command` in a process group of its own with an empty standard
    // input, reading both output streams until the process ends or
    // `timeout_seconds` pass. At the limit the whole group is killed and
    // reaped and `Timeout` returned, never before the limit. A non-zero
    // exit is not an error here: callers judge the status. Hands on to the
    // run plan (`run_plan::execute`) with a context of that limit alone;
    // reports run under the context they are given.
    [[nodiscard]] Result<AstrologCommandOutput> execute_command(EngineCommand command, std::uint64_t timeout_seconds) const;

    // The raw text of a relationship reading of `person1` and `person2`:
    // the aspects between their charts, then each one's planets in the
    // other's houses (a notice instead for a person whose birth time is
    // unknown). Carried out by the relationship feature's runs.
    [[nodiscard]] Result<std::string> execute_synastry(const models::BirthData& person1,
                                                       const models::BirthData& person2,
                                                       IncludeMinorObjects include_minor_objects) const;

    // The daily planner's listings for `person` on the "YYYY-MM-DD" `date`
    // in `display_zone` (the machine's zone when absent), every run ended by
    // `deadline` (the daily planner's budget from now when absent) and after
    // `run_limit` (the limit of one run when absent). Carried out by the
    // daily planner's runs.
    [[nodiscard]] Result<features::daily_planning::runs::DayListings>
    execute_daily_planning(const models::BirthData& person, std::string_view date,
                           const std::optional<std::string>& display_zone, IncludeMinorObjects include_minor_objects,
                           std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                           std::optional<std::chrono::seconds> run_limit = std::nullopt) const;

    // The day before and the day after in the Gregorian calendar; a month or
    // day out of range is clamped first (with a warning).
    static std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>
    calculate_previous_day(std::uint32_t year, std::uint32_t month, std::uint32_t day);
    static std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>
    calculate_next_day(std::uint32_t year, std::uint32_t month, std::uint32_t day);

private:
    std::filesystem::path binary_path_;
    std::filesystem::path ephemeris_path_;
    std::filesystem::path config_path_;
};

// Runs `command` as `execute_command` does, without its log lines: the
// process underneath the run plan, and the atlas look-up of the place
// service, which is no report's run. Errors are `ExecutionFailed` with the
// platform's text, or `Timeout` at `limit`.
[[nodiscard]] std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::seconds limit);
// As above, ending the process at `deadline`; a deadline already passed is
// a `Timeout` and starts nothing. Several runs can so share one budget.
[[nodiscard]] std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::steady_clock::time_point deadline);

// The command line as logged: arguments with blanks, commas or quotes are
// shown in double quotes with inner double quotes escaped.
std::string render_command_line(const EngineCommand& command);

} // namespace nimbrel_core::astrolog
