/*
 * Checks how close Mercury and Venus stand to the Sun and which planets stand at critical degrees,
 * using positions built by hand through one helper. A list of positions gives a separation and a
 * level per planet. Two lists, for the start and end of a week, add a trend. That trend is read
 * from body motions when they are passed in and from the two separations otherwise.
 */
#include "nimbrel_core/features/weekly_planner/combustion.hpp"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel_core::features::weekly_planner::parser;
using namespace combustion;
using namespace critical_degrees;
using data_structures::PlanetaryPosition;

// Keeps the place both as a decimal degree and as whole degree and minute; dividing by 60.0 rather
// than 60 stops the minutes from being truncated to zero.
PlanetaryPosition at(std::string planet, std::string sign, std::uint32_t degree, std::uint32_t minute) {
    return {std::move(planet), std::move(sign), std::nullopt, degree + minute / 60.0, degree, minute};
}

// Both bounds belong to the nearer level: 17′ is still Cazimi and 8°00′ still Combust, while one
// minute more changes the level. Separation is taken the short way round the circle, so Pisces 29°
// (359) and Aries 1° (1) are 2° apart, not 358°.
TEST(WeeklyPlannerCombustion, StatesAtTheBoundsInEverySign) {
    struct Case {
        PlanetaryPosition sun, planet;
        double separation;
        CombustionLevel level;
    } cases[] = {
        {at("Sun", "Ari", 0, 0), at("Merc", "Ari", 0, 17), 17 / 60.0, CombustionLevel::Cazimi},
        {at("Sun", "Ari", 0, 0), at("Merc", "Ari", 0, 18), 18 / 60.0, CombustionLevel::Combust},
        // The same 17′ in Capricorn: the floating-point longitudes 280 and
        // 280.28333333333336 lie a hair more than 17′ apart.
        {at("Sun", "Cap", 10, 0), at("Mercury", "Cap", 10, 17), 0.28333333333335986, CombustionLevel::Combust},
        {at("Sun", "Ari", 5, 0), at("Merc", "Ari", 13, 0), 8.0, CombustionLevel::Combust},
        {at("Sun", "Ari", 5, 0), at("Merc", "Ari", 13, 1), 8 + 1 / 60.0, CombustionLevel::Clear},
        {at("Sun", "Ari", 1, 0), at("Venu", "Pis", 29, 0), 2.0, CombustionLevel::Combust},
        {at("Sun", "Oph", 3, 0), at("Venus", "Ari", 1, 0), 2.0, CombustionLevel::Combust},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planet.planet + " " + c.planet.sign);
        auto states = calculate_combustion_states({c.sun, c.planet});
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].planet, c.planet.planet.starts_with("Merc") ? "Mercury" : "Venus");
        // This comparison allows only a few units in the last place, so the Capricorn row has to
        // spell out its subtraction result; 17 / 60.0 would not match it.
        EXPECT_DOUBLE_EQ(states[0].separation, c.separation);
        EXPECT_EQ(states[0].state, c.level);
    }
    EXPECT_TRUE(calculate_combustion_states({at("Merc", "Ari", 1, 0)}).empty());
    EXPECT_DOUBLE_EQ(sign_to_longitude("Pis"), 330);
    // Only the short sign names are known, and anything else counts as 0. That is why Sun "Oph" 3°
    // above reads as longitude 3, 2° from Aries 1°.
    EXPECT_DOUBLE_EQ(sign_to_longitude("Pisces"), 0);
}

// With the Sun at 0° Aries, Mercury's minutes are the separation itself: 300 is 5°00′ and 270 is
// 4°30′. A single minute of change, 300 to 301, is enough to leave Stable.
TEST(WeeklyPlannerCombustion, TrendOverTheWeek) {
    const auto sun = at("Sun", "Ari", 0, 0);
    struct Case {
        std::uint32_t start_minutes, end_minutes;
        CombustionTrend trend;
    } cases[] = {{300, 300, CombustionTrend::Stable}, {300, 270, CombustionTrend::Applying},
                 {300, 330, CombustionTrend::Separating}, {300, 301, CombustionTrend::Separating}};
    for (const auto& c : cases) {
        auto result = calculate_combustion_with_trend(
            {sun, at("Merc", "Ari", c.start_minutes / 60, c.start_minutes % 60), at("Venu", "Tau", 0, 0)},
            {sun, at("Merc", "Ari", c.end_minutes / 60, c.end_minutes % 60)});
        ASSERT_EQ(result.size(), 1u); // Venus only at the start gives nothing
        EXPECT_EQ(result[0].trend, c.trend) << c.end_minutes;
        EXPECT_EQ(result[0].start_state, CombustionLevel::Combust);
    }
    EXPECT_TRUE(calculate_combustion_with_trend({sun, at("Merc", "Ari", 1, 0)}, {at("Merc", "Ari", 1, 0)}).empty());
    EXPECT_EQ(to_string(CombustionLevel::Cazimi), "CAZIMI");
    EXPECT_EQ(to_string(CombustionTrend::Separating), "Separating");
}

TEST(WeeklyPlannerCombustion, TheTrendIsTheMotionAtTheWeeksEnd) {
    // London, 1 to 7 November 2026 (swetest): Mercury 8°05' ahead of the
    // Sun at the start, exactly on it on 4 November at 14:24 UT, retrograde
    // and 7°31' behind it at the end. The ends alone look like an approach.
    const std::vector<PlanetaryPosition> start = {at("Sun", "Sco", 8, 34), at("Merc", "Sco", 16, 39)};
    // Mercury is now behind: 15°35′ less 8°04′ leaves 7°31′, inside the 8° bound, whereas the
    // 8°05′ at the start was outside it.
    const std::vector<PlanetaryPosition> end = {at("Sun", "Sco", 15, 35), at("Merc", "Sco", 8, 4)};
    const auto end_motions = nimbrel_core::astrolog::motion::parse_body_motions(
        "Sun : 15Sco35   - 0:00' (-) [ 3rd house] [-] +1.004  -  House cusp  1: 10Leo41\n"
        "Merc:  8Sco04 R + 1:10' (-) [ 3rd house] [-] -1.034  -  House cusp  2:  1Vir22\n");
    const auto moving = calculate_combustion_with_trend(start, end, end_motions);
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0].trend, CombustionTrend::Separating);
    EXPECT_EQ(moving[0].start_state, CombustionLevel::Clear);
    EXPECT_EQ(moving[0].end_state, CombustionLevel::Combust);
    // Without the end's speeds only the two ends can be compared.
    EXPECT_EQ(calculate_combustion_with_trend(start, end)[0].trend, CombustionTrend::Applying);
    // Direct Mercury closing in on the Sun from behind applies.
    const auto closing = nimbrel_core::astrolog::motion::parse_body_motions(
        "Sun : 15Sco35   - 0:00' (-) [ 3rd house] [-] +1.004\n"
        "Merc:  8Sco04   + 1:10' (-) [ 3rd house] [-] +1.900\n");
    // Mercury gains 1.900 - 1.004 = 0.896° a day on the Sun, so the gap shrinks although the
    // positions are the same as before.
    EXPECT_EQ(calculate_combustion_with_trend(start, end, closing)[0].trend, CombustionTrend::Applying);
}

TEST(WeeklyPlannerCriticalDegrees, Kinds) {
    // The lower bound of the approaching kind is 28°30′ inclusive, so 28°29′ yields nothing, and
    // neither does 15°. The four hits keep the order of the input, which the indexes below rely
    // on.
    const auto found = find_critical_degrees({at("Sun", "Ari", 29, 59), at("Moon", "Tau", 28, 30),
                                              at("Merc", "Gem", 28, 29), at("Venu", "Can", 0, 0),
                                              at("Mars", "Leo", 0, 45), at("Jupi", "Vir", 15, 0)});
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].kind, CriticalDegreeKind::Anaretic);
    EXPECT_EQ(found[1].kind, CriticalDegreeKind::ApproachingAnaretic);
    EXPECT_EQ(found[2].planet, "Venu");
    EXPECT_EQ(found[2].kind, CriticalDegreeKind::FreshIngress);
    EXPECT_EQ(found[3], (CriticalDegree{"Mars", "Leo", 0.75, 0, 45, CriticalDegreeKind::FreshIngress}));
}

} // namespace
