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
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::quarterly_planner::runs {

// The natal chart as "-qa" reads it, from the record's UTC date and time.
using NatalTexts = astrolog::chart_arguments::ChartValues;

// Fails with a validation error naming `planner` ("quarterly planner")
// when the UTC date or time is missing, or saying what is wrong in them.
[[nodiscard]] Result<NatalTexts> natal_texts(const models::BirthData& person, std::string_view planner);

// The instants of the month `month`/`year` as lived in `zone`.
astrolog::run_plan::Span month_span(const utils::Zone* zone, std::uint8_t month, std::uint16_t year);

// A step listing `month`/`year` with dates and times under `heading`,
// `build` making the run for an engine zone argument; the plan lists it on
// the display zone's clock and keeps the lines of the month as lived there.
astrolog::run_plan::Step month_step(std::string heading, std::string name,
                                    std::function<astrolog::EngineCommand(std::string_view zone)> build,
                                    const utils::Zone* zone, std::uint8_t month, std::uint16_t year);

// A step of the month's transit grid, made in the display zone's offset at
// the month's first instant.
astrolog::run_plan::Step grid_step(std::string heading, std::string name,
                                   std::function<astrolog::EngineCommand(std::string_view zone)> build,
                                   const utils::Zone* zone, std::uint8_t month, std::uint16_t year);

// The text the page shows for a failed run of a month planner.
std::string failure_text(const astrolog::run_plan::FailedRun& failed);

// The transiting bodies of each planner's grid.
inline constexpr std::string_view quarterly_movers[] = {"Mar", "Jup", "Sat", "Ura", "Nep", "Plu"};
inline constexpr std::string_view travel_movers[] = {"Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura"};

// The month's transit grid ("-V") of `movers` to the natal planets; the
// natal Moon, Ascendant and Midheaven only for a known birth time
// (`astrolog::formatter::untimed_chart_omits`).
astrolog::EngineCommand transit_grid(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                     std::uint16_t year, std::span<const std::string_view> movers,
                                     bool birth_time_known);

// The month's conjunctions of the transiting planets to the natal cusps ("-t").
astrolog::EngineCommand house_ingresses(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                        const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                        std::uint16_t year);

// The natal chart's positions listing ("-v") cut to its column header,
// which names the house system of the natal cusps. The house ingresses
// cross those cusps, and outside the polar circles they are Placidus
// cusps; within them the engine gives Porphyry cusps instead, and only this
// listing says so. The report reads the system from it.
astrolog::run_plan::Step natal_house_system(const std::filesystem::path& engine,
                                            const std::filesystem::path& ephemeris, const NatalTexts& natal);

// The month's New and Full Moons ("-dm").
astrolog::EngineCommand lunar_phases(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     std::string_view zone, std::uint8_t month, std::uint16_t year);

} // namespace nimbrel_core::features::quarterly_planner::runs
