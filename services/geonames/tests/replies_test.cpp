/*
 * Checks the JSON text built by search_json, timezone_json and fault_json, parsed first so that
 * key order and spacing do not matter. The search tests go through a helper that queries the
 * shared fixture atlas, and entry_named finds a row whose rank is not under test. Where the JSON
 * type matters too, is_number_integer backs up the comparison, since nlohmann counts 5 and 5.0 as
 * equal.
 */
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "nimbrel_geonames/replies.hpp"

namespace {

using namespace nimbrel_geonames;
using nlohmann::json;
using namespace std::chrono_literals;

// Returns a reference into reply, so the reply must outlive it; a caller that passes a temporary
// has to copy the entry within the same statement. A missing name throws, which gtest reports as a
// failed test.
const json& entry_named(const json& reply, std::string_view name) {
    for (const auto& e : reply.at("geonames"))
        if (e.at("name") == name)
            return e;
    throw std::runtime_error("no entry named " + std::string(name));
}

// json::parse throws on malformed text, so a syntax error fails the test before any field is
// compared.
json search(std::string_view q) {
    const auto& atlas = fixture_atlas();
    return json::parse(search_json(atlas, atlas.search(q, {}, 10)));
}

TEST(SearchReply, has_the_hosted_services_shape_and_types) {
    const json reply = search("Boston");
    EXPECT_EQ(reply.at("totalResultsCount"), 3);
    ASSERT_EQ(reply.at("geonames").size(), 3u);

    // The row count above has to be a fatal assertion: operator[] on a const json does not check
    // its index.
    const json& boston = reply["geonames"][0];
    // Coordinates are strings and ids numbers, as the hosted service sends them.
    EXPECT_EQ(boston.at("geonameId"), 4930956);
    EXPECT_TRUE(boston.at("geonameId").is_number_integer());
    EXPECT_EQ(boston.at("lat"), "42.35843");
    EXPECT_EQ(boston.at("lng"), "-71.05977");
    EXPECT_EQ(boston.at("name"), "Boston");
    EXPECT_EQ(boston.at("countryCode"), "US");
    EXPECT_EQ(boston.at("countryName"), "United States");
    // A code is no region name: none is sent, and the code tells regions apart.
    EXPECT_FALSE(boston.contains("adminName1"));
    EXPECT_EQ(boston.at("adminCode1"), "MA");
    EXPECT_EQ(boston.at("population"), 675647);
    EXPECT_TRUE(boston.at("population").is_number_integer());
    EXPECT_EQ(boston.at("fcl"), "P");
    const json& tz = boston.at("timezone");
    EXPECT_EQ(tz.at("timeZoneId"), "America/New_York");
    EXPECT_EQ(tz.at("gmtOffset"), -5);
    EXPECT_TRUE(tz.at("gmtOffset").is_number_integer()); // -5, not -5.0
    // dstOffset is the whole summer offset from UTC, not the hour added: -4 here, not 1.
    EXPECT_EQ(tz.at("dstOffset"), -4);

    EXPECT_EQ(reply["geonames"][1].at("countryName"), "United Kingdom");
}

TEST(SearchReply, carries_unicode_fractional_offsets_and_unknowns) {
    // Copied by value, because the reply it is taken from is a temporary that dies with this
    // statement.
    const json sao = search("sao paulo").at("geonames").at(0);
    EXPECT_EQ(sao.at("name"), "São Paulo");
    EXPECT_EQ(sao.at("asciiName"), "Sao Paulo");
    EXPECT_EQ(sao.at("countryName"), "Brazil");
    EXPECT_EQ(sao.at("lat"), "-23.5475");

    const json mumbai = search("Mumbai").at("geonames").at(0);
    // UTC+5:30 is sent as 5.5 hours. Without summer time both offsets are the same.
    EXPECT_EQ(mumbai.at("timezone").at("gmtOffset"), 5.5);
    EXPECT_EQ(mumbai.at("timezone").at("dstOffset"), 5.5);

    // A zone the system database lacks keeps its name but gets no offsets,
    // and an unknown country shows its code.
    const json atlantis = entry_named(search("Atlantis"), "Atlantis");
    EXPECT_EQ(atlantis.at("countryName"), "ZZ");
    // Comparing the whole object also proves that gmtOffset and dstOffset are absent, not null or
    // zero.
    EXPECT_EQ(atlantis.at("timezone"), json({{"timeZoneId", "Ocean/Atlantis"}}));

    // No match is still an ordinary reply, with an empty array rather than a missing key or a
    // fault.
    EXPECT_EQ(search("Nowhereville"), json::parse(R"({"totalResultsCount": 0, "geonames": []})"));
}

TEST(TimezoneReply, names_the_zone_and_echoes_the_point) {
    const auto& atlas = fixture_atlas();
    const Place* london = atlas.nearest(51.5, -0.12);
    ASSERT_NE(london, nullptr);
    // London is on UTC in December, so 21:30 UTC is also the local time expected below. dstOffset
    // is still 1, as it does not depend on whether this instant falls in summer time.
    const auto now = date::sys_days(date::year(2026) / 12 / 15) + 21h + 30min;
    const json reply = json::parse(timezone_json(atlas, *london, 51.5, -0.12, now));
    EXPECT_EQ(reply, json::parse(R"({"timezoneId": "Europe/London", "countryCode": "GB",
        "countryName": "United Kingdom", "lat": 51.5, "lng": -0.12, "gmtOffset": 0, "dstOffset": 1,
        "rawOffset": 0, "time": "2026-12-15 21:30"})"));
}

TEST(FaultReply, uses_the_hosted_services_codes) {
    EXPECT_EQ(json::parse(fault_json(Fault::missing_username)),
              json::parse(R"({"status": {"message": "Please add a username to each call in order for geonames to be )"
                          R"(able to identify the calling application and count the credits usage.", "value": 10}})"));
    EXPECT_EQ(json::parse(fault_json(Fault::invalid_coordinates)),
              json::parse(R"({"status": {"message": "invalid lat/lng", "value": 14}})"));
}

} // namespace
