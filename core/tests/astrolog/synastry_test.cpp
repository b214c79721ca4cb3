/*
 * Runs the two-person reading against a fake engine that echoes its arguments, so the returned
 * text shows which commands ran, with what and in which order. Two birth records from the fixture
 * become chart arguments, and three runs follow: the aspects between the charts, then a house
 * overlay in each direction. Replacing the engine's script makes chosen runs fail, and a log
 * capture checks what is reported on the way. The conversion of a single record is also tested
 * alone, without an engine.
 */
#include <gtest/gtest.h>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/engine.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog;
using models::BirthData;

namespace {

// Longitude comes before latitude here, while the location is filled latitude first. The local
// birth date and time are left at their defaults, since only the UTC strings are set.
BirthData person(std::string name, std::string utc_date, std::string utc_time, double lon, double lat,
                 bool time_unknown = false) {
    BirthData b;
    b.name = std::move(name);
    b.location = {"Somewhere", lat, lon, std::nullopt};
    b.utc_date = std::move(utc_date);
    b.utc_time = std::move(utc_time);
    b.time_unknown = time_unknown;
    return b;
}

// One argument a line, as the fake engine echoes them.
std::string echoed(std::initializer_list<std::string_view> args) {
    // Every argument ends in its own newline, so echoed pieces can be joined with + and still
    // equal the echo of one longer command line.
    std::string out;
    for (auto a : args)
        out += "[" + std::string(a) + "]\n";
    return out;
}

// Members initialise in declaration order and the engine is built from the install, so `install`
// must stay above `engine`. Googletest creates a new fixture for each test, so changing a person
// or the script in one test does not reach another. The ß in the second name makes the headings
// depend on full uppercasing: Strauß becomes STRAUSS.
class Synastry : public ::testing::Test {
protected:
    FakeInstall install;
    AstrologEngine engine = engine_for(install);
    BirthData ada = person("Ada", "1990-06-15", "13:05:33", -73.9857, 40.7484);
    BirthData strauss = person("Strauß", "1985-01-02", "00:30", 2.35, -33.5);
    // The fake engine prints this after its arguments, so it also marks where the output of one
    // run ends.
    std::string ephemeris_line() const { return "SE_EPHE_PATH=" + engine.ephemeris_path().string() + "\n"; }
};

TEST_F(Synastry, three_runs_with_their_exact_arguments) {
    auto text = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_TRUE(text) << text.error().to_string();
    // The stored seconds reach the engine: every chart of a person stands at one instant.
    const std::string p1 = echoed({"06", "15", "1990", "01:05:33pm", "0", "0", "73:59:09W", "40:44:54N"});
    // A time stored without seconds is passed without them, 00:30 becoming 12:30am. The sign of a
    // coordinate moves into its letter: 2.35 is 2 degrees 21 minutes east, and -33.5 is 33 degrees
    // 30 minutes south.
    const std::string p2 = echoed({"01", "02", "1985", "12:30am", "0", "0", "2:21:00E", "33:30:00S"});
    // The person given with -qb supplies the houses and the one with -qb2 the planets, so the
    // second overlay swaps p1 and p2. No -R appears because minor objects are included.
    const std::string expected = echoed({"-qb"}) + p1 + echoed({"-qb2"}) + p2 + echoed({"-r2", "-g"}) +
                                 ephemeris_line() + "\n\nSTRAUSS PLANETS IN ADA HOUSES\n\n" + echoed({"-qb"}) + p1 +
                                 echoed({"-qb2"}) + p2 + echoed({"-C", "-r", "nul", "nul", "-v"}) + ephemeris_line() +
                                 "\n\nADA PLANETS IN STRAUSS HOUSES\n\n" + echoed({"-qb"}) + p2 + echoed({"-qb2"}) +
                                 p1 + echoed({"-C", "-r", "nul", "nul", "-v"}) + ephemeris_line();
    EXPECT_EQ(*text, expected);
}

TEST_F(Synastry, minor_objects_off_adds_the_restriction_before_the_run_switches) {
    auto text = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::No);
    ASSERT_TRUE(text);
    const std::string restriction =
        echoed({"-R", "Chiron", "Ceres", "Pallas", "Juno", "Vesta", "Lilith", "Fortune", "Vertex", "East"});
    // Searching for both pieces as one string proves that the restriction stands directly before
    // the run switches, not merely somewhere in the command.
    EXPECT_NE(text->find(restriction + echoed({"-r2", "-g"})), std::string::npos);
    auto first = text->find(restriction + echoed({"-C"}));
    ASSERT_NE(first, std::string::npos);
    // Starting one past the first match requires a second one, so both overlays must carry the
    // restriction.
    EXPECT_NE(text->find(restriction + echoed({"-C"}), first + 1), std::string::npos);
}

TEST_F(Synastry, unknown_birth_times_replace_the_overlays_with_notices) {
    ada.time_unknown = true;
    auto one_unknown = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_TRUE(one_unknown);
    // Only the overlay that needs Ada's houses is dropped; her planets can still be placed in
    // Strauss's houses. Including the next heading in the search pins the notice to the place of
    // the missing overlay.
    auto notice = one_unknown->find("\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA\n\nADA PLANETS IN STRAUSS HOUSES\n\n");
    EXPECT_NE(notice, std::string::npos);
    EXPECT_EQ(one_unknown->find("PLANETS IN ADA HOUSES"), std::string::npos);

    strauss.time_unknown = true;
    auto both = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_TRUE(both);
    // Ada's time is still unknown from above, so neither overlay runs. The notices must directly
    // follow the ephemeris line of the aspects run, which needs no houses.
    EXPECT_TRUE(both->ends_with(ephemeris_line() + "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR ADA"
                                                   "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR STRAUSS"));
}

TEST_F(Synastry, a_failing_run_ends_the_reading_with_its_status_and_stderr) {
    // Only the aspects run carries -g, so it succeeds and the first overlay exits with 4. That
    // overlay is reported as command 2, and the aspects text already obtained is not returned.
    FakeInstall::write_script(install.binary(), "#!/bin/sh\ncase \"$*\" in *-g*) echo aspects ;; *) echo nope >&2; exit 4 ;; esac\n");
    auto text = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().to_string(),
              "Astrolog calculation failed: Command execution failed: House overlay command 2 failed (status exit "
              "status: 4): nope\n");

    // Now the first run fails too, and its message names the aspects command instead of a numbered
    // overlay.
    FakeInstall::write_script(install.binary(), "#!/bin/sh\necho broken >&2\nexit 1\n");
    text = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().astrolog_error()->text(), "Synastry aspects command failed (status exit status: 1): broken\n");
}

TEST_F(Synastry, logs_the_people_and_the_combined_text) {
    LogCapture capture("nimbrel_core::features::relationship_chart::synastry=info");
    ASSERT_TRUE(nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss, IncludeMinorObjects::No));
    // Each text begins at the bracket closing the log prefix and ends with the newline, so a whole
    // message has to match. The birth date and time shown are the defaults that `person` leaves in
    // place, unlike the UTC values.
    for (const char* line : {
             "] === SYNASTRY CALCULATION START ===\n", "] Person 1: Ada\n", "]   Birth Date: 2000-01-01\n",
             "]   Birth Time: 00:00:00\n", "]   Location: Somewhere\n", "]   UTC Date: Some(\"1990-06-15\")\n",
             "]   UTC Time: Some(\"13:05:33\")\n", "] Include Minor Objects: false\n",
             "] Person 1 formatted: 1990-06-15 01:05:33pm TZ:0 73:59:09W:40:44:54N\n",
             "] Person 2 formatted: 1985-01-02 12:30am TZ:0 2:21:00E:33:30:00S\n", "] Person 1 time known: true\n",
             "] === SYNASTRY COMMAND 2: STRAUSS PLANETS IN ADA HOUSES ===\n",
             "] === SYNASTRY COMMAND 3: ADA PLANETS IN STRAUSS HOUSES ===\n",
             "] === SYNASTRY CALCULATION COMPLETE ===\n"})
        EXPECT_TRUE(capture.contains(line)) << line;
}

TEST(SynastryValues, conversion_of_one_person) {
    struct Case {
        std::optional<std::string> date, time;
        double lon, lat;
        std::string expected; // "-qb" and the eight values joined by blanks, or the error text
    };
    // Seconds are rounded with a carry: 73.9999 is 73 degrees 59 minutes 59.64 seconds, which
    // becomes 74:00:00. Zero coordinates take E and N, and -0.5 keeps its direction as S although
    // its degrees are 0. Zero seconds are left out of the time. The failing rows show that signs,
    // blanks, missing parts and extra parts are refused, with the message naming the part at
    // fault.
    const Case cases[] = {
        {"2024-03-05", "14:05:33", -73.9857, 40.7484, "-qb 03 05 2024 02:05:33pm 0 0 73:59:09W 40:44:54N"},
        {"2024-03-05", "14:05:00", -73.9857, 40.7484, "-qb 03 05 2024 02:05pm 0 0 73:59:09W 40:44:54N"},
        {"2024-03-05", "00:00", 0.0, 0.0, "-qb 03 05 2024 12:00am 0 0 0:00:00E 0:00:00N"},
        {"2024-03-05", "12:00", 73.9999, -0.5, "-qb 03 05 2024 12:00pm 0 0 74:00:00E 0:30:00S"},
        {"2024-03-05-x", "07:09", 10.0, 10.0, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024-03-05-x\""},
        {"2024-03-05", "+7:+9", 10.0, 10.0, "Invalid UTC hour format"},
        {std::nullopt, "12:00", 0, 0, "UTC date not available in birth data"},
        {"2024-03-05", std::nullopt, 0, 0, "UTC time not available in birth data"},
        {"2024-03-05", "x:00", 0, 0, "Invalid UTC hour format"},
        {"2024-03-05", "-1:00", 0, 0, "Invalid UTC hour format"},
        {"2024-03-05", "12", 0, 0, "Invalid UTC minute format"},
        {"2024-03-05", "12: 5", 0, 0, "Invalid UTC minute format"},
        {"2024/03/05", "12:00", 0, 0, "UTC date in birth data must be YYYY-MM-DD in digits, got \"2024/03/05\""},
        {"2024-03-05", "12:00:6x", 0, 0, "Invalid UTC second format"},
        {"2024-03-05", "12:00:60", 0, 0, "Invalid UTC second format"},
        {"2024-03-05", "12:00:00:00", 0, 0, "Invalid UTC second format"},
        // An empty text is what a record saved before its place was found holds.
        {"", "12:00", 0, 0, "UTC date not available in birth data"},
        {"2024-03-05", " ", 0, 0, "UTC time not available in birth data"},
    };
    for (const auto& c : cases) {
        BirthData b;
        b.utc_date = c.date;
        b.utc_time = c.time;
        b.location.longitude = c.lon;
        b.location.latitude = c.lat;
        auto values = chart_arguments::chart_values(b);
        // Holds either the joined arguments or the error text, so one comparison serves both kinds
        // of row and a mismatch prints what really came back.
        std::string got;
        if (values) {
            for (const auto& v : values->qb())
                got += (got.empty() ? "" : " ") + v;
        } else {
            got = values.error().text();
            EXPECT_EQ(values.error().kind(), NimbrelError::Kind::ValidationError);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Synastry, the_engine_handle_gives_the_same_reading_and_failures) {
    const auto listed = nimbrel_core::features::relationship_chart::service::synastry_listing(engine, ada, strauss,
                                                                                             IncludeMinorObjects::No);
    const auto member = engine.execute_synastry(ada, strauss, IncludeMinorObjects::No);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(member) << member.error().to_string();
    EXPECT_EQ(*member, *listed);

    // Ada's record is still valid, so this failure can only come from converting the second
    // person.
    strauss.utc_time.reset();
    const auto invalid = engine.execute_synastry(ada, strauss, IncludeMinorObjects::Yes);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().user_message(), "Invalid input: UTC time not available in birth data");
}

} // namespace
