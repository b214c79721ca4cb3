#pragma once

// What the world news and Bitcoin views share: the date check made before
// any run, and one engine run read for its listing or its failure text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <optional>

#include <date/date.h>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/models/world_news.hpp"

namespace nimbrel_core::features::world_news::runs {

// The view's date: its form (a calendar date), the years the engine
// covers, then that the day was lived in `display_zone` (the zone the
// report's runs use; `utils::check_day_existed`). The failure is the text
// for the page; all are logged under `log_target`.
[[nodiscard]] std::expected<void, std::string> check_date(const std::string& date,
                                                          const std::optional<std::string>& display_zone,
                                                          std::string_view log_target);

// The page's text for an engine that could not be set up: for a missing
// engine or ephemeris, what is missing and how to restore it; otherwise
// the technical sentence without paths.
std::string setup_failure_text(const NimbrelError& error);

// The page's text for a run that could not be carried out (not started, or
// stopped at its time limit): the technical sentence, which names the run
// by `what`, since these views show what went wrong rather than a general
// plea to try again. Paths of the installation are left out.
std::string run_failure_text(std::string_view what, const NimbrelError& error);

// One run's listing (run under `runs` and judged by the run plan), or the
// text for the page. `what` names the run in the
// log lines ("planetary positions"), `title` in the failure sentence
// ("Planetary positions calculation failed: ...").
[[nodiscard]] std::expected<std::string, std::string> run_listing(const astrolog::RunContext& runs,
                                                    astrolog::EngineCommand command,
                                                    std::string_view what, std::string_view title,
                                                    std::string_view log_target);

// As `run_listing`, for a command that may not have been built.
[[nodiscard]] std::expected<std::string, std::string>
run_built_listing(const astrolog::RunContext& runs,
                  std::expected<astrolog::EngineCommand, std::string> command, std::string_view what,
                  std::string_view title, std::string_view log_target);

// The world news view's data for `date` in `display_zone`: the date
// checked, the sky's positions and aspects at local noon, and the prompt
// (`today` tells a future date from a past one); or the text for the page.
[[nodiscard]] std::expected<models::WorldNewsData, std::string> world_news_data(const astrolog::RunContext& runs,
                                                                  const std::string& date,
                                                                  const std::optional<std::string>& display_zone,
                                                                  date::year_month_day today);

} // namespace nimbrel_core::features::world_news::runs
