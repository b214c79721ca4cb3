#pragma once

// The Bitcoin view's engine runs besides the genesis chart: the transits of
// the fast and of the slow planets to the genesis chart on a date, the
// mundane aspects of that date, and the report prompt.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/bitcoin_news.hpp"

namespace nimbrel_core::features::bitcoin_news::service {

// A built command, or the sentence saying why it could not be built.
using BuiltCommand = std::expected<astrolog::EngineCommand, std::string>;

// The transits ("-T") of the Sun, Moon, Mercury, Venus and Mars on
// `target_date` to the chart of `genesis`. The radix is cast at the
// record's UTC date and time in zone 0, so it never moves with the display
// zone; the display zone's offset at local midnight of the target date
// goes ahead of it ("-z", with "-z0 0") and only sets the transit moment
// and the zone the listing is shown in. Errors: the target date's
// `parse_date` error, "UTC date not available in genesis data", "UTC time
// not available in genesis data", and the UTC fields' own parse errors.
BuiltCommand build_exact_transits_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                          const models::BirthData& genesis, std::string_view target_date,
                                          const std::optional<std::string>& display_zone);

// As above for Jupiter, Saturn, Uranus, Neptune and Pluto.
BuiltCommand build_long_term_transits_command(const std::filesystem::path& engine,
                                              const std::filesystem::path& ephemeris, const models::BirthData& genesis,
                                              std::string_view target_date,
                                              const std::optional<std::string>& display_zone);

// The world-news view's aspect list for noon of `date`, after this view's
// date check.
BuiltCommand build_mundane_aspects_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                           std::string_view date, const std::optional<std::string>& display_zone);

// The price-report prompt for `date`: a news search when the date is
// `today` or earlier (or no calendar date), a forecast alone when it is
// later; both end in the bull, base and bear scenarios.
std::string generate_ai_prompt(std::string_view date, date::year_month_day today);

// As above with the machine's local date as today.
std::string generate_ai_prompt(std::string_view date);

// The Bitcoin view's data for `date` in `display_timezone`: the genesis
// chart, its fast and slow transits at the date's first instant, the day's
// aspects and the prompt (`today` tells a future date from a past one); or
// the text for the page. The date is checked by the caller.
[[nodiscard]] std::expected<models::BitcoinNewsData, std::string> bitcoin_news_data(const astrolog::RunContext& runs,
                                                                      const std::string& date,
                                                                      const std::optional<std::string>& display_timezone,
                                                                      date::year_month_day today);

} // namespace nimbrel_core::features::bitcoin_news::service
