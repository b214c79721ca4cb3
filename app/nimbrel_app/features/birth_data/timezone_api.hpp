#pragma once

// Giving stored records without a display zone the machine's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/models/storage.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

struct MigrationResult {
    // Records that received a display zone in this call.
    std::uint64_t migrated_count = 0;
    // Every record passed in, in the same order.
    std::vector<nimbrel_core::models::BirthDataRecord> records;
    // The zone given to the migrated records, reported also when none was.
    std::string local_timezone;

    bool operator==(const MigrationResult&) const = default;
};

// Gives every record of `records` without a display zone the machine's zone
// and returns them all; stores nothing. Cannot fail: an unknown machine
// zone is "UTC". `now` gives the instant stamped on the changed records.
using Clock = std::function<nimbrel_core::utils::Instant()>;
MigrationResult migrate_birth_data_display_timezone(std::vector<nimbrel_core::models::BirthDataRecord> records);
MigrationResult migrate_birth_data_display_timezone(std::vector<nimbrel_core::models::BirthDataRecord> records,
                                                    const Clock& now);

} // namespace nimbrel_app_lib::features::birth_data::api

namespace nimbrel_core::json {

template <>
struct Codec<nimbrel_app_lib::features::birth_data::api::MigrationResult>
    : RecordCodec<nimbrel_app_lib::features::birth_data::api::MigrationResult> {
    using T = nimbrel_app_lib::features::birth_data::api::MigrationResult;
    static constexpr std::string_view name = "MigrationResult";
    static constexpr auto fields = std::tuple{
        field("migrated_count", &T::migrated_count),
        field("records", &T::records),
        field("local_timezone", &T::local_timezone),
    };
};

} // namespace nimbrel_core::json
