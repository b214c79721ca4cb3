/*
 * Builds the engine command lines for the sky's chart and its aspect list at noon of a date. Both
 * builders pass their listing switch to one helper, so the two runs share the same moment and zone
 * and differ in that switch alone. Nothing is run here: the caller gets a command, or a sentence
 * saying why there is none.
 */
#include "nimbrel_core/features/world_news/service.hpp"

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::world_news::service {

namespace {

// The run of `listing` ("-v" or "-a") for noon of `date`.
BuiltCommand noon_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                          std::string_view date, const std::optional<std::string>& display_zone,
                          const char* listing) {
    auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected(std::string("Invalid date format"));
    std::optional<std::string_view> zone_name;
    if (display_zone)
        zone_name = *display_zone;
    // The zone is looked up for the same noon the chart uses, because a zone's offset can change
    // with the date.
    std::string zone = astrolog::cli_utils::get_display_timezone_for_astrolog(zone_name, date, "12:00:00");
    // The date goes in as month, day, year: "2024-03-05" becomes "03", "05", "2024".
    return astrolog::cli_utils::build_command_from_args(
        engine, ephemeris,
        {"-q", std::string(parts[1]), std::string(parts[2]), std::string(parts[0]), "12:00pm", "-z", std::move(zone),
         listing, "-YQ", "0"});
}

} // namespace

BuiltCommand build_planetary_positions_command(const std::filesystem::path& engine,
                                               const std::filesystem::path& ephemeris, std::string_view date,
                                               const std::optional<std::string>& display_zone) {
    return noon_command(engine, ephemeris, date, display_zone, "-v");
}

BuiltCommand build_mundane_aspects_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                           std::string_view date, const std::optional<std::string>& display_zone) {
    return noon_command(engine, ephemeris, date, display_zone, "-a");
}

} // namespace nimbrel_core::features::world_news::service
