/*
 * Hands stored birth records to the migrator together with the machine's zone and one instant,
 * then returns the records with the count and the zone. The one-argument overload only supplies
 * the system clock, so both forms share a single path.
 */
#include "nimbrel_app/features/birth_data/timezone_api.hpp"

#include <chrono>

#include "nimbrel_core/features/birth_data/migration.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

namespace log = nimbrel_core::logging;
using nimbrel_core::features::birth_data::migration::BirthDataMigrator;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::birth_data::api";

} // namespace

MigrationResult migrate_birth_data_display_timezone(std::vector<nimbrel_core::models::BirthDataRecord> records) {
    // The clock goes in as a callable, so a caller of the other overload can pass a fixed instant
    // and get repeatable stamps.
    return migrate_birth_data_display_timezone(std::move(records), [] { return std::chrono::system_clock::now(); });
}

MigrationResult migrate_birth_data_display_timezone(std::vector<nimbrel_core::models::BirthDataRecord> records,
                                                    const Clock& now) {
    log::info(target, "Starting command: migrate_birth_data_display_timezone");
    log::info(target, "Migrating {} birth data records for display_timezone", records.size());
    std::string zone = nimbrel_core::utils::TimezoneDetector::detect_local_timezone();
    log::info(target, "Detected local timezone: {}", zone);
    // The clock is read once per call, so the whole batch is given the same instant. This must run
    // before the moves below, which empty both records and zone.
    const std::size_t count = BirthDataMigrator::migrate_display_timezone(records, zone, now());
    log::info(target, "Migration complete: {} records migrated", count);
    return MigrationResult{
        .migrated_count = count,
        .records = std::move(records),
        .local_timezone = std::move(zone),
    };
}

} // namespace nimbrel_app_lib::features::birth_data::api
