/*
 * Checks the base directory variables and TZ and rewrites the process's own environment where a
 * value does not hold up. settle() runs both steps and logs what changed; the helpers return their
 * changes so that it can name the old values. The unsetenv and setenv calls need a process with no
 * other thread yet, since a getenv running beside them would be a data race.
 */
#include "nimbrel_app/shared/utils/environment.hpp"

#include <cstdlib>
#include <filesystem>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_app_lib::shared::utils::environment {

namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_app_lib::shared::utils::environment";

std::vector<std::pair<std::string, std::string>> drop_relative_base_directories() {
    std::vector<std::pair<std::string, std::string>> dropped;
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        // An empty value is left set and not reported; data_home treats it like an unset one.
        if (!value || !*value || std::filesystem::path(value).is_absolute())
            continue;
        // The value is copied before unsetenv, which may invalidate the pointer getenv returned.
        dropped.emplace_back(name, value);
        ::unsetenv(name);
    }
    return dropped;
}

std::optional<std::string> settle_machine_zone() {
    const char* tz = std::getenv("TZ");
    if (!tz)
        return std::nullopt;
    const std::string given = tz;
    std::string settled = "UTC";
    if (auto name = nimbrel_core::utils::system_zone_name(); name && nimbrel_core::utils::find_zone(*name))
        settled = *name;
    else
        log::warn(target, "TZ={} names no zone of the system database; the machine's zone is taken as UTC, in the "
                          "pages as well",
                  nimbrel_core::utils::debug_quote(given));
    if (settled != given)
        ::setenv("TZ", settled.c_str(), 1);
    return settled;
}

void settle() {
    for (const auto& [name, value] : drop_relative_base_directories())
        log::warn(target, "{}={} is not an absolute path and is ignored, as the XDG base directory rules say", name,
                  nimbrel_core::utils::debug_quote(value));
    if (const char* before = std::getenv("TZ")) {
        // Copied before settle_machine_zone runs, as its setenv can replace the text `before`
        // points to.
        const std::string given = before;
        if (auto settled = settle_machine_zone(); settled && *settled != given)
            log::info(target, "TZ={} is read as the zone {}", nimbrel_core::utils::debug_quote(given), *settled);
    }
}

} // namespace nimbrel_app_lib::shared::utils::environment
