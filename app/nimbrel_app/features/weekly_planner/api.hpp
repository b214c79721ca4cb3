#pragma once

// The weekly planner command: seven days from a start date, for everyone
// and, with a person, for that person, as report text.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_app_lib::features::weekly_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// A "YYYY-MM-DD" text that is a real calendar date.
[[nodiscard]] std::expected<date::year_month_day, std::string> validate_date_format(std::string_view text);

// The report for the week from `start_date`; a failure text otherwise. The
// date (its form, then a year the ephemeris covers) and the person are
// checked before any engine run.
[[nodiscard]] std::expected<std::string, std::string> get_weekly_planner(const std::string& start_date,
                                                           const std::optional<nimbrel_core::models::BirthData>& person,
                                                           const std::optional<std::string>& display_timezone,
                                                           const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string> get_weekly_planner(const std::string& start_date,
                                                           const std::optional<nimbrel_core::models::BirthData>& person,
                                                           const std::optional<std::string>& display_timezone);

} // namespace nimbrel_app_lib::features::weekly_planner::api
