#include "nimbrel_core/features/birth_data/services/location_processing_service.hpp"

#include <gtest/gtest.h>

using namespace nimbrel_core::features::birth_data::services::location_processing_service;
using nimbrel_core::models::GeoNamesPlace;
using nimbrel_core::models::GeoNamesTimezone;

namespace {

GeoNamesPlace place(std::string name, std::optional<std::string> cc, std::optional<std::string> region,
                    std::optional<std::uint64_t> population, std::string lat = "1", std::string lng = "2") {
    GeoNamesPlace p;
    p.name = std::move(name);
    p.country_code = std::move(cc);
    p.admin_name1 = std::move(region);
    p.population = population;
    p.lat = std::move(lat);
    p.lng = std::move(lng);
    return p;
}

// A US place with its region's code, and its name when the service sends one.
GeoNamesPlace coded(std::string name, std::string code, std::optional<std::string> region,
                    std::optional<std::uint64_t> population) {
    GeoNamesPlace p = place(std::move(name), "US", std::move(region), population);
    p.admin_code1 = std::move(code);
    return p;
}

using S = LocationProcessingService;

TEST(LocationProcessing, coordinates_names_and_zones) {
    EXPECT_EQ(*S::extract_coordinates(place("A", {}, {}, {}, "90", "-180")), (std::pair{90.0, -180.0}));
    EXPECT_EQ(S::extract_coordinates(place("A", {}, {}, {}, "40,71", "1")).error().to_string(),
              "Invalid coordinate format: latitude = '40,71'");
    EXPECT_EQ(S::extract_coordinates(place("A", {}, {}, {}, "1", " 2")).error().to_string(),
              "Invalid coordinate format: longitude = ' 2'");
    EXPECT_EQ(S::extract_coordinates(place("A", {}, {}, {}, "90.5", "0")).error().to_string(),
              "Coordinate parsing failed: Latitude 90.5 is out of valid range (-90 to 90)");
    EXPECT_EQ(S::extract_coordinates(place("A", {}, {}, {}, "0", "-181")).error().to_string(),
              "Coordinate parsing failed: Longitude -181 is out of valid range (-180 to 180)");

    GeoNamesPlace spring = place("Springfield", "US", "Illinois", 116250);
    spring.country_name = "United States";
    EXPECT_EQ(S::build_display_name(spring), "Springfield, Illinois, United States");
    GeoNamesPlace city_state = place("Singapore", "SG", "Singapore", 1);
    city_state.country_name = "Singapore";
    EXPECT_EQ(S::build_display_name(city_state), "Singapore, Singapore");
    EXPECT_EQ(S::extract_location_metadata(city_state), (std::tuple{std::string("Singapore"), std::optional<std::string>{}, std::string("SG")}));
    EXPECT_EQ(std::get<2>(S::extract_location_metadata(place("X", {}, {}, {}))), "");

    EXPECT_EQ(*S::validate_timezone_id("America/New_York"), "America/New_York");
    EXPECT_EQ(*S::validate_timezone_id("US/Eastern"), "US/Eastern"); // a backward-compatible link
    EXPECT_EQ(S::validate_timezone_id("us/eastern").error().to_string(), "Invalid timezone ID: us/eastern");
    EXPECT_FALSE(S::validate_timezone_id(" America/New_York"));
    GeoNamesPlace zoned = place("X", {}, {}, {});
    zoned.timezone = GeoNamesTimezone{""};
    EXPECT_EQ(S::extract_timezone_id(zoned), std::string(""));
    EXPECT_EQ(S::extract_timezone_id(place("X", {}, {}, {})), std::nullopt);
}

TEST(LocationProcessing, ranking_and_ambiguity) {
    auto names = [](const std::vector<GeoNamesPlace>& ps) {
        std::vector<std::string> out;
        for (const auto& p : ps)
            out.push_back(p.name + "/" + p.country_code.value_or("-") + "/" + p.admin_name1.value_or("-"));
        return out;
    };
    auto paris = S::rank_results({place("Paris", "US", "Tennessee", 10156), place("Paris", "FR", "Île-de-France", 2138551),
                                  place("Paris", "US", "Texas", 24171)},
                                 "paris");
    EXPECT_EQ(names(paris), (std::vector<std::string>{"Paris/FR/Île-de-France", "Paris/US/Texas", "Paris/US/Tennessee"}));
    auto [candidates, ambiguous] = S::detect_ambiguity(paris);
    EXPECT_TRUE(ambiguous);
    EXPECT_EQ(candidates.size(), 3u);

    auto spring = S::rank_results({place("Springfield Gardens", "US", "New York", 20000), place("Springfield", "US", "Ohio", 5000)},
                                  "SPRINGFIELD");
    EXPECT_EQ(spring[0].name, "Springfield");

    const std::tuple<std::vector<GeoNamesPlace>, bool, std::size_t> cases[] = {
        {{}, false, 0},
        {{place("A", "GB", "England", 1)}, false, 1},
        {{place("London", "GB", "England", 8961989), place("London", "CA", "Ontario", 422324)}, true, 2},
        {{place("A", "US", "X", 100000), place("A", "US", "Y", 60000)}, true, 2},
        {{place("A", "US", "X", 100000), place("A", "US", "Y", 50000)}, false, 1},
        {{place("A", "US", "X", 100000), place("A", "US", "Y", {})}, false, 1},
        {{place("A", "US", "X", {}), place("A", "US", "Y", 100000)}, false, 1},
        {{place("A", {}, "X", 1), place("A", {}, "X", 1)}, false, 1},
        {{place("A", "A1", {}, 1), place("A", "A2", {}, 1), place("A", "A3", {}, 1), place("A", "A4", {}, 1),
          place("A", "A5", {}, 1), place("A", "A6", {}, 1), place("A", "A7", {}, 1)},
         true, 5},
        // Codes tell the regions apart where the service sends no names, and
        // where it sends both.
        {{coded("A", "IL", {}, 100000), coded("A", "MO", {}, 60000)}, true, 2},
        {{coded("A", "IL", "Illinois", 100000), coded("A", "IL", "Illinois", 60000)}, false, 1},
        {{coded("A", "IL", {}, 100000), coded("A", "IL", {}, 60000)}, false, 1},
        // Only the second to the fifth place are compared with the top.
        {{place("A", "US", "X", 1), place("A", "US", "X", 1), place("A", "US", "X", 1), place("A", "US", "X", 1),
          place("A", "US", "X", 1), place("A", "FR", "X", 1)},
         false, 1},
    };
    for (const auto& [ranked, want_ambiguous, count] : cases) {
        auto [c, a] = S::detect_ambiguity(ranked);
        EXPECT_EQ(a, want_ambiguous) << ranked.size();
        EXPECT_EQ(c.size(), count) << ranked.size();
    }
}

} // namespace
