/*
 * Checks the migration that gives stored birth records a display timezone when they have none, and
 * the timestamp text it writes. Each migration test builds its records with person(), lets the
 * migrator edit the vector in place, then compares the result with a copy or with literal values.
 * Where a timestamp is compared the instant is passed in, so the expected text does not depend on
 * the clock.
 */
#include "nimbrel_core/features/birth_data/migration.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "nimbrel_core/json/write.hpp"

namespace json = nimbrel_core::json;
using nimbrel_core::features::birth_data::migration::BirthDataMigrator;
using nimbrel_core::features::birth_data::migration::format_migration_instant;
using nimbrel_core::models::BirthDataRecord;
using nimbrel_core::models::MigrationNote;
using nimbrel_core::utils::Instant;
using namespace std::chrono;

namespace {

// Leaves display_timezone and migration_notes unset, so a record is due for migration until a test
// fills in a zone.
BirthDataRecord person(std::string id) {
    BirthDataRecord r;
    r.id = std::move(id);
    r.name = "Ada";
    r.sex = "female";
    r.date = "1990-06-15";
    r.time = "14:30";
    r.city = "London";
    r.country = "GB";
    r.latitude = 51.5;
    r.longitude = -0.1278;
    r.timezone = "Europe/London";
    r.created_at = "2025-01-01T00:00:00Z";
    r.updated_at = "2025-01-02T00:00:00.000Z";
    return r;
}

// 2025-03-01T09:15:27 UTC.
constexpr Instant at = sys_days{year{2025} / 3 / 1} + hours{9} + minutes{15} + seconds{27};

TEST(MigrationInstant, is_utc_with_numeric_offset_and_fraction_only_when_needed) {
    // The fraction grows in groups of three digits: 120 ms prints as .120 and not .12, while 5 ns
    // needs all nine digits. A whole second prints no fraction.
    const std::pair<Instant, const char*> cases[] = {
        {at, "2025-03-01T09:15:27+00:00"},
        {at + milliseconds{120}, "2025-03-01T09:15:27.120+00:00"},
        {at + microseconds{123456}, "2025-03-01T09:15:27.123456+00:00"},
        {at + nanoseconds{5}, "2025-03-01T09:15:27.000000005+00:00"},
    };
    for (const auto& [instant, text] : cases)
        EXPECT_EQ(format_migration_instant(instant), text);
}

TEST(BirthDataMigrator, fills_only_absent_display_zones_and_appends_one_note_each) {
    std::vector<BirthDataRecord> records;
    records.push_back(person("no-zone-no-notes"));
    records.push_back(person("has-zone"));
    records.back().display_timezone = "Asia/Tokyo";
    records.push_back(person("empty-zone"));
    // An empty string still counts as a zone that is present, so this record must be skipped.
    records.back().display_timezone = "";
    records.push_back(person("no-zone-with-notes"));
    const MigrationNote earlier{"timezone_conversion", "2024-12-01T10:00:00.000Z", "5W", "America/New_York",
                                "Converted legacy timezone"};
    records.back().migration_notes = std::vector{earlier};
    records.push_back(person("no-zone-empty-notes"));
    // Engages the optional with an empty vector, a different state from the first record's absent
    // notes. Both must end up holding exactly one note.
    records.back().migration_notes.emplace();
    const auto before = records;

    const auto stamp = at + milliseconds{250};
    // The three are records 0, 3 and 4; the count leaves out records that already had a zone.
    EXPECT_EQ(BirthDataMigrator::migrate_display_timezone(records, "Europe/Paris", stamp), 3U);

    const MigrationNote added{"display_timezone_added", "2025-03-01T09:15:27.250+00:00", std::nullopt, "Europe/Paris",
                              "Set to user local timezone at migration"};
    ASSERT_EQ(records.size(), before.size());
    // Present zones, even empty, are left exactly as they were.
    EXPECT_EQ(records[1], before[1]);
    EXPECT_EQ(records[2], before[2]);

    for (std::size_t i : {0U, 3U, 4U}) {
        SCOPED_TRACE(records[i].id);
        EXPECT_EQ(records[i].id, before[i].id);
        EXPECT_EQ(records[i].display_timezone, "Europe/Paris");
        EXPECT_EQ(records[i].updated_at, "2025-03-01T09:15:27.250+00:00");
        EXPECT_EQ(records[i].created_at, before[i].created_at);
        // Fatal on failure, because the next line dereferences the optional.
        ASSERT_TRUE(records[i].migration_notes);
        EXPECT_EQ(records[i].migration_notes->back(), added);
    }
    EXPECT_EQ(records[0].migration_notes->size(), 1U);
    // Comparing the whole vector shows that the earlier note survives unchanged and that the new
    // one goes after it.
    EXPECT_EQ(*records[3].migration_notes, (std::vector{earlier, added}));
    EXPECT_EQ(records[4].migration_notes->size(), 1U);

    // The note is written with "from" as null, after any earlier notes.
    EXPECT_EQ(*json::to_text(records[3].migration_notes),
              R"([{"type":"timezone_conversion","timestamp":"2024-12-01T10:00:00.000Z","from":"5W",)"
              R"("to":"America/New_York","note":"Converted legacy timezone"},)"
              R"({"type":"display_timezone_added","timestamp":"2025-03-01T09:15:27.250+00:00","from":null,)"
              R"("to":"Europe/Paris","note":"Set to user local timezone at migration"}])");
}

TEST(BirthDataMigrator, a_second_run_changes_nothing) {
    std::vector<BirthDataRecord> records{person("a")};
    EXPECT_EQ(BirthDataMigrator::migrate_display_timezone(records, "UTC", at), 1U);
    const auto once = records;
    // A different zone and a later instant are used on purpose: if the second run rewrote
    // anything, the comparison with the first result would show it.
    EXPECT_EQ(BirthDataMigrator::migrate_display_timezone(records, "Europe/Paris", at + hours{1}), 0U);
    EXPECT_EQ(records, once);

    std::vector<BirthDataRecord> none;
    EXPECT_EQ(BirthDataMigrator::migrate_display_timezone(none, "UTC"), 0U);
}

} // namespace
