/*
 * Fills in a missing display zone on stored person records and leaves a trace of the change in
 * each record it touches. The two-argument call reads the clock once and hands that instant to the
 * other overload, which formats it a single time and edits the records in place.
 */
#include "nimbrel_core/features/birth_data/migration.hpp"

#include <chrono>

namespace nimbrel_core::features::birth_data::migration {

std::string format_migration_instant(utils::Instant instant) {
    std::string text = utils::format_rfc3339_utc(instant);
    // The people store has always received these stamps with a numeric
    // offset from this side; keep that form.
    text.pop_back(); // the "Z"
    return text + "+00:00";
}

std::size_t BirthDataMigrator::migrate_display_timezone(std::vector<models::BirthDataRecord>& records,
                                                        std::string_view local_timezone) {
    return migrate_display_timezone(records, local_timezone, std::chrono::system_clock::now());
}

std::size_t BirthDataMigrator::migrate_display_timezone(std::vector<models::BirthDataRecord>& records,
                                                        std::string_view local_timezone, utils::Instant now) {
    const std::string stamp = format_migration_instant(now);
    std::size_t count = 0;
    for (auto& record : records) {
        // Presence is the only test, so a second run over the same records changes nothing, adds
        // no second note and returns 0.
        if (record.display_timezone)
            continue;
        record.display_timezone = std::string(local_timezone);
        record.updated_at = stamp;
        // The note list is optional and has to exist before the push_back; notes already there are
        // kept.
        if (!record.migration_notes)
            record.migration_notes.emplace();
        record.migration_notes->push_back(models::MigrationNote{
            .type = "display_timezone_added",
            .timestamp = stamp,
            .from = std::nullopt,
            .to = std::string(local_timezone),
            .note = "Set to user local timezone at migration",
        });
        ++count;
    }
    return count;
}

} // namespace nimbrel_core::features::birth_data::migration
