// The two chart reports through the engine built with the application,
// held against what the reference listings give for the same charts.
#include <gtest/gtest.h>

#include "bundled_engine.hpp"
#include "sample_people.hpp"
#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "nimbrel_core/features/personality/service.hpp"
#include "nimbrel_core/features/relationship_chart/formatter.hpp"

namespace {

using namespace nimbrel_core;

// Each call builds a new engine, so no test inherits another's state. EXPECT_TRUE is used because
// the fatal ASSERT macros need a function that returns void. When the resources are absent,
// value_or supplies a path that does not exist, so the failure is recorded here with its message
// and the caller still gets an engine object.
astrolog::AstrologEngine engine() {
    auto resources = nimbrel_test::bundled_resources();
    EXPECT_TRUE(resources) << "the bundled engine is not built";
    return nimbrel_test::bundled_engine(resources.value_or("/nonexistent"));
}

// Both the text and the line are wrapped in newlines, so only a whole line matches and the first
// and last lines of the report can match too. A line that merely contains the wanted words, or has
// something after them, does not count.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

TEST(BundledChartViews, a_known_birth_time_gives_the_angles_and_their_aspects) {
    // The two lists are checked differently: an entry of present must be a whole line anywhere in
    // the report, while an entry of absent is a plain substring sought from the aspects heading
    // onwards.
    struct Case {
        const char* what;
        bool minor;
        std::vector<std::string> present, absent;
    };
    // An aspect to the Descendant turns into one to the Ascendant by taking the separation from
    // 180°. Uranus trine the Descendant with orb -2°29' stands 117°31' from it, hence 62°29' from
    // the Ascendant: a sextile with orb +2°29'. The aspect changes and so does the sign of the
    // orb. The same sum gives Venus +5°53' from the Midheaven.
    const std::vector<Case> cases = {
        {"minor objects on",
         true,
         {"Ascendant: 4° 54' Scorpio", "Midheaven: 17° 16' Leo", "Juno: 9° 21' Scorpio",
          "Ceres Square Ascendant (orb -1°15', power 8.21)", "Pluto Square Midheaven (orb -2°10', power 6.33)",
          "Juno Conjunction Ascendant (orb +4°26', power 4.56)", "Saturn Sextile East Point (orb +0°37', power 2.89)",
          "1st House: 4° 54' Scorpio", "10th House: 17° 16' Leo"},
         {"Moon Conjunction 2nd Cusp", "Descendant", "Nadir", "South Node"}},
        {"minor objects off",
         false,
         {"Ascendant: 4° 54' Scorpio", "Midheaven: 17° 16' Leo", "Pluto Square Midheaven (orb -2°10', power 6.33)",
          "Sun Trine Ascendant (orb -7°26', power 1.04)"},
         {"Juno", "Chiron", "Uranus Trine Descendant", "Cusp"}},
        // The reference listing names these after the Descendant and the
        // Nadir ("Uranus [Cap] Tri (Tau) Descendant - orb: -2:29'", "Venus
        // (Gem) Tri (Aqu) Nadir - orb: -5:53'"): seen from the Ascendant and
        // the Midheaven they are sextiles, wider than exact.
        {"aspects to the Descendant and the Nadir",
         false,
         {"Uranus Sextile Ascendant (orb +2°29', power 3.48)", "Venus Sextile Midheaven (orb +5°53', power 0.96)"},
         {"Descendant", "Nadir"}},
    };
    for (const auto& c : cases) {
        models::ChartOptions options;
        options.include_minor_objects = c.minor;
        auto report = features::personality::NatalChartService::calculate_personality_view(
            engine(), nimbrel_test::ada_lovelace(), options);
        ASSERT_TRUE(report) << c.what << ": " << report.error().to_string();
        for (const auto& line : c.present)
            EXPECT_TRUE(has_line(*report, line)) << c.what << ": no line " << line << "\n" << *report;
        // The tail runs to the end of the report, not just to the end of the aspects. A heading
        // with the word "Cusp" placed after the aspects would therefore trip the second case. A
        // report with no aspects heading makes substr throw, which fails the test.
        const auto aspects = report->substr(report->find("\nAspects:\n"));
        for (const auto& word : c.absent)
            EXPECT_EQ(aspects.find(word), std::string::npos) << c.what << ": " << word;
    }
}

TEST(BundledChartViews, the_midheaven_keeps_the_aspects_the_engine_names_after_the_nadir) {
    // Recife, 20 July 1969 23:45 local (UT-3): 21 July 02:45 UT. swetest
    // gives MC 302.7804, Sun 118.1680, Mercury 116.4179, Mars 242.8188: the
    // Sun 175°23' from the Midheaven, Mercury 173°38', Mars 59°57'.
    models::BirthData recife;
    recife.name = "Iara Costa";
    recife.date = date::year{1969} / 7 / 20;
    recife.time = {23, 45, 0};
    recife.location = {"Recife, Brazil", -8.05389, -34.88111, std::nullopt};
    recife.timezone = "America/Recife";
    recife.utc_date = "1969-07-21";
    recife.utc_time = "02:45";
    auto report = features::personality::NatalChartService::calculate_personality_view(engine(), recife, std::nullopt);
    ASSERT_TRUE(report) << report.error().to_string();
    // The leading newline ties each aspect to the start of a line. The text stops after "power ",
    // so the aspect and the orb are pinned but the power figure is free.
    for (const char* aspect : {"Sun Opposition Midheaven (orb -4°36', power ", "Mercury Opposition Midheaven (orb -6°21', power ",
                               "Mars Sextile Midheaven (orb -0°02', power "})
        EXPECT_NE(report->find(std::string("\n") + aspect), std::string::npos) << aspect << "\n" << *report;
}

// Within the polar circles the Swiss Ephemeris cannot make Placidus cusps
// and gives Porphyry's ("Placidus failed, Porphyry calculated instead"):
//   swetest -b15.3.1995 -ut16:00 -house-62.35,82.5,P
//   swetest -b15.6.1990 -ut4:30 -house166.666667,-77.85,P
// Their cusps, truncated to the minute, and their Ascendants; at McMurdo
// the Ascendant moves back along the zodiac (-58.94 degrees a day), which
// makes no angle retrograde.
TEST(BundledChartViews, a_polar_birth_has_porphyry_cusps_and_says_so) {
    struct Case {
        models::BirthData person;
        std::string ascendant, cusps;
    };
    // Porphyry cuts each quadrant between the angles into three equal parts. At Alert the
    // Ascendant is at 161.03 and the 4th cusp at 169.60, so a house there is about 2.86 degrees
    // wide and the 2nd cusp falls at 163.89, 13°53' Virgo. The next quadrant is far wider, with
    // about 57 degrees to a house.
    const std::vector<Case> cases = {
        {nimbrel_test::born_at_alert(), "Ascendant: 11° 01' Virgo",
         "1st House: 11° 01' Virgo\n2nd House: 13° 53' Virgo\n3rd House: 16° 44' Virgo\n"
         "4th House: 19° 35' Virgo\n5th House: 16° 44' Scorpio\n6th House: 13° 53' Capricorn\n"
         "7th House: 11° 01' Pisces\n8th House: 13° 53' Pisces\n9th House: 16° 44' Pisces\n"
         "10th House: 19° 35' Pisces\n11th House: 16° 44' Taurus\n12th House: 13° 53' Cancer\n"},
        {nimbrel_test::born_at_mcmurdo(), "Ascendant: 29° 02' Leo",
         "1st House: 29° 02' Leo\n2nd House: 24° 19' Libra\n3rd House: 19° 37' Sagittarius\n"
         "4th House: 14° 54' Aquarius\n5th House: 19° 37' Aquarius\n6th House: 24° 19' Aquarius\n"
         "7th House: 29° 02' Aquarius\n8th House: 24° 19' Aries\n9th House: 19° 37' Gemini\n"
         "10th House: 14° 54' Leo\n11th House: 19° 37' Leo\n12th House: 24° 19' Leo\n"},
    };
    const std::string system = "Porphyry (Placidus is undefined at this latitude)";
    for (const auto& c : cases) {
        auto report = features::personality::NatalChartService::calculate_personality_view(engine(), c.person,
                                                                                             std::nullopt);
        ASSERT_TRUE(report) << report.error().to_string();
        EXPECT_NE(report->find("\nHouse System: " + system + "\n"), std::string::npos) << *report;
        // The cusps are one block joined to the heading, so this also pins their order and lets no
        // other line in between.
        EXPECT_NE(report->find("\nHouse Cusps: (House System: " + system + ")\n" + c.cusps), std::string::npos)
            << *report;
        EXPECT_TRUE(has_line(*report, c.ascendant)) << *report;
        // Only the lines of the two angles are searched, since a planet in the same report may
        // rightly be retrograde.
        for (const char* angle : {"Ascendant", "Midheaven"}) {
            const auto at = report->find(std::string("\n") + angle + ": ");
            ASSERT_NE(at, std::string::npos) << angle << "\n" << *report;
            // Here at is the newline before the angle, so the line starts at at + 1 and its length
            // leaves out both newlines. With newlines at 100 and 130 it takes 29 characters from
            // 101.
            const auto line = report->substr(at + 1, report->find('\n', at + 1) - at - 1);
            EXPECT_EQ(line.find("Retrograde"), std::string::npos) << line;
        }
    }
}

// The engine's title line gives the weekday as "Sun", which also begins the Sun's own row. A
// reader that goes by the first word alone would take the date line for a body.
TEST(BundledChartViews, a_sunday_birth_lists_no_date_line_among_the_bodies) {
    // 13 February 1983 was a Sunday; swetest puts the Sun at 24°35' Aquarius
    // at 21:10 UT.
    auto sunday = nimbrel_test::ada_lovelace();
    sunday.date = date::year{1983} / 2 / 13;
    sunday.time = {21, 10, 0};
    sunday.utc_date = "1983-02-13";
    sunday.utc_time = "21:10";
    auto report = features::personality::NatalChartService::calculate_personality_view(engine(), sunday, std::nullopt);
    ASSERT_TRUE(report) << report.error().to_string();
    // The Sun must come straight after the blank line under the house system, with the Moon next,
    // so a stray row before or between them fails. The next check looks for a piece of the title
    // line anywhere in the report.
    EXPECT_NE(report->find("House System: Placidus\n\nSun: 24° 35' Aquarius\nMoon: "), std::string::npos) << *report;
    EXPECT_EQ(report->find("1983  9:10pm"), std::string::npos) << *report;
}

TEST(BundledChartViews, an_unknown_birth_time_gives_no_angles_nor_the_points_reckoned_from_them) {
    // No time on record: local noon in New York, kept as 17:00 UT.
    models::BirthData noor;
    noor.name = "Noor Haddad";
    noor.date = date::year{1988} / 3 / 22;
    noor.time = {12, 0, 0};
    // The noon above is only a placeholder, and this flag is what tells the service not to rely on
    // it.
    noor.time_unknown = true;
    noor.location = {"New York, US", 40.7128, -74.006, std::nullopt};
    noor.timezone = "America/New_York";
    noor.utc_date = "1988-03-22";
    noor.utc_time = "17:00";
    auto report = features::personality::NatalChartService::calculate_personality_view(engine(), noor, std::nullopt);
    ASSERT_TRUE(report) << report.error().to_string();
    const auto at = report->find("\nAspects:\n");
    ASSERT_NE(at, std::string::npos) << *report;
    // The section ends at the next blank line; if there is none, the count runs past the end and
    // substr takes the rest. The assertion above keeps at from being npos here.
    const auto aspects = report->substr(at, report->find("\n\n", at + 1) - at);
    // Minor objects are on, so the chart's asteroids still take aspects.
    EXPECT_NE(aspects.find("Juno"), std::string::npos) << aspects;
    // Only the text before the "---" rule is searched, so what follows the rule may still name an
    // angle. Without a rule the whole report is searched.
    for (const char* point : {"Ascendant", "Midheaven", "Fortune", "Vertex", "East Point"})
        EXPECT_EQ(report->substr(0, report->find("\n---\n")).find(point), std::string::npos)
            << point << "\n" << *report;
}

TEST(BundledChartViews, relationship_overlays_keep_the_angles) {
    auto ada = nimbrel_test::ada_lovelace();
    // Bob starts as a copy of Ada, so every field that makes the charts differ is set again below;
    // whatever is not set stays Ada's.
    auto bob = ada;
    bob.name = "Bob";
    bob.date = date::year{1988} / 3 / 22;
    bob.time = {13, 5, 0};
    bob.timezone = "UTC";
    bob.utc_date = "1988-03-22";
    bob.utc_time = "13:05";
    bob.location = {"Chicago", 41.85, -87.65, std::nullopt};
    auto combined = nimbrel_core::features::relationship_chart::service::synastry_listing(engine(), ada, bob, astrolog::IncludeMinorObjects::Yes);
    ASSERT_TRUE(combined) << combined.error().to_string();
    auto report = features::relationship_chart::format_relationship_chart_view(
        *combined, {ada.name, features::relationship_chart::BirthTime::Known},
        {bob.name, features::relationship_chart::BirthTime::Known});
    // This slice runs to the end of the report, so the loop below cuts it at "ADA LOVELACE
    // PLANETS" to keep Ada's rows from satisfying a check on Bob's. Its own heading says "ADA
    // LOVELACE HOUSES" and does not trigger the cut.
    const auto bob_in_ada = report.substr(report.find("BOB PLANETS IN ADA LOVELACE HOUSES"));
    const auto ada_in_bob = report.substr(report.find("ADA LOVELACE PLANETS IN BOB HOUSES"));
    // Bob's chart in Ada's houses, as the reference overlay places it.
    for (const char* line : {"Sun       2Ari07 [ 5th house]", "Pluto    12Sco12 [ 1st house]",
                             "Ascendant   2Tau15 [ 6th house]", "Midheaven  17Cap23 [ 3rd house]"})
        EXPECT_TRUE(has_line(bob_in_ada.substr(0, bob_in_ada.find("ADA LOVELACE PLANETS")), line)) << line << "\n"
                                                                                                   << report;
    EXPECT_NE(ada_in_bob.find("\nAscendant   4Sco54 ["), std::string::npos) << report;
    EXPECT_NE(ada_in_bob.find("\nMidheaven  17Leo16 ["), std::string::npos);
    // The newline in front limits the search to the start of a row. Without it "2nd " would match
    // the house column, as in "[ 2nd house]".
    for (const char* cusp : {"2nd ", "Desc", "Nadi", "12th"})
        EXPECT_EQ(report.find(std::string("\n") + cusp), std::string::npos) << cusp;
}

// The place is chosen so that rounding it shows in the printed minute. The Ascendant 193.3377 is
// 13.3377 degrees into Libra, and 0.3377 x 60 = 20.26 prints as 20'; the rounded place gives
// 19.97, which prints as 19'. For the Midheaven it is 22.03 against 21.68.
TEST(BundledChartViews, the_angles_stand_where_the_birth_place_to_the_second_puts_them) {
    models::BirthData ada;
    ada.name = "Ada Springfield";
    ada.date = date::year{1990} / 6 / 15;
    ada.time = {14, 30, 0};
    ada.location = {"Springfield, US", 39.80172, -89.64371, std::nullopt};
    ada.timezone = "America/Chicago";
    ada.utc_date = "1990-06-15";
    ada.utc_time = "19:30";
    // swetest -b15.6.1990 -ut19:30 -house-89.64371,39.80172,P: Ascendant
    // 193.3377 and Midheaven 105.3672; the place to the nearest minute of arc
    // (89W39 39N48) would give 193.3329 and 105.3614, 13Lib19 and 15Can21.
    auto report = features::personality::NatalChartService::calculate_personality_view(engine(), ada, std::nullopt);
    ASSERT_TRUE(report) << report.error().to_string();
    EXPECT_TRUE(has_line(*report, "Ascendant: 13° 20' Libra")) << *report;
    EXPECT_TRUE(has_line(*report, "Midheaven: 15° 22' Cancer")) << *report;
}

} // namespace
