/*
 * Feeds wheel chart text to the parser and checks the planets it returns, each with its position,
 * house and retrograde flag. The twelve cusps in the border decide the houses, so a chart lacking
 * one fails as a whole, while a single unreadable planet is only logged and skipped.
 */
#include "nimbrel_core/astrolog/wheel_parser.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"

using namespace nimbrel_core::astrolog::wheel_parser;

namespace {

// A wheel border holding the twelve cusps at 0 Aries, 30 Taurus... (equal houses).
std::string equal_house_border() {
    // Cusps 7 to 10 have the position before the number, the others after it, so both layouts are
    // read. The twelfth stands at 345 degrees.
    return "<1> 0Ari00---<2> 0Tau00---<3> 0Gem00---<4> 0Can00\n"
           "<5> 0Leo00---<6> 0Vir00--- 0Lib00<7>--- 0Sco00<8>\n"
           " 0Sag00<9>--- 0Cap00<10>---<11> 0Aqu00---<12>15Pis00\n";
}

TEST(WheelParser, places_each_planet_of_a_real_bi_wheel) {
    auto planets = parse_wheel_chart(fixture("listings/biwheel.txt"));
    ASSERT_TRUE(planets) << planets.error().to_string();
    const std::vector<TransitingPlanet> expected = {
        {"Jup", "27Leo00", 10, true}, {"Mar", "6Vir40", 10, false}, {"Ura", "2Gem52", 8, true},
        {"Ven", "8Sco25", 1, false},  {"Mer", "14Sag19", 2, false}, {"Plu", "3Aqu53", 3, false},
        {"Sun", "23Sag43", 2, false}, {"Sat", "7Ari57", 5, false},  {"Moo", "6Pis16", 4, false},
        {"Nep", "1Ari36", 5, false},
    };
    EXPECT_EQ(*planets, expected);
}

TEST(WheelParser, cusps_planets_and_their_edges) {
    std::string border = equal_house_border();
    // Mar at 20 Pisces is 330 + 20 = 350 degrees, past the last cusp at 345. The title line and
    // Chi must add no planet.
    auto planets = parse_wheel_chart(border + "| Sun 22Sag45 | Moo  0Tau00 |\n| Mar 20Pis00 Ven 1Ari00R |\n"
                                              "| Astrolog 7.80 chart |\n| Chi 10Ari00 |\n");
    ASSERT_TRUE(planets);
    const std::vector<TransitingPlanet> expected = {
        {"Sun", "22Sag45", 9, false}, // 262.75 degrees
        {"Moo", "0Tau00", 2, false},  // exactly on a cusp: the house it opens
        {"Mar", "20Pis00", 12, false}, // between the 12th cusp and 0 Aries
        {"Ven", "1Ari00", 1, true},
    };
    EXPECT_EQ(*planets, expected);

    LogCapture capture;
    // Neither bad entry fails the parse; each leaves a warning.
    ASSERT_TRUE(parse_wheel_chart(border + "Chi 10Ari00\nSun 10Xyz00\n"));
    EXPECT_TRUE(capture.contains("Unrecognized planet abbreviation: Chi"));
    EXPECT_TRUE(capture.contains("Could not parse zodiac position: 10Xyz00"));
}

TEST(WheelParser, fewer_than_twelve_cusps_fail_the_whole_chart) {
    std::string eleven = equal_house_border();
    // A number outside 1 to 12 does not count as a cusp, which leaves eleven.
    eleven.replace(eleven.find("<12>"), 4, "<13>");
    auto r = parse_wheel_chart(eleven + "Sun 22Sag45\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "Parse error: Expected 12 house cusp longitudes, found 11");
    std::string zero = equal_house_border();
    zero.replace(zero.find("<1>"), 3, "<0>");
    EXPECT_EQ(parse_wheel_chart(zero).error().text(), "Expected 12 house cusp longitudes, found 11");
    // Blank input is an empty chart, not one with missing cusps.
    EXPECT_TRUE(parse_wheel_chart(" \n\t")->empty());
    EXPECT_EQ(sign_to_longitude_offset("Pis"), 330.0);
    EXPECT_EQ(sign_to_longitude_offset("Pisces"), std::nullopt);
}

} // namespace
