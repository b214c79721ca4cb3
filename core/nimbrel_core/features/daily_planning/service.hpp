#pragma once

// The order of work behind one daily planner report: the day's listings,
// the bi-wheel of the natal houses, the Moon around the day, Mercury's
// status, then the report. The day's engine runs share one budget of
// `time_limits::daily_script`. Every failure but Mercury's ends the
// report with a sentence for the user; without Mercury's status the report
// says that it is unavailable.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/features/daily_planning/formatter.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::features::daily_planning::service {

class DailyPlanningService {
public:
    // A service whose engine runs are made under `runs` and that keeps
    // Mercury's year files in `storage_dir` (neither created nor checked
    // here).
    DailyPlanningService(astrolog::RunContext runs, std::filesystem::path storage_dir)
        : runs_(std::move(runs)), storage_dir_(std::move(storage_dir)) {}

    // The report text, or the failure in its final, user-facing form.
    [[nodiscard]] std::expected<std::string, std::string> generate_daily_planning(const models::BirthData& person,
                                                                    std::string_view date,
                                                                    const std::optional<std::string>& display_zone,
                                                                    bool include_minor_objects) const;
    // As above with the report's generation time fixed.
    [[nodiscard]] std::expected<std::string, std::string>
    generate_daily_planning(const models::BirthData& person, std::string_view date,
                            const std::optional<std::string>& display_zone, bool include_minor_objects,
                            std::optional<std::chrono::sys_seconds> now) const;
    // As above with every engine run of the day ended at `deadline` (tests
    // give one already spent or near).
    [[nodiscard]] std::expected<std::string, std::string>
    generate_daily_planning(const models::BirthData& person, std::string_view date,
                            const std::optional<std::string>& display_zone, bool include_minor_objects,
                            std::optional<std::chrono::sys_seconds> now,
                            std::chrono::steady_clock::time_point deadline) const;

    // Whether Mercury is retrograde at any time of the local "YYYY-MM-DD"
    // `date` in the report's zone (`display_zone`, else the machine's), from
    // the stored periods of the years that day reaches into (computed and
    // stored when missing), with the period's local dates.
    [[nodiscard]] Result<models::RetrogradeStatus> get_mercury_retrograde_status(std::string_view date,
                                                                   const std::optional<std::string>& display_zone) const;

private:
    // Every engine run of the day, in one place and all ended at
    // `deadline`: the day's listings (with the late exact transits on a day
    // the clocks go back), the bi-wheel, and the Moon around the day. The
    // first that fails fails the day, in its own words for the user.
    [[nodiscard]] std::expected<formatter::DailyPlanningListings, std::string> day_runs(const models::BirthData& person, std::string_view date,
                                                                        const std::optional<std::string>& display_zone,
                                                                        bool include_minor_objects,
                                                                        std::chrono::steady_clock::time_point deadline) const;

    // The Moon's lines of the three days before the day before `date` and
    // the three after the day after it (the day's own listings cover the
    // three days between, `own_days` their lines), on the display zone's
    // clock: each side only when those lines show a void reaching it.
    [[nodiscard]] Result<formatter::MoonAround> moon_around(std::string_view date, const std::optional<std::string>& display_zone,
                                              std::string_view own_days,
                                              std::chrono::steady_clock::time_point deadline) const;

    astrolog::RunContext runs_;
    std::filesystem::path storage_dir_;
};

} // namespace nimbrel_core::features::daily_planning::service
