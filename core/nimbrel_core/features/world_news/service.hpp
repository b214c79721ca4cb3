#pragma once

// The two engine runs of the world-news view: the sky's chart and its
// aspect list, both at local noon of the date in the display zone.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_core::features::world_news::service {

// A built command, or the sentence saying why it could not be built.
using BuiltCommand = std::expected<astrolog::EngineCommand, std::string>;

// The chart listing ("-v") at 12:00pm of `date` ("YYYY-MM-DD"; month and
// day reach the engine as written). The zone is the display zone's at local
// noon of that date, the machine's when the display zone is missing or
// unknown. No place is given, so the houses are the engine's default
// place's. Fails with "Invalid date format" unless `date` has three "-" parts.
BuiltCommand build_planetary_positions_command(const std::filesystem::path& engine,
                                               const std::filesystem::path& ephemeris, std::string_view date,
                                               const std::optional<std::string>& display_zone);

// The ranked aspect list ("-a") of the same moment; fails the same way.
BuiltCommand build_mundane_aspects_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                           std::string_view date, const std::optional<std::string>& display_zone);

} // namespace nimbrel_core::features::world_news::service
