#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::mercury_retro_planner::service";

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + utils::debug_quote(*text) + ")" : "None";
}

} // namespace

Result<std::string> get_formatted_retrograde_periods(const services::MercuryRetrogradeService& mercury,
                                                     std::uint32_t year,
                                                     const std::optional<std::string>& display_timezone) {
    log::info(target, "Getting formatted Mercury retrograde periods for year: {}, timezone: {}", year,
              debug_optional(display_timezone));
    if (auto valid = parser::validate_year(year); !valid)
        return fail(NimbrelError::validation(valid.error()));

    const formatter::ReportZone zone = formatter::resolve_report_zone(display_timezone);
    const int y = static_cast<int>(year);
    // Every period that runs at some moment of the local year: the
    // formatter keeps those whose local dates touch it.
    auto periods = mercury.get_periods_for_local_days(date::year{y} / 1 / 1, date::year{y} / 12 / 31, zone.zone);
    if (!periods) {
        log::error(target, "Failed to get Mercury retrograde periods for year {}: {}", year,
                   periods.error().to_string());
        return fail(periods.error());
    }
    log::info(target, "Successfully retrieved {} Mercury retrograde periods for year {}", periods->size(), year);
    return formatter::format_mercury_retrograde_year(year, *periods, display_timezone);
}

} // namespace nimbrel_core::features::mercury_retro_planner::service
