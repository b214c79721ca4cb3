/*
 * Tests the stored form of birth records and of atlas lookups. Most cases start from one complete
 * record, add or remove a member in its text, and send it through a read and a write, so a single
 * string shows both what was accepted and how it is written. Dates and times in these records stay
 * as the text they came in, and what needs care is the difference between absent, null and empty.
 */
#include "nimbrel_core/models/storage.hpp"

#include <gtest/gtest.h>

namespace json = nimbrel_core::json;
using nimbrel_core::models::BirthDataRecord;
using nimbrel_core::models::MigrationNote;

namespace {

// A store record as the pages keep it, with keys of their own.
constexpr const char* store_record =
    R"({"id":"6f1c","name":"Ada","sex":"female","date":"1990-06-15","time":"14:30","city":"London","country":"GB",)"
    R"("latitude":51.5,"longitude":-0.1278,"timeUnknown":false,"favorite":true,"created_at":"2025-01-01T00:00:00Z",)"
    R"("updated_at":"2025-01-02T00:00:00.000Z"})";

// Returns the rewritten record, or the message after "error: " if reading fails, so that tables
// can hold both outcomes as plain strings.
std::string round_trip(std::string_view text) {
    auto r = json::from_text<BirthDataRecord>(text);
    if (!r)
        return "error: " + r.error().message;
    return *json::to_text(*r);
}

// `member` must occur in the text, since erase throws on npos, and it should include its comma so
// that the rest is still valid JSON.
std::string without(std::string text, std::string_view member) {
    auto at = text.find(member);
    text.erase(at, member.size());
    return text;
}

TEST(BirthDataRecord, writes_every_key_in_order_and_drops_foreign_ones) {
    // Members absent from the input are still written: timezone as an empty string, the other
    // optional ones as null. Keys such as favorite and timeUnknown are not part of the record and
    // are lost.
    EXPECT_EQ(round_trip(store_record),
              R"({"id":"6f1c","name":"Ada","sex":"female","date":"1990-06-15","time":"14:30","city":"London",)"
              R"("country":"GB","latitude":51.5,"longitude":-0.1278,"timezone":"","display_timezone":null,)"
              R"("utc_date":null,"utc_time":null,"created_at":"2025-01-01T00:00:00Z",)"
              R"("updated_at":"2025-01-02T00:00:00.000Z"})");
}

TEST(BirthDataRecord, migration_notes_are_omitted_only_when_absent) {
    std::string with_empty = std::string(store_record);
    // Inserting at size() - 1 puts the member just before the closing brace. An empty list is kept
    // as [], while null below is treated like a missing key and leaves no trace in the output.
    with_empty.insert(with_empty.size() - 1, R"(,"_migration_notes":[])");
    EXPECT_TRUE(round_trip(with_empty).ends_with(R"("_migration_notes":[]})"));

    std::string with_null = std::string(store_record);
    with_null.insert(with_null.size() - 1, R"(,"_migration_notes":null,"display_timezone":null)");
    EXPECT_TRUE(round_trip(with_null).ends_with(R"("updated_at":"2025-01-02T00:00:00.000Z"})"));

    std::string with_note = std::string(store_record);
    with_note.insert(with_note.size() - 1,
                     R"(,"_migration_notes":[{"type":"display_timezone_added","timestamp":"2025-01-03T00:00:00Z",)"
                     R"("to":"Europe/London","note":"Added"}])");
    // The note came without `from`, which is written as null; unlike the list itself, it is not
    // left out.
    EXPECT_TRUE(round_trip(with_note).ends_with(
        R"("_migration_notes":[{"type":"display_timezone_added","timestamp":"2025-01-03T00:00:00Z","from":null,)"
        R"("to":"Europe/London","note":"Added"}]})"));
}

TEST(BirthDataRecord, missing_and_null_rules) {
    // Inserting at 1 puts the member right after the opening brace, ahead of the record's own. A
    // bad latitude is therefore reported for its type before the second latitude is reached, while
    // the inserted id is valid and the original one becomes the duplicate. With both name and
    // created_at gone, name is reported, as it comes first in field order.
    const std::pair<std::string, std::string> cases[] = {
        {without(store_record, R"("created_at":"2025-01-01T00:00:00Z",)"), "error: missing field `created_at`"},
        {without(without(store_record, R"("created_at":"2025-01-01T00:00:00Z",)"), R"("name":"Ada",)"),
         "error: missing field `name`"},
        {std::string(store_record).insert(1, R"("timezone":null,)"), "error: invalid type: null, expected a string"},
        {std::string(store_record).insert(1, R"("latitude":"51",)"),
         "error: invalid type: string \"51\", expected f64"},
        {std::string(store_record).insert(1, R"("_migration_notes":[{"type":"x","timestamp":"t","to":"y"}],)"),
         "error: missing field `note`"},
        {std::string(store_record).insert(1, R"("id":"again",)"), "error: duplicate field `id`"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(round_trip(text), expected) << text;
}

TEST(BirthDataRecord, array_form_may_stop_after_the_fifteenth_value_only) {
    // The sixteenth value is the list of migration notes, the one member that an array may leave
    // off; stopping after nine is an error even though some of the later members may be null.
    const std::string fifteen =
        R"(["1","Ada","female","1990-06-15","14:30","London","GB",51.5,0,"Europe/London",null,null,null,"c","u")";
    EXPECT_EQ(round_trip(fifteen + "]"),
              R"({"id":"1","name":"Ada","sex":"female","date":"1990-06-15","time":"14:30","city":"London",)"
              R"("country":"GB","latitude":51.5,"longitude":0.0,"timezone":"Europe/London","display_timezone":null,)"
              R"("utc_date":null,"utc_time":null,"created_at":"c","updated_at":"u"})");
    // Six characters are enough to tell a record, which starts with {"id":, from a result that
    // starts with error:.
    EXPECT_EQ(round_trip(fifteen + R"(,[["t","s",null,"to","n"]]])").substr(0, 6), "{\"id\":");
    EXPECT_EQ(round_trip(R"(["1","Ada","female","1990-06-15","14:30","London","GB",51.5,0])"),
              "error: invalid length 9, expected struct BirthDataRecord with 16 elements");
    // The object form may omit `from`, but in an array the later values would shift into its
    // place, so all five must be given.
    EXPECT_EQ(json::from_text<MigrationNote>(R"(["t","s","to","n"])").error().message,
              "invalid length 4, expected struct MigrationNote with 5 elements");
}

} // namespace

namespace {

using nimbrel_core::models::AtlasLookupResult;
using nimbrel_core::models::LocationMatch;

TEST(AtlasLookupResult, the_first_match_is_the_exact_one_and_absent_values_are_null) {
    // With no matches there is nothing to pick, and exact_match is null.
    EXPECT_EQ(*json::to_text(AtlasLookupResult::make({})), R"({"matches":[],"exact_match":null})");
    LocationMatch m{"Boston, MA, USA", 42.35, -71.05, "", std::nullopt, "DT Zone 5W", "1990-06-15", "18:30"};
    LocationMatch other = m;
    other.name = "Boston, Lincolnshire";
    auto r = AtlasLookupResult::make({m, other});
    ASSERT_TRUE(r.exact_match);
    // The order of the matches decides; the names are not compared with a query.
    EXPECT_EQ(*r.exact_match, m);
    // An empty country stays an empty string, while the absent region becomes null.
    EXPECT_EQ(*json::to_text(m), R"({"name":"Boston, MA, USA","latitude":42.35,"longitude":-71.05,"country":"",)"
                                 R"("region":null,"timezone":"DT Zone 5W","utc_date":"1990-06-15","utc_time":"18:30"})");
}

} // namespace
