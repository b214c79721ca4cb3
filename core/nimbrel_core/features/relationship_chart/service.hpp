#pragma once

// The transit bi-wheel: a person's natal chart in UTC as the inner wheel
// and the sky at noon of one day, in the person's birth zone, as the outer
// wheel, ten classical planets only. The daily planner reads from it which
// natal house each transiting planet stands in.

#include <filesystem>
#include <string_view>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::relationship_chart::service {

// The bi-wheel process for `person` against "YYYY-MM-DD" `date`. Fails with
// a validation error when the record is invalid, lacks its UTC date or
// time, or a text does not read.
[[nodiscard]] Result<astrolog::EngineCommand> build_biwheel_command(const std::filesystem::path& engine,
                                                                    const std::filesystem::path& ephemeris,
                                                                    const models::BirthData& person,
                                                                    std::string_view date);

// The same with the outer wheel at noon of `date` in the fixed zone
// `transit_zone` (an engine zone argument, hours west) instead of the birth
// zone's: the daily planner's day is the display zone's.
[[nodiscard]] Result<astrolog::EngineCommand> build_biwheel_command(const std::filesystem::path& engine,
                                                                    const std::filesystem::path& ephemeris,
                                                                    const models::BirthData& person,
                                                                    std::string_view date,
                                                                    std::string_view transit_zone);

// The raw text of a relationship reading: the aspects between the two
// charts, then each person's planets in the other's houses (a notice
// instead for a person whose birth time is unknown). Both people go to the
// engine in UTC from `utc_date` and `utc_time`; the runs are made under `runs`.
[[nodiscard]] Result<std::string> synastry_listing(const astrolog::RunContext& runs, const models::BirthData& person1,
                                     const models::BirthData& person2,
                                     astrolog::IncludeMinorObjects include_minor_objects);

} // namespace nimbrel_core::features::relationship_chart::service
