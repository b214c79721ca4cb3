/*
 * Tests the migration that gives stored birth records a display time zone, and the two commands
 * that recognise and convert the old zone notation. The migration depends on the machine's zone
 * and on the present time, so a test sets the first with MachineZone and can pass a clock for the
 * second. Results are compared as JSON text or field by field, and the log lines are compared in
 * order.
 */
#include "nimbrel_app/features/birth_data/timezone_api.hpp"
#include "nimbrel_app/features/settings/timezone_api.hpp"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "machine_zone.hpp"

#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace json = nimbrel_core::json;
using namespace nimbrel_app_lib::features::birth_data::api;
using namespace nimbrel_app_lib::features::settings::api;
using nimbrel_app_lib::answer;
using nimbrel_core::models::BirthDataRecord;
using namespace std::chrono;

namespace {


// Uses EXPECT because ASSERT can't be used in a function that returns a value. Bad text is
// therefore reported and gives an empty list, so the caller carries on.
std::vector<BirthDataRecord> records_from(std::string_view text) {
    auto r = json::from_text<std::vector<BirthDataRecord>>(text);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<BirthDataRecord>{};
}

// Always 2025-03-01 09:15:27.005 UTC. The milliseconds are there to show that the stamp keeps them
// with leading zeros.
Clock fixed_clock() {
    return [] { return sys_days{year{2025} / 3 / 1} + hours{9} + minutes{15} + seconds{27} + milliseconds{5}; };
}

// Two people as the store sends them: one never migrated (with keys of the
// page's own), one with a display zone and an older note.
constexpr const char* store_list =
    R"([{"id":"a","name":"Ada","sex":"female","date":"1990-06-15","time":"14:30","city":"London","country":"GB",)"
    R"("latitude":51.5,"longitude":-0.1278,"timezone":"Europe/London","display_timezone":null,"favorite":true,)"
    R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"},)"
    R"({"id":"b","name":"Ben","sex":"male","date":"1985-01-02","time":"08:05","city":"Boston","country":"US",)"
    R"("latitude":42,"longitude":-71.06,"timezone":"America/New_York","display_timezone":"America/New_York",)"
    R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-02T00:00:00Z",)"
    R"("_migration_notes":[{"type":"timezone_conversion","timestamp":"2025-01-02T00:00:00Z","to":"America/New_York",)"
    R"("note":"Converted"}]}])";

TEST(MigrateDisplayTimezone, gives_the_machine_zone_to_records_without_one) {
    // The leading colon is a form that the TZ variable allows; the zone reported below must come
    // without it.
    MachineZone zone(":Europe/Paris");
    LogCapture capture("nimbrel_app_lib::features::birth_data::api=info");
    auto result = migrate_birth_data_display_timezone(records_from(store_list), fixed_clock());

    // Ada has no display zone, so she gets the machine's, a new updated_at and a note, while
    // created_at stays. Her "favorite" key is not part of the record and is dropped. Ben already
    // has a zone and keeps his stamps; only the form changes, with 42 written as 42.0 and the
    // note's absent "from" as null. The count is therefore 1.
    EXPECT_EQ(*answer(result),
              R"({"migrated_count":1,"records":[)"
              R"({"id":"a","name":"Ada","sex":"female","date":"1990-06-15","time":"14:30","city":"London",)"
              R"("country":"GB","latitude":51.5,"longitude":-0.1278,"timezone":"Europe/London",)"
              R"("display_timezone":"Europe/Paris","utc_date":null,"utc_time":null,)"
              R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-03-01T09:15:27.005+00:00",)"
              R"("_migration_notes":[{"type":"display_timezone_added","timestamp":"2025-03-01T09:15:27.005+00:00",)"
              R"("from":null,"to":"Europe/Paris","note":"Set to user local timezone at migration"}]},)"
              R"({"id":"b","name":"Ben","sex":"male","date":"1985-01-02","time":"08:05","city":"Boston",)"
              R"("country":"US","latitude":42.0,"longitude":-71.06,"timezone":"America/New_York",)"
              R"("display_timezone":"America/New_York","utc_date":null,"utc_time":null,)"
              R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-02T00:00:00Z",)"
              R"("_migration_notes":[{"type":"timezone_conversion","timestamp":"2025-01-02T00:00:00Z","from":null,)"
              R"("to":"America/New_York","note":"Converted"}]}],)"
              R"("local_timezone":"Europe/Paris"})");

    const std::vector<std::string> expected = {
        "Starting command: migrate_birth_data_display_timezone",
        "Migrating 2 birth data records for display_timezone",
        "Detected local timezone: Europe/Paris",
        "Migration complete: 1 records migrated",
    };
    // Keeps only this module's lines and cuts off everything up to the first "] ", so that the
    // level and whatever precedes it don't matter.
    std::vector<std::string> got;
    for (const auto& line : capture.lines())
        if (line.find("nimbrel_app_lib::features::birth_data::api] ") != std::string::npos)
            got.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(got, expected);
}

TEST(MigrateDisplayTimezone, an_empty_list_still_reports_the_zone_and_an_unknown_zone_is_utc) {
    {
        // The block ends this zone setting before the next one begins, so the two don't overlap.
        MachineZone zone("Europe/London");
        EXPECT_EQ(*answer(migrate_birth_data_display_timezone({})),
                  R"({"migrated_count":0,"records":[],"local_timezone":"Europe/London"})");
    }
    MachineZone zone("Not/AZone");
    LogCapture capture; // the detector's fallback warning is expected here
    auto result = migrate_birth_data_display_timezone(records_from(store_list));
    EXPECT_EQ(result.local_timezone, "UTC");
    // The fallback zone is stored in the record as well as reported, so a record without a display
    // zone gets one even if the machine's can't be recognised.
    EXPECT_EQ(result.records[0].display_timezone, "UTC");

    // Without an injected clock the stamp is the present instant.
    const auto stamp = result.records[0].updated_at;
    // Stops the test if the stamp has another form, before it is parsed.
    ASSERT_TRUE(stamp.ends_with("+00:00")) << stamp;
    auto parsed = nimbrel_core::utils::parse_rfc3339(stamp);
    ASSERT_TRUE(parsed) << parsed.error();
    // One minute leaves room for a slow machine. The absolute value accepts a difference in either
    // direction.
    EXPECT_LT(duration_cast<seconds>(abs(system_clock::now() - *parsed)), minutes{1});
    // The record and its note carry the same stamp, so the clock's reading is shared between them
    // and not taken anew for the note.
    EXPECT_EQ(result.records[0].migration_notes->front().timestamp, stamp);
}

TEST(LegacyTimezoneCommands, answer_a_boolean_or_a_zone_or_null_and_log_as_settings) {
    LogCapture capture("nimbrel_app_lib::features::settings::api=info");
    // Spaces around the value are ignored when it is judged, yet the log below quotes the text as
    // it came in.
    EXPECT_EQ(*answer(is_legacy_timezone_format(" 5W ")), "true");
    EXPECT_EQ(*answer(is_legacy_timezone_format("Europe/Berlin")), "false");
    EXPECT_EQ(*answer(convert_legacy_timezone(" DT Zone 8W")), R"("America/Los_Angeles")");
    // A value that can't be converted is an answer of null and not an error.
    EXPECT_EQ(*answer(convert_legacy_timezone("13W")), "null");

    const std::vector<std::string> expected = {
        "Starting command: is_legacy_timezone_format",
        "Checking if timezone ' 5W ' is in legacy format",
        "Starting command: is_legacy_timezone_format",
        "Checking if timezone 'Europe/Berlin' is in legacy format",
        "Starting command: convert_legacy_timezone",
        "Converting legacy timezone: ' DT Zone 8W'",
        "Converted legacy timezone ' DT Zone 8W' to IANA timezone 'America/Los_Angeles'",
        "Starting command: convert_legacy_timezone",
        "Converting legacy timezone: '13W'",
        "Could not convert legacy timezone: '13W'",
    };
    // The exact order is compared: two lines for each check and three for each conversion, ten in
    // all. The filter includes INFO, so a line at another level would be missing from the list.
    std::vector<std::string> got;
    for (const auto& line : capture.lines())
        if (line.find("INFO  nimbrel_app_lib::features::settings::api] ") != std::string::npos)
            got.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(got, expected);
}

} // namespace
