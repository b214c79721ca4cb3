#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"

// The conventions every engine command line shares. The engine's zone
// argument is hours WEST of UTC as text: New York in winter is 5, Berlin in
// winter -1, India -5.5 (one decimal) or -5.50 (two decimals) depending on
// the function. None of these functions fails: problems are logged and
// answered with a fallback.
namespace nimbrel_core::astrolog::cli_utils {

// An engine process for `binary` with exactly `arguments` and SE_EPHE_PATH
// set to `ephemeris`.
EngineCommand build_command_from_args(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                                      std::vector<std::string> arguments);

// As `build_command_from_args`, with `arguments` split at runs of Unicode
// white space; quotes have no meaning.
EngineCommand build_command_from_string(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                                        std::string_view arguments);

// The zone argument for a stored zone text: an atlas zone ("DT Zone 5W"),
// an IANA identifier resolved at the local `date` ("YYYY-MM-DD") and `time`
// ("HH:MM"), or a legacy text ("5W", "5.5E", "0", "-3"). Unknown forms give "0".
std::string convert_timezone_to_astrolog_format_with_date(std::optional<std::string_view> zone,
                                                          std::optional<std::string_view> date,
                                                          std::optional<std::string_view> time);

// The zone argument of `zone` at the present instant, one decimal.
std::string convert_iana_to_utc_offset_current_time(std::string_view zone);

// The zone argument of the display zone at a local date and time ("HH:MM:SS"
// or "HH:MM"; none means midnight), two decimals. A missing, unknown or
// unresolvable zone falls back to the machine's zone.
std::string get_display_timezone_for_astrolog(std::optional<std::string_view> display_zone, std::string_view date,
                                              std::optional<std::string_view> time);

// The machine's zone argument at a local date and time, two decimals.
std::string get_system_timezone_for_date(std::string_view date, std::optional<std::string_view> time);

// "12:05am", "12:00pm", "1:30pm": hour without a leading zero.
std::string format_time_12h(std::uint32_t hour, std::uint32_t minute);

// An offset east of UTC written as a zone argument with `decimals` places
// when it is not a whole number of hours; an offset with seconds (local
// mean time), or with two or more places one that they cannot hold exactly
// (+0:20, -10:40), as many places as read back to the second (-75 s is
// "0.0208333", +0:20 "-0.3333333").
std::string zone_argument(std::int64_t offset_seconds, int decimals);

} // namespace nimbrel_core::astrolog::cli_utils
