#pragma once

// The engine runs the quarterly and travel planners share: a month's
// transit grid, house ingresses and lunations for one person.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::quarterly_planner::runs {

// The natal chart as "-qa" reads it, from the record's UTC date and time.
using NatalTexts = astrolog::chart_arguments::ChartValues;

// Fails with a validation error naming `planner` ("quarterly planner")
// when the UTC date or time is missing, or saying what is wrong in them.
[[nodiscard]] Result<NatalTexts> natal_texts(const models::BirthData& person, std::string_view planner);

// The display zone's engine argument on the first day of the month.
std::string month_zone(const std::optional<std::string>& display_zone, std::uint8_t month, std::uint16_t year);

// The steps of one month listing with dates and times under `heading`,
// `build` making the run for an engine zone argument. Each run lists in one
// offset; its dated lines are moved onto the display zone's clock at each
// instant and those that fall outside the month as lived in the zone are
// left out (the neighbouring month's own listing has them). The run is made
// in the offset of the month's first minute; when the clocks go back during
// the month, that run ends before the month does, and a second run in the
// offset of the month's last minute adds the lines of the hours it missed.
std::vector<astrolog::run_plan::ListingStep>
month_listing(std::string heading, const std::string& name,
              const std::function<astrolog::EngineCommand(std::string_view zone)>& build,
              const std::optional<std::string>& display_zone, std::uint8_t month, std::uint16_t year);

// The transiting bodies of each planner's grid.
inline constexpr std::string_view quarterly_movers[] = {"Mar", "Jup", "Sat", "Ura", "Nep", "Plu"};
inline constexpr std::string_view travel_movers[] = {"Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura"};

// The month's transit grid ("-V") of `movers` to the natal planets, and to
// the Ascendant and Midheaven when `with_angles` (a known birth time).
astrolog::EngineCommand transit_grid(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                     std::uint16_t year, std::span<const std::string_view> movers, bool with_angles);

// The month's conjunctions of the transiting planets to the natal cusps ("-t").
astrolog::EngineCommand house_ingresses(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                        const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                        std::uint16_t year);

// The month's New and Full Moons ("-dm").
astrolog::EngineCommand lunar_phases(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     std::string_view zone, std::uint8_t month, std::uint16_t year);

} // namespace nimbrel_core::features::quarterly_planner::runs
