/*
 * Runs the steps in order under one shared deadline and joins their headings and outputs into a
 * single result, stopping at the first run that gives no output or ends without success.
 */
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::astrolog {

std::expected<AstrologCommandOutput, AstrologError> run_listing_steps(const std::vector<ListingStep>& steps,
                                                                     std::chrono::steady_clock::time_point deadline,
                                                                     std::string_view log_target) {
    AstrologCommandOutput joined;
    std::size_t runs = 0;
    // A step with only a heading is not counted: three steps, one of them without a run, log as 1
    // of 2 and 2 of 2.
    for (const auto& step : steps)
        runs += step.run.has_value();
    std::size_t index = 0;
    for (const auto& step : steps) {
        joined.stdout_text += step.heading;
        if (!step.run)
            continue;
        ++index;
        logging::info(log_target, "Run {} of {} ({}): {}", index, runs, step.name, render_command_line(*step.run));
        auto output = run_engine_process(*step.run, deadline);
        if (!output) {
            logging::error(log_target, "Run {} ({}) did not complete: {}", index, step.name, output.error().text());
            return std::unexpected(output.error());
        }
        joined.stderr_text += output->stderr_text;
        if (!output->status.success()) {
            logging::error(log_target, "Run {} ({}) ended with {}", index, step.name, output->status.to_string());
            joined.status = output->status;
            // Replaces the earlier runs' stderr with this run's own, while stdout keeps the text
            // up to this step's heading and leaves out what the failed run printed.
            joined.stderr_text = output->stderr_text;
            return joined;
        }
        joined.stdout_text += step.settle ? step.settle(output->stdout_text) : output->stdout_text;
    }
    return joined;
}

} // namespace nimbrel_core::astrolog
