#pragma once

// Automatic changes to the pages' stored people that the native side makes
// on their behalf; each change leaves a note in the record's history.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/models/storage.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::features::birth_data::migration {

class BirthDataMigrator {
public:
    // Gives every record of `records` whose `display_timezone` is absent the
    // zone `local_timezone`, stamps its `updated_at` with the current
    // instant and appends a "display_timezone_added" note. A present zone,
    // even an empty text, is left alone. Returns how many records changed.
    static std::size_t migrate_display_timezone(std::vector<models::BirthDataRecord>& records,
                                                std::string_view local_timezone);

    // The same with the instant `now` standing for the current one, so that
    // every record and note of one call carries the same time.
    static std::size_t migrate_display_timezone(std::vector<models::BirthDataRecord>& records,
                                                std::string_view local_timezone, utils::Instant now);
};

// `instant` as the people store's RFC 3339 text: UTC with the offset
// written "+00:00", and fractional seconds in groups of three digits only
// when they are not zero ("2025-03-01T09:15:27.120+00:00").
std::string format_migration_instant(utils::Instant instant);

} // namespace nimbrel_core::features::birth_data::migration
