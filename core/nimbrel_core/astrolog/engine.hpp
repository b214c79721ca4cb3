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

// What the daily planner's runs produced: `listing` is the joined text the
// report reads, byte for byte as one shell script of the runs would have
// printed it; the two "-v" listings only decide the transits' motion.
// Every dated listing is in the one offset `zone_argument` (the engine's
// "-z", the display zone's offset at the day's first minute). On a day the
// clocks go back, that offset's day ends before the zone's does:
// `late_exact_transits` is then the exact transits listed again in
// `late_zone_argument` (the offset at the day's end), for the last hours.
struct DailyPlanningRuns {
    std::string listing;
    std::string sky_positions;
    std::string natal_positions;
    std::string zone_argument = {};
    std::string late_exact_transits = {};
    std::string late_zone_argument = {};
};

inline constexpr std::uint64_t daily_planning_budget_seconds = 60;

// Whether the engine runs include the minor bodies and points.
enum class IncludeMinorObjects : bool { No = false, Yes = true };

// The handle on the bundled engine: three absolute paths and nothing else,
// so copies are cheap and may move between threads. Every command builds
// its own handle with `create`, which checks the installation again.
class AstrologEngine {
public:
    // Finds the resource directory from the running executable's path and
    // validates the installation (file metadata only, no process).
    static Result<AstrologEngine> create();

    // As `create`, for an executable at `executable` (tests lay out
    // resource trees around a pretended executable path).
    static Result<AstrologEngine> create_for_executable(const std::filesystem::path& executable);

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
    Result<void> validate_installation() const;
    // The ephemeris folder must exist and hold the three data files.
    Result<void> validate_ephemeris() const;

    // Runs `command` in a process group of its own with an empty standard
    // input, reading both output streams until the process ends or
    // `timeout_seconds` pass. At the limit the whole group is killed and
    // reaped and `Timeout` returned, never before the limit. A non-zero
    // exit is not an error here: callers judge the status.
    Result<AstrologCommandOutput> execute_command(EngineCommand command, std::uint64_t timeout_seconds) const;

    // The raw text of a relationship reading: the aspects between the two
    // charts, then each person's planets in the other's houses (a notice
    // instead for a person whose birth time is unknown). Both people go to
    // the engine in UTC from `utc_date` and `utc_time`.
    Result<std::string> execute_synastry(const models::BirthData& person1, const models::BirthData& person2,
                                         IncludeMinorObjects include_minor_objects) const;

    // The listings of one day of the daily planner, each from its own
    // process without a shell: the sky of the day before, the day and the
    // day after, the person's exact transits of the day and the ranked
    // transits in force, joined under the planner's headings; and two
    // position listings (the sky at the ranked transits' moment, the natal
    // chart) that tell applying from separating. All runs share one time
    // budget of `daily_planning_budget_seconds`, and any run that fails
    // fails the whole day: a partial day would read as a quiet one. Fails
    // with a validation error, before any run, on a date that is not a
    // real "YYYY-MM-DD" calendar day and on unusable UTC birth fields.
    Result<DailyPlanningRuns> execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                     const std::optional<std::string>& display_zone,
                                                     IncludeMinorObjects include_minor_objects) const;

    // As above with an explicit budget (tests use a short one).
    Result<DailyPlanningRuns> execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                     const std::optional<std::string>& display_zone,
                                                     IncludeMinorObjects include_minor_objects,
                                                     std::chrono::milliseconds budget) const;
    // As above, every run ended at `deadline`: the report's other runs of
    // the day share it, so that the whole day keeps to one budget.
    Result<DailyPlanningRuns> execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                     const std::optional<std::string>& display_zone,
                                                     IncludeMinorObjects include_minor_objects,
                                                     std::chrono::steady_clock::time_point deadline) const;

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

// Runs `command` as `execute_command` does, without its log lines, for the
// callers that describe the run in their own words. Errors are
// `ExecutionFailed` with the platform's text, or `Timeout` at `limit`.
std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::seconds limit);
// As above, ending the process at `deadline`; a deadline already passed is
// a `Timeout` and starts nothing. Several runs can so share one budget.
std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::steady_clock::time_point deadline);

// The command line as logged: arguments with blanks, commas or quotes are
// shown in double quotes with inner double quotes escaped.
std::string render_command_line(const EngineCommand& command);

} // namespace nimbrel_core::astrolog
