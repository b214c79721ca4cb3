/*
 * Pins how timezone texts of older records are recognised and turned into IANA names. The table of
 * stored keys is the reference: the first test holds the mapping, the converter and the recogniser
 * against it, in that order. The later tests cover the inputs around the table. They show that
 * recognising and converting are separate questions: "13E" is recognised yet converts to nothing,
 * while "gmt" converts although "GMT" is not recognised as legacy.
 */
#include "nimbrel_core/features/settings/services/migration_service.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace nimbrel_core::features::settings::services::migration_service;

namespace {

// Every key older records were written with, and what it must keep meaning.
constexpr std::pair<const char*, const char*> table_entries[] = {
    {"0", "UTC"},
    {"0W", "UTC"},
    {"0E", "UTC"},
    {"1W", "Atlantic/Azores"},
    {"2W", "America/Noronha"},
    {"3W", "America/Sao_Paulo"},
    {"4W", "America/Halifax"},
    {"5W", "America/New_York"},
    {"6W", "America/Chicago"},
    {"7W", "America/Denver"},
    {"8W", "America/Los_Angeles"},
    {"9W", "America/Anchorage"},
    {"10W", "Pacific/Honolulu"},
    {"11W", "Pacific/Midway"},
    {"12W", "Pacific/Kwajalein"},
    {"1E", "Europe/London"},
    {"2E", "Europe/Berlin"},
    {"3E", "Europe/Moscow"},
    {"4E", "Asia/Dubai"},
    {"5E", "Asia/Karachi"},
    {"6E", "Asia/Dhaka"},
    {"7E", "Asia/Bangkok"},
    {"8E", "Asia/Shanghai"},
    {"9E", "Asia/Tokyo"},
    {"10E", "Australia/Sydney"},
    {"11E", "Pacific/Noumea"},
    {"12E", "Pacific/Auckland"},
    {"3.5E", "Asia/Tehran"},
    {"4.5E", "Asia/Kabul"},
    {"5.5E", "Asia/Kolkata"},
    {"6.5E", "Asia/Rangoon"},
    {"9.5E", "Australia/Adelaide"},
    {"DT Zone 5W", "America/New_York"},
    {"ST Zone 5W", "America/New_York"},
    {"DT Zone 6W", "America/Chicago"},
    {"ST Zone 6W", "America/Chicago"},
    {"DT Zone 7W", "America/Denver"},
    {"ST Zone 7W", "America/Denver"},
    {"DT Zone 8W", "America/Los_Angeles"},
    {"ST Zone 8W", "America/Los_Angeles"},
    {"DT Zone 0", "UTC"},
    {"ST Zone 0", "UTC"},
    {"DT Zone 1E", "Europe/London"},
    {"ST Zone 1E", "Europe/London"},
    {"DT Zone 2E", "Europe/Berlin"},
    {"ST Zone 2E", "Europe/Berlin"},
};

TEST(LegacyTimezoneTable, every_stored_key_converts_to_its_zone) {
    const auto mapping = create_timezone_mapping();
    // The loop below looks up listed keys, so a key added to the mapping alone would pass it
    // unseen. The equal sizes catch that, which means a new mapping entry needs its row in the
    // table too.
    EXPECT_EQ(mapping.size(), std::size(table_entries));
    for (const auto& [key, zone] : table_entries) {
        // Stops the test on a missing key, because at() on the next line would throw.
        ASSERT_TRUE(mapping.contains(key)) << key;
        EXPECT_EQ(mapping.at(key), zone) << key;
        EXPECT_EQ(convert_legacy_timezone(key), std::optional<std::string>(zone)) << key;
        // Whatever is in the table must also be recognised as legacy.
        EXPECT_TRUE(is_legacy_timezone_format(key)) << key;
    }
}

// The match covers the whole trimmed text: "  5W \t" passes, while "DT Zone 5WX" fails on its last
// letter. The direction letter must be upper case, and a decimal point needs a digit after it, so
// "5w" and "5.W" are refused.
TEST(LegacyTimezoneFormat, recognises_engine_zone_texts_only) {
    const std::pair<const char*, bool> cases[] = {
        {"America/New_York", false},
        {"UTC", false},
        {"GMT", false},
        {"utc", false}, // only the exact upper-case names are excluded, but no pattern takes it
        {"", false},
        {"   ", false},
        {"0", true},
        {"5W", true},
        {"  5W \t", true},
        {"5w", false},
        {"-5", true},
        {"+5.5", true},
        {"DT Zone 5", true}, // direction optional when recognising
        {"ST Zone 5.5E", true},
        {"DT  Zone\t8W", true},
        {"13E", true}, // recognised although no zone converts it
        {"5/W", false},
        {"DT Zone 5WX", false},
        {"Europe/London", false},
        {"5.W", false},
        {"EST", false},
    };
    for (const auto& [text, legacy] : cases)
        EXPECT_EQ(is_legacy_timezone_format(text), legacy) << '"' << text << '"';
}

// An exact key is tried on the trimmed text before the patterns cut the number to whole hours.
// "5.5E" is a key and gives Asia/Kolkata; "5.50E" is not, becomes "5E" and gives Asia/Karachi. For
// signed numbers minus means west, so "-8" reads as "8W". An empty result covers IANA names, hours
// without a zone and numbers too long to hold, so a caller must expect it even after a text was
// recognised.
TEST(LegacyTimezoneConversion, patterns_truncate_while_exact_keys_win) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"0", "UTC"},
        {"  0  ", "UTC"},
        {"gmt", "UTC"},
        {"Utc", "UTC"},
        {"5W", "America/New_York"},
        {" 5W ", "America/New_York"},
        {"DT Zone 8W", "America/Los_Angeles"},     // exact key
        {"DT  Zone  8W", "America/Los_Angeles"},   // pattern 1
        {"Born in DT Zone 6W, Chicago", "America/Chicago"}, // pattern 1 is not anchored
        {"DT Zone 05.5W", "America/New_York"},     // truncated to "5W"
        {"ST Zone 9W", "America/Anchorage"},       // not a key itself, but pattern 1 reaches "9W"
        {"ST Zone 13W", std::nullopt},
        {"-8", "America/Los_Angeles"},
        {"8", "Asia/Shanghai"},                    // a bare number is east
        {"+8", "Asia/Shanghai"},
        {"-0", "UTC"},
        {"+0", "UTC"},
        {"DT Zone 5", std::nullopt},               // recognised, but names no direction
        {"5.5E", "Asia/Kolkata"},                  // exact key wins over truncation
        {"5.50E", "Asia/Karachi"},                 // pattern 2 truncates
        {"+5.5", "Asia/Karachi"},                  // pattern 3 truncates
        {"5.5W", "America/New_York"},
        {"-3.5", "America/Sao_Paulo"},
        {"13W", std::nullopt},
        {"13E", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"America/New_York", std::nullopt},
        {"5w", std::nullopt},
        {"99999999999999999999999999999999999999999999999999E", std::nullopt},
    };
    for (const auto& [text, zone] : cases)
        EXPECT_EQ(convert_legacy_timezone(text), zone) << '"' << text << '"';
}

TEST(LegacyTimezoneConversion, describes_a_conversion) {
    // The old text is quoted as given, with its leading space, so the message shows what was
    // really stored.
    EXPECT_EQ(get_conversion_description(" 5W", "America/New_York"),
              "Converted legacy timezone ' 5W' to IANA timezone 'America/New_York'");
}

} // namespace
