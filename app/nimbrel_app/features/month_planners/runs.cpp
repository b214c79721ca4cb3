#include "nimbrel_app/features/month_planners/runs.hpp"

#include <chrono>

#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::month_planners {

namespace log = nimbrel_core::logging;

std::expected<std::string, std::string> run_planner_steps(const std::vector<nimbrel_core::astrolog::ListingStep>& steps,
                                                          std::uint64_t limit_seconds, std::string_view target,
                                                          std::string_view planner) {
    log::info(target, "Executing command ({} second timeout)...", limit_seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    auto output = nimbrel_core::astrolog::run_listing_steps(steps, deadline, target);
    if (!output) {
        const nimbrel_core::NimbrelError error(output.error());
        log::error(target, "{} calculation failed: {}", planner, error.to_string());
        return std::unexpected(error.user_message());
    }
    log::info(target, "Command execution completed");
    log::info(target, "Status: {}", output->status.to_string());
    log::info(target, "Raw output length: {} bytes", output->stdout_text.size());
    log::info(target, "Stderr length: {} bytes", output->stderr_text.size());
    if (!output->status.success()) {
        log::error(target, "Astrolog command failed with status: {}", output->status.to_string());
        if (!output->stderr_text.empty())
            log::error(target, "Stderr: {}", output->stderr_text);
        return std::unexpected(std::string("Calculation failed. Please try again."));
    }
    log::info(target, "{} calculation successful, formatting output", planner);
    return std::move(output->stdout_text);
}

} // namespace nimbrel_app_lib::features::month_planners
