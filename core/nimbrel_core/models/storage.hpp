#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_core::models {

// One entry in a stored person's history of automatic changes.
struct MigrationNote {
    std::string type;
    std::string timestamp;
    std::optional<std::string> from;
    std::string to;
    std::string note;

    bool operator==(const MigrationNote&) const = default;
};

// A person or event as the pages' people store holds it. The texts are
// carried unchanged; their formats are checked by the validation commands.
struct BirthDataRecord {
    std::string id;
    std::string name;
    std::string sex;
    std::string date;
    std::string time;
    std::string city;
    std::string country;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string timezone;
    std::optional<std::string> display_timezone;
    std::optional<std::string> utc_date;
    std::optional<std::string> utc_time;
    std::string created_at;
    std::string updated_at;
    // Oldest first; absent (not empty) when the record never had notes.
    std::optional<std::vector<MigrationNote>> migration_notes;

    bool operator==(const BirthDataRecord&) const = default;
};

// A place found in the engine's own atlas, with the birth moment in UTC.
struct LocationMatch {
    std::string name;
    double latitude = 0.0;  // north positive
    double longitude = 0.0; // east positive
    std::string country;
    std::optional<std::string> region;
    // The engine's zone text ("DT Zone 4W"), or "0" when it printed none.
    std::string timezone;
    std::string utc_date;
    std::string utc_time;

    bool operator==(const LocationMatch&) const = default;
};

struct AtlasLookupResult {
    std::vector<LocationMatch> matches;
    std::optional<LocationMatch> exact_match;

    // The first match, when there is one, is the exact match.
    static AtlasLookupResult make(std::vector<LocationMatch> matches) {
        AtlasLookupResult r;
        if (!matches.empty())
            r.exact_match = matches.front();
        r.matches = std::move(matches);
        return r;
    }

    bool operator==(const AtlasLookupResult&) const = default;
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::MigrationNote> : RecordCodec<models::MigrationNote> {
    using T = models::MigrationNote;
    static constexpr std::string_view name = "MigrationNote";
    static constexpr auto fields = std::tuple{
        field("type", &T::type), field("timestamp", &T::timestamp), field("from", &T::from),
        field("to", &T::to),     field("note", &T::note),
    };
};

template <>
struct Codec<models::BirthDataRecord> : RecordCodec<models::BirthDataRecord> {
    using T = models::BirthDataRecord;
    static constexpr std::string_view name = "BirthDataRecord";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("sex", &T::sex),
        field("date", &T::date),
        field("time", &T::time),
        field("city", &T::city),
        field("country", &T::country),
        field("latitude", &T::latitude),
        field("longitude", &T::longitude),
        field("timezone", &T::timezone, Missing::Default),
        field("display_timezone", &T::display_timezone),
        field("utc_date", &T::utc_date),
        field("utc_time", &T::utc_time),
        field("created_at", &T::created_at),
        field("updated_at", &T::updated_at),
        field("_migration_notes", &T::migration_notes, Missing::Default, Absent::Omit),
    };
};

template <>
struct Codec<models::LocationMatch> : RecordCodec<models::LocationMatch> {
    using T = models::LocationMatch;
    static constexpr std::string_view name = "LocationMatch";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),         field("latitude", &T::latitude), field("longitude", &T::longitude),
        field("country", &T::country),   field("region", &T::region),     field("timezone", &T::timezone),
        field("utc_date", &T::utc_date), field("utc_time", &T::utc_time),
    };
};

template <>
struct Codec<models::AtlasLookupResult> : RecordCodec<models::AtlasLookupResult> {
    using T = models::AtlasLookupResult;
    static constexpr std::string_view name = "AtlasLookupResult";
    static constexpr auto fields = std::tuple{field("matches", &T::matches), field("exact_match", &T::exact_match)};
};

} // namespace nimbrel_core::json
