/*
 * Tests the place look-up from the inside out: first the coordinate parser, then the parser for a
 * whole chart output, then the command that runs the engine. The command tests mostly use
 * FakeEngine, a shell script whose answer depends on the query and whose log shows which runs were
 * made with which arguments. Errors are compared as exact text in nearly all cases, so rewording a
 * message means changing the tables here. The last test runs the engine from the build folder with
 * its real atlas.
 */
#include "nimbrel_app/features/birth_data/api.hpp"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/json/write.hpp"

using namespace nimbrel_app_lib::features::birth_data::api;
using nimbrel_core::astrolog::AstrologEngine;
namespace fs = std::filesystem;

namespace {

// Degrees, minutes and optional seconds are summed and the direction sets the sign, with west and
// south negative: 71:03'37W is -(71 + 0.05 + 0.010278), about -71.060278.
TEST(AtlasCoordinate, reads_the_engine_forms_and_names_each_fault) {
    struct Case {
        const char* text;
        double value;
        const char* error;
    };
    // The faults are told apart by the part that fails: no colon spoils the whole format, and
    // "10:xx'5N" is blamed on its minutes although seconds follow. The last row ends in a
    // character of more than one byte, which the message must show whole and not as its last byte.
    const Case cases[] = {
        {"71:03'37W", -(71 + 3 / 60.0 + 37 / 3600.0), nullptr},
        {"42:21N", 42.35, nullptr},
        {"42:21'N", 42.35, nullptr},
        {"  33:52S ", -(33 + 52 / 60.0), nullptr},
        {"0:07E", 7 / 60.0, nullptr},
        {"10:30X", 0, "Invalid direction: X"},
        {"4221N", 0, "Invalid coordinate format: 4221N"},
        {"ab:10N", 0, "Invalid degrees: ab"},
        {"10:xxN", 0, "Invalid minutes: xx"},
        {"10:xx'5N", 0, "Invalid minutes: xx"},
        {"10:30'zzN", 0, "Invalid seconds: zz"},
        {"10:30°", 0, "Invalid direction: °"},
    };
    for (const auto& c : cases) {
        auto r = parse_astrolog_coordinate(c.text);
        if (c.error) {
            // This comparison holds only when the result is an error with exactly this text; a
            // parsed value never equals it.
            EXPECT_EQ(r, std::unexpected(std::string(c.error))) << c.text;
        } else {
            // ASSERT is needed here because the next line dereferences the result.
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_NEAR(*r, c.value, 1e-9) << c.text;
        }
    }
}

// The place line gives longitude before latitude, as in "71:03W 42:21N", so these checks would
// also catch the two being swapped.
TEST(AtlasChartOutput, takes_place_and_zone_from_the_header_and_converts_to_utc) {
    LogCapture capture("nimbrel_app_lib::features::birth_data::api=info");
    auto r = parse_astrolog_chart_output(fixture("run_atlas_boston.txt"), "1990-06-15", "14:30");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->matches.size(), 1u);
    ASSERT_TRUE(r->exact_match);
    EXPECT_EQ(*r->exact_match, r->matches[0]);
    const auto& m = r->matches[0];
    EXPECT_EQ(m.name, "Boston, MA, USA");
    EXPECT_NEAR(m.latitude, 42.35, 1e-9);
    EXPECT_NEAR(m.longitude, -71.05, 1e-9);
    EXPECT_EQ(m.timezone, "DT Zone 5W");
    // Daylight time five hours west is four hours behind UTC.
    EXPECT_EQ(m.utc_date, "1990-06-15");
    // 14:30 local time plus four hours is 18:30, still on the same date.
    EXPECT_EQ(m.utc_time, "18:30");
    EXPECT_TRUE(capture.contains("Coordinates: 42.3500°, -71.0500°"));
    // Comparing the whole text pins the key order too, and that an unknown region is written as
    // null and an unknown country as an empty string, not left out.
    EXPECT_EQ(*nimbrel_core::json::to_text(*r),
              R"({"matches":[{"name":"Boston, MA, USA","latitude":42.35,"longitude":-71.05,"country":"","region":null,)"
              R"("timezone":"DT Zone 5W","utc_date":"1990-06-15","utc_time":"18:30"}],"exact_match":{"name":"Boston, )"
              R"(MA, USA","latitude":42.35,"longitude":-71.05,"country":"","region":null,"timezone":"DT Zone 5W",)"
              R"("utc_date":"1990-06-15","utc_time":"18:30"}})");
}

// Each row feeds one shape of header and place line, all with 14:30 on 1990-06-15, so the UTC time
// shows which zone was used: 1E gives 13:30, 0W gives 14:30 and daylight time at 5W gives 18:30.
// With no zone in the header, the zone reads "0" and the time stays 14:30.
TEST(AtlasChartOutput, header_forms) {
    struct Case {
        const char* name;
        std::string output;
        const char* expect; // "name|zone|utc time", or the error
    };
    const Case cases[] = {
        {"no zone in the header",
         "Astrolog 7.80 chart for Fri Jun 15, 1990  2:30pm\r\nLondon, England  0:07W 51:30N\r\n",
         "London, England|0|14:30"},
        {"zone east, line ends in CRLF",
         "Astrolog 7.80 chart for Fri Jun 15, 1990  2:30pm (ST Zone 1E)\r\nParis, France  2:20E 48:52N\r\n",
         "Paris, France|ST Zone 1E|13:30"},
        {"the place name may repeat the longitude text",
         "Astrolog 7.80 chart for x (ST Zone 0W)\nTown 0:07W  0:07W 51:30N", "Town 0:07W|ST Zone 0W|14:30"},
        {"a later header gives the place; the zone of the first is kept when it has none",
         "Astrolog 7.80 chart for x (DT Zone 5W)\nBody  Locat. Ret.\nAstrolog 7.80 chart for y\nBoston  71:03W 42:21N\n",
         "Boston|DT Zone 5W|18:30"},
        {"the default place printed on the header line itself is not a place line",
         "Astrolog 7.80 chart for Fri (ST Zone 8W) 122:19W 47:36N\nBody  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    "
         "Placidus Houses\n",
         "Could not parse coordinates from chart header"},
        {"one token after the header", "Astrolog 7.80 chart for x (ST Zone 0)\nBoston\n",
         "Could not parse coordinates from chart header"},
        {"header on the last line", "Astrolog 7.80 chart for x (ST Zone 0)", "Could not parse coordinates from chart header"},
        {"an unreadable zone", "Astrolog 7.80 chart for x (Zone ?)\nBoston  71:03W 42:21N\n",
         "Failed to calculate UTC: "},
    };
    for (const auto& c : cases) {
        auto r = parse_astrolog_chart_output(c.output, "1990-06-15", "14:30");
        // Success and failure are folded into one string so that a single column can state either
        // outcome.
        std::string got = r ? r->matches[0].name + "|" + r->matches[0].timezone + "|" + r->matches[0].utc_time
                            : r.error();
        // A prefix is enough here: the UTC failure row gives only the start of its message and
        // leaves the detail after the colon open.
        EXPECT_TRUE(got.starts_with(c.expect)) << c.name << ": " << got;
    }
}

// A stand-in engine: records its folder, its arguments (one per line) and
// whether it was given an ephemeris path, then answers as the real one
// does for a place it knows ("Boston") and one it does not.
class FakeEngine {
public:
    // The folder is named after the process id, so all instances in one process share it. Only one
    // may live at a time: a second would append to the same log, and whichever ended first would
    // delete the folder under the other.
    FakeEngine() : dir_(fs::temp_directory_path() / ("nimbrel-atlas-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "bin");
        // With the arguments -q, month, day, year, time, -zN and query, the query is $7. "Boston"
        // must match exactly, so "Boston, US" falls through to the unknown-place answer, while
        // patterns such as Broken* also catch the forms with a country added. The stream is a
        // temporary and closes at the end of this statement; a script still open for writing could
        // not be executed.
        std::ofstream(binary()) << R"(#!/bin/sh
{ echo "cwd=$PWD"; echo "ephe=${SE_EPHE_PATH:-none}"; for a in "$@"; do echo "$a"; done; echo "--"; } >> "$(dirname "$0")/runs.log"
case "$7" in
  Boston) printf 'Astrolog 7.80 chart for Fri Jun 15, 1990  2:30pm (DT Zone 5W)\nBoston, MA, USA  71:03W 42:21N\n' ;;
  Broken*) printf 'Astrolog 7.80 chart for x\nBoston\n' ;;
  Failing*) echo 'no'; exit 3 ;;
  Damaged*) echo 'The atlas file /x/atlas/cities.tsv is damaged: line 7, 8 of its 9 columns. Reinstalling Nimbrel repairs it.' >&2; exit 1 ;;
  Quiet*) echo "City doesn't match anything in atlas." >&2; printf 'Astrolog 7.80 chart for x (ST Zone 8W) 122:19W 47:36N\nSeattle 122:19W 47:36N\n' ;;
  *) echo "City doesn't match anything in atlas."; exit 1 ;;
esac
)";
        ::chmod(binary().c_str(), 0755);
    }
    // Removing the folder also drops runs.log, so the next instance starts with an empty record.
    ~FakeEngine() { fs::remove_all(dir_); }

    fs::path binary() const { return dir_ / "bin" / "astrolog"; }
    AstrologEngine engine() const { return AstrologEngine(binary(), dir_ / "ephemeris", dir_ / "config"); }
    // The lambda holds its own copy of the engine, but the script it points to is deleted with
    // this object, so the fake must outlive each look-up.
    EngineFactory factory() const {
        return [e = engine()] { return nimbrel_core::Result<AstrologEngine>(e); };
    }
    // A log that was never written reads as an empty string, which is how a test can show that the
    // engine was not started.
    std::string runs() const { return fixture_text(dir_ / "bin" / "runs.log"); }

private:
    static std::string fixture_text(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// The fake knows only the bare name, so "Boston, US" misses and the second query, "Boston",
// answers.
TEST(LookupLocationCoordinates, tries_each_query_until_the_atlas_knows_one) {
    FakeEngine fake;
    LogCapture capture("nimbrel_app_lib::features::birth_data::api=info");
    auto r = lookup_location_coordinates(fake.factory(), "Boston", "US", "1990-06-15", "14:30");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->matches[0].name, "Boston, MA, USA");
    EXPECT_EQ(r->matches[0].utc_time, "18:30");
    // One run per query, arguments one by one, in the engine's own folder,
    // without an ephemeris path.
    const std::string run = "cwd=" + fake.binary().parent_path().string() + "\nephe=none\n-q\n06\n15\n1990\n2:30pm\n-zN\n";
    // Comparing the complete log fixes the number of runs, their order and each argument; 14:30
    // reaches the engine as 2:30pm.
    EXPECT_EQ(fake.runs(), run + "Boston, US\n--\n" + run + "Boston\n--\n");
    EXPECT_TRUE(capture.contains("Command: " + fake.binary().string() + " -q 06 15 1990 2:30pm -zN Boston, US\n"));
    // The message names the city and country asked for, although the query that matched was
    // "Boston" alone.
    EXPECT_TRUE(capture.contains("Found 1 matches for Boston, US\n"));
}

// No query matches here, so all forms are tried and the last run in the log shows the third one:
// ", MA" is added for the United States, even when given as "us", and the country code as typed
// for the others.
TEST(LookupLocationCoordinates, third_query_and_engine_time_forms) {
    struct Case {
        const char* city;
        const char* country;
        const char* time;
        const char* time12;
        const char* third;
    };
    // The times cover the edges of the 12-hour clock: 00:30 is 12:30am, 12:00 is 12:00pm and 23:59
    // is 11:59pm. A one-digit minute is padded, so 07:5 becomes 7:05am. The leading space of "
    // Nowhere" stays in the query.
    const Case cases[] = {
        {"Nowhere", "us", "07:5", "7:05am", "Nowhere, MA"},
        {"Nowhere", "GB", "23:59", "11:59pm", "Nowhere, GB"},
        {"Nowhere", "1a", "00:30", "12:30am", "Nowhere, 1a"},
        {" Nowhere", "FR", "+12:00", "12:00pm", " Nowhere, FR"},
    };
    for (const auto& c : cases) {
        FakeEngine fake;
        auto r = lookup_location_coordinates(fake.factory(), c.city, c.country, "1990-06-15", c.time);
        EXPECT_EQ(r, std::unexpected(std::string("No atlas matches found for any query variant"))) << c.country;
        const std::string runs = fake.runs();
        // The line breaks on both sides make the time match as a whole argument, not as the tail
        // of a longer one.
        EXPECT_NE(runs.find(std::string("\n") + c.time12 + "\n-zN\n"), std::string::npos) << runs;
        EXPECT_TRUE(runs.ends_with(std::string("\n-zN\n") + c.third + "\n--\n")) << runs;
    }
}

// The script exits with 0 here and prints a readable chart for Seattle beside the notice. The
// notice has to win, or a place the atlas lacks would come back with Seattle's coordinates.
TEST(LookupLocationCoordinates, a_notice_on_standard_error_moves_on) {
    FakeEngine fake;
    auto r = lookup_location_coordinates(fake.factory(), "Quiet", "US", "1990-06-15", "14:30");
    EXPECT_EQ(r, std::unexpected(std::string("No atlas matches found for any query variant")));
}

// A run that failed for another reason than a place the atlas lacks is no
// answer about the place: the query's other forms are not tried (they would
// find another town holding the name), and a damaged atlas is named.
TEST(LookupLocationCoordinates, a_failed_run_or_a_damaged_atlas_ends_the_look_up) {
    // "Damaged" exits with status 1, just as an unknown place does, so the status alone cannot
    // separate them and the engine's text has to be read. The path and line number in that text do
    // not appear in the expected message.
    const struct {
        const char* city;
        const char* error;
    } cases[] = {
        {"Failing", "Location lookup failed: the atlas search ended with an error. Please try again."},
        {"Damaged", "Location lookup failed: the place atlas is damaged. Reinstalling Nimbrel repairs it."},
    };
    for (const auto& c : cases) {
        FakeEngine fake;
        auto r = lookup_location_coordinates(fake.factory(), c.city, "FR", "1990-06-15", "14:30");
        EXPECT_EQ(r, std::unexpected(std::string(c.error))) << c.city;
        const std::string runs = fake.runs();
        // Each run closes its record with "--", so finding the first and last one at the same
        // position rules out a second run.
        EXPECT_EQ(runs.find("--\n"), runs.rfind("--\n")) << "one run only: " << runs;
    }
}

// Nearly all rows are refused for their input; "Broken" passes those checks and fails on the chart
// the engine prints, which has a single token after its header.
TEST(LookupLocationCoordinates, input_and_engine_faults_end_the_command_with_one_message) {
    struct Case {
        const char* city;
        const char* country;
        const char* date;
        const char* time;
        const char* error;
    };
    // Extra parts are refused, not dropped: 14:30:00 is no valid time, and " US" is not trimmed to
    // a country code.
    const Case cases[] = {
        {"  ", "US", "1990-06-15", "14:30", "City name is required"},
        {"Boston", "USA", "1990-06-15", "14:30", "Country must be a two-letter code"},
        {"Boston", "U.S", "1990-06-15", "14:30", "Country must be a two-letter code"},
        {"Boston", " US", "1990-06-15", "14:30", "Country must be a two-letter code"},
        {"Boston", "US", "1990-06", "14:30", "Invalid date format. Expected YYYY-MM-DD"},
        {"Boston", "US", "1990-06-15", "14:30:00", "Invalid time format. Expected HH:MM"},
        {"Boston", "US", "1990-06-15", "x:30", "Invalid hour"},
        {"Boston", "US", "1990-06-15", "14:-1", "Invalid minute"},
        {"Broken", "US", "1990-06-15", "14:30", "Could not parse coordinates from chart header"},
    };
    for (const auto& c : cases) {
        FakeEngine fake;
        auto r = lookup_location_coordinates(fake.factory(), c.city, c.country, c.date, c.time);
        EXPECT_EQ(r, std::unexpected(std::string(c.error))) << c.city << " " << c.country << " " << c.date << " " << c.time;
    }
    {
        // A NUL would cut the engine's argument: "ab" alone names a real city.
        FakeEngine fake;
        // The length is passed explicitly because building the string from the literal alone would
        // stop at the NUL and test "ab" instead.
        auto r = lookup_location_coordinates(fake.factory(), std::string("ab\0cd", 5), "US", "1990-06-15", "14:30");
        EXPECT_EQ(r, std::unexpected(std::string("City name must not contain a NUL character")));
        // An empty log shows that the name was refused before any engine run.
        EXPECT_EQ(fake.runs(), "");
    }
    // A parse failure is final: the second and third queries are not tried.
    FakeEngine fake;
    (void)lookup_location_coordinates(fake.factory(), "Broken", "US", "1990-06-15", "14:30");
    const std::string runs = fake.runs();
    std::size_t count = 0;
    // The search resumes three characters on, the length of "--\n", so each run is counted once.
    for (auto at = runs.find("--\n"); at != runs.npos; at = runs.find("--\n", at + 3))
        ++count;
    EXPECT_EQ(count, 1u);

    LogCapture capture("nimbrel_app_lib::features::birth_data::api=info");
    auto r = lookup_location_coordinates(
        [] { return nimbrel_core::Result<AstrologEngine>(AstrologEngine::create_for_executable("/nonexistent/nimbrel")); },
        "Boston", "US", "1990-06-15", "14:30");
    // The caller gets a general message, while the cause goes to the log, as the next check shows.
    EXPECT_EQ(r, std::unexpected(std::string("Location lookup failed: Astrolog engine initialization error. Please ensure "
                                             "Astrolog is properly installed.")));
    EXPECT_TRUE(capture.contains("Failed to initialize Astrolog engine: "));

    // A damaged data file is named with its remedy, as in the other views.
    auto damaged = lookup_location_coordinates(
        [] { return nimbrel_core::Result<AstrologEngine>(std::unexpected(
                 nimbrel_core::NimbrelError(nimbrel_core::AstrologError::ephemeris_damaged("semo_18.se1")))); },
        "Boston", "US", "1990-06-15", "14:30");
    EXPECT_EQ(damaged, std::unexpected(std::string("Location lookup failed: The ephemeris file semo_18.se1 is damaged. "
                                                   "Please reinstall the application to repair it.")));
}

// Needs the built engine and its atlas below NIMBREL_BUILD_DIR. Boston must give the same name,
// coordinates and time as the script's canned answer, which ties the fake to the real output.
TEST(LookupLocationCoordinates, the_bundled_engine_finds_a_city_in_its_atlas) {
    auto engine = AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel");
    ASSERT_TRUE(engine) << engine.error().to_string();
    auto r = lookup_location_coordinates([&] { return engine; }, "Boston", "US", "1990-06-15", "14:30");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->matches[0].name, "Boston, MA, USA");
    EXPECT_NEAR(r->matches[0].latitude, 42.35, 1e-9);
    EXPECT_NEAR(r->matches[0].longitude, -71.05, 1e-9);
    EXPECT_EQ(r->matches[0].utc_time, "18:30");

    // A zone of hours and minutes: Python's zoneinfo puts 14:30 in
    // Asia/Kolkata on 4 July 1990 at 09:00 UTC; GeoNames has Mumbai at
    // 19.07283N 72.88261E, which the header truncates to the minute.
    auto mumbai = lookup_location_coordinates([&] { return engine; }, "Mumbai", "IN", "1990-07-04", "14:30");
    ASSERT_TRUE(mumbai) << mumbai.error();
    EXPECT_EQ(mumbai->matches[0].timezone, "ST Zone 5:30E");
    // 0.07283 degrees is 4.37 minutes and 0.88261 degrees is 52.96 minutes. Truncation gives 4 and
    // 52, where rounding the longitude would give 53 and miss the tolerance.
    EXPECT_NEAR(mumbai->matches[0].latitude, 19 + 4 / 60.0, 1e-9);
    EXPECT_NEAR(mumbai->matches[0].longitude, 72 + 52 / 60.0, 1e-9);
    EXPECT_EQ(mumbai->matches[0].utc_date, "1990-07-04");
    // 14:30 less 5:30 is 09:00; a parser that dropped the zone's minutes would give 09:30.
    EXPECT_EQ(mumbai->matches[0].utc_time, "09:00");
}

} // namespace
