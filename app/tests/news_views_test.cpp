// The world news and Bitcoin commands: their runs against an engine that
// records its arguments, their refusals and failures, their command rows,
// and their records from the bundled engine, held against the Swiss
// Ephemeris where a wrong zone or a radix in the wrong zone would show.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <swephexp.h>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/bitcoin_news/api.hpp"
#include "nimbrel_core/features/world_news/runs.hpp"
#include "nimbrel_app/features/world_news/api.hpp"
#include "nimbrel_core/utils/regex.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace world = nimbrel_app_lib::features::world_news::api;
namespace bitcoin = nimbrel_app_lib::features::bitcoin_news::api;

// Passed as the current day, so a prompt that depends on whether the date lies ahead does not
// change with the clock. 2025-06-16 is then the first future date.
const date::year_month_day frozen_today = date::year{2025} / 6 / 15;

// The error text of a result, or a marker that it succeeded.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
    // The marker lets a comparison fail with readable text where a call succeeded unexpectedly;
    // reading error() of a success is undefined.
    return result ? std::string("(no error)") : result.error();
}

// The positions list of a real natal listing with its cusps as objects:
// every listing below opens with it, so that each run reads as whole.
const std::string positions = [] {
    // Filled during static initialisation, before any test runs. The listings further down are
    // built from it and rely on standing after it in this file.
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/run_natal_A_cusps.txt");
    std::string out, line;
    for (int n = 1; std::getline(in, line) && n <= 26; ++n)
        if (n >= 3)
            out += line + "\n";
    return out;
}();

// Notes each run's arguments in runs.log beside itself and prints a listing
// with a heading, positions and a summary; fails a run whose arguments hold
// the word in FAIL_ON.
const std::string recording_script = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/runs.log"
if [ -n "$FAIL_ON" ]; then case " $* " in *" $FAIL_ON "*) printf 'no listing' >&2; exit 4 ;; esac; fi
printf 'Astrolog 7.80 chart run\n'
sed -n '3,26p' ')" + std::string(NIMBREL_FIXTURES) + R"(/run_natal_A_cusps.txt'
printf '\n  1: line\nSum power: 2\nCon:  1\nSun:  1   Moo:  1\nc\nd\nafter\n'
)";

// Has to equal the script's last printf byte for byte, as the expected listings are built from it
// and not from the script.
const std::string summary = "\n  1: line\nSum power: 2\nCon:  1\nSun:  1   Moo:  1\nc\nd\nafter\n";
const std::string raw_listing = "Astrolog 7.80 chart run\n" + positions + summary;
// The listing as the commands hand it on: the heading loses the program's name and version and
// gains a capital, so "chart run" becomes "Chart run". The rest stays as printed.
const std::string chart_listing = "Chart run\n" + positions + summary;
// The same listing with its summary cut. The five lines from "Sum power: 2" to "d" go, "after"
// behind them stays, and the final newline is dropped.
const std::string shaped_listing = "Chart run\n" + positions + "\n  1: line\nafter";

// Gives a test an installation whose engine is the recording script. Commands get it through
// factory(), the script appends to runs.log beside itself, and runs() reads that log back. The log
// grows over all calls within one test, so a test that counts runs call by call must remove it in
// between.
class NewsRuns : public ::testing::Test {
protected:
    // FAIL_ON sits in the environment of the whole test process and reaches the script from there.
    // Left set, it would make runs in later tests fail. TearDown is also reached after a failed
    // ASSERT.
    void TearDown() override { ::unsetenv("FAIL_ON"); }
    // Builds the engine anew at each call, so a change a test makes to the installation between
    // two calls takes effect. The lambda holds this and must not outlive the fixture.
    world::EngineFactory factory() {
        return [this] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    }
    // Without a log the stream does not open and the result is empty, which is how tests see that
    // nothing ran. One line stands for one run; its arguments are joined by spaces, so an argument
    // that itself holds a space looks like several.
    std::vector<std::string> runs() const {
        std::ifstream in(install.binary().parent_path() / "runs.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    FakeInstall install{FakeInstall::Layout::Development, recording_script};
};

TEST_F(NewsRuns, WorldNewsRunsPositionsThenAspectsAtLocalNoon) {
    auto data = world::calculate_world_news_data("2025-01-15", std::string("America/New_York"), factory(),
                                                 frozen_today);
    ASSERT_TRUE(data) << data.error();
    // Comparing the whole list fixes the number and the order of the runs as well as their
    // arguments. In January New York is five hours behind universal time, hence 5; the two runs
    // differ in -v against -a.
    EXPECT_EQ(runs(), (std::vector<std::string>{"-q 01 15 2025 12:00pm -z 5 -v -YQ 0",
                                                "-q 01 15 2025 12:00pm -z 5 -a -YQ 0"}));
    EXPECT_EQ(data->planetary_positions, chart_listing);
    EXPECT_EQ(data->mundane_aspects, shaped_listing);
    EXPECT_TRUE(data->ai_prompt.starts_with("==================\n\nDo a web search for news for 2025-01-15"))
        << data->ai_prompt;

    // One day past the frozen today the prompt no longer names the date, while the prompt for
    // 2025-01-15 above does.
    auto future = world::calculate_world_news_data("2025-06-16", std::nullopt, factory(), frozen_today);
    ASSERT_TRUE(future) << future.error();
    EXPECT_EQ(future->ai_prompt.find("2025-06-16"), std::string::npos) << future->ai_prompt;
}

TEST_F(NewsRuns, BitcoinRunsGenesisChartThenTransitsThenAspects) {
    LogCapture log("nimbrel_app_lib::features::bitcoin_news::api=info,nimbrel_core::features::bitcoin_news=info");
    auto data = bitcoin::calculate_bitcoin_news_data("2025-01-15", std::string("America/New_York"), factory(),
                                                     frozen_today);
    ASSERT_TRUE(data) << data.error();
    // The part both transit runs share; they differ in the bodies that follow it. The display zone
    // shows up as -z 5, yet the genesis time stays 06:15pm. Were it shifted by the display zone,
    // the chart under the transits would be a different one.
    const std::string radix = "-z 5 -z0 0 -qb 01 03 2009 06:15pm 0 0 0:07:00W 51:30:00N -T 01 15 2025 -RT0 ";
    // The order is part of the check: genesis chart, Sun to Mars, Jupiter to Pluto, then the
    // aspects at noon in the display zone. The failure table further down counts its runs by this
    // order.
    EXPECT_EQ(runs(), (std::vector<std::string>{
                          // The genesis chart in universal time, whatever the display zone.
                          "-q 01 03 2009 06:15pm -z 0 -zl 0:07:00W 51:30:00N -zi Bitcoin Genesis London, UK -v -a -C",
                          radix + "Sun Moon Mercury Venus Mars -YQ 0",
                          radix + "Jupiter Saturn Uranus Neptune Pluto -YQ 0",
                          "-q 01 15 2025 12:00pm -z 5 -a -YQ 0",
                      }));
    // The genesis chart shows its aspects without their summary.
    const std::string genesis_chart = "Chart run\n" + positions + "\n  1: line\n";
    // The prompt is filled in from the result itself, so this comparison covers the four listings
    // and leaves the prompt to the next check.
    EXPECT_EQ(*data, (models::BitcoinNewsData{genesis_chart, shaped_listing, shaped_listing, shaped_listing,
                                              data->ai_prompt}));
    EXPECT_NE(data->ai_prompt.find("\"Bitcoin news for 2025-01-15\""), std::string::npos) << data->ai_prompt;
    // The messages are looked up one by one, so their order is not checked.
    for (const char* line : {"Starting command: calculate_bitcoin_news_data",
                             "Calculating Bitcoin News data for date: 2025-01-15",
                             "Retrieved Bitcoin genesis data: Bitcoin Genesis", "Formatting genesis chart output",
                             "Formatting long-term transits output",
                             "Bitcoin News data calculation completed successfully"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
}

TEST_F(NewsRuns, DatesAreRefusedBeforeAnyRun) {
    LogCapture log("nimbrel_app_lib::features=info");
    // The first two have the right shape but name no real day: February never has 30 days, and
    // 2023 is no leap year. The next three break the shape, and a leading space is not trimmed.
    // The last two are valid dates one day outside the range, 1800-01-01 to 2399-12-31, and get
    // the other message with the year in it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-02-30", "Invalid date format. Expected YYYY-MM-DD"},
        {"2023-02-29", "Invalid date format. Expected YYYY-MM-DD"},
        {"2024-3-05", "Invalid date format. Expected YYYY-MM-DD"},
        {"2024/03/05", "Invalid date format. Expected YYYY-MM-DD"},
        {" 2024-03-05", "Invalid date format. Expected YYYY-MM-DD"},
        {"1799-12-31", "Date must be between 1800 and 2399, got 1799"},
        {"2400-01-01", "Date must be between 1800 and 2399, got 2400"},
    };
    for (const auto& [date, text] : cases) {
        auto w = world::calculate_world_news_data(date, std::nullopt, factory(), frozen_today);
        ASSERT_FALSE(w) << date;
        EXPECT_EQ(w.error(), text) << date;
        auto b = bitcoin::calculate_bitcoin_news_data(date, std::nullopt, factory(), frozen_today);
        ASSERT_FALSE(b) << date;
        EXPECT_EQ(b.error(), text) << date;
    }
    // The log would have kept a run from any row and either command, so one check after the loop
    // is enough.
    EXPECT_TRUE(runs().empty());
    // The refused text appears in the log, while the answer gives just the expected format.
    EXPECT_TRUE(log.contains("Invalid date format: 2024-02-30"));
    EXPECT_TRUE(log.contains("Date out of range: Date must be between 1800 and 2399, got 1799"));
}

// A run the engine refused ends the call with the system's sentence; the
// engine's own words go to the log.
TEST_F(NewsRuns, AFailedRunEndsTheCallWithItsErrorOutput) {
    // The count includes the failing run, because the script writes its log line before it looks
    // at FAIL_ON. A count of 1 therefore means that the very first run failed and nothing followed
    // it.
    struct Case {
        bool bitcoin;
        const char* fail_on;
        std::string message;
        std::string logged;
        std::size_t runs;
    };
    // FAIL_ON is matched as whole words within the joined arguments, so each value must occur
    // first in the run it is meant for. The genesis run already holds "-a", followed by "-C";
    // plain "-a" would stop the Bitcoin command at run 1. "-a -YQ" first matches at run 4, the
    // aspects.
    const std::vector<Case> cases = {
        {false, "-v", "Planetary positions calculation failed: Calculation failed. Please try again.",
         "Planetary positions calculation failed with status: exit status: 4", 1},
        {false, "-a", "Mundane aspects calculation failed: Calculation failed. Please try again.",
         "Mundane aspects calculation failed with status: exit status: 4", 2},
        {true, "-C", "Natal chart calculation failed: Calculation failed. Please try again.",
         "Natal chart calculation failed with status: exit status: 4", 1},
        {true, "Mars", "Exact transits calculation failed: Calculation failed. Please try again.",
         "Exact transits calculation failed with status: exit status: 4", 2},
        {true, "Pluto", "Long-term transits calculation failed: Calculation failed. Please try again.",
         "Long-term transits calculation failed with status: exit status: 4", 3},
        {true, "-a -YQ", "Mundane aspects calculation failed: Calculation failed. Please try again.",
         "Mundane aspects calculation failed with status: exit status: 4", 4},
    };
    for (const auto& c : cases) {
        // The script appends, so without this the second row would count 1 + 2 = 3 runs instead of
        // 2. On the first round there is no file yet, and fs::remove then does nothing.
        fs::remove(install.binary().parent_path() / "runs.log");
        ::setenv("FAIL_ON", c.fail_on, 1);
        LogCapture log("nimbrel_app_lib::features=info");
        const std::string date = "2025-01-15";
        const std::string error =
            c.bitcoin ? error_of(bitcoin::calculate_bitcoin_news_data(date, std::nullopt, factory(), frozen_today))
                      : error_of(world::calculate_world_news_data(date, std::nullopt, factory(), frozen_today));
        // Compared in full, so the engine's "no listing" cannot slip into the answer; two lines on
        // it is looked for in the log.
        EXPECT_EQ(error, c.message) << c.fail_on;
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_TRUE(log.contains("Stderr: no listing")) << log.text();
        EXPECT_EQ(runs().size(), c.runs) << c.fail_on;
    }
}

// A missing or damaged part of the installation is named with its remedy
// (each case adds its damage to the ones before); the technical sentence
// goes to the log.
TEST_F(NewsRuns, AnEngineThatCannotBeSetUpSaysWhatIsMissingAndHowToRestoreIt) {
    // The order of the rows matters. By the third the ephemeris folder is already gone, yet the
    // answer names the engine: a program that cannot be executed is reported ahead of missing
    // ephemeris files. The first row adds one byte to a file that otherwise stays in place, and
    // the third leaves the program there but takes away its execute permission. Moving a row
    // changes which damage is present when its text is compared.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { std::ofstream(install.resources() / "ephemeris" / "semo_18.se1", std::ios::app) << "!"; },
         "Failed to initialize Astrolog engine: The ephemeris file semo_18.se1 is damaged. Please reinstall the "
         "application to repair it."},
        {[&] { fs::remove_all(install.resources() / "ephemeris"); },
         "Failed to initialize Astrolog engine: Ephemeris data files not found. Please reinstall the application."},
        {[&] { ::chmod(install.binary().c_str(), 0644); },
         "Failed to initialize Astrolog engine: Astrolog calculation engine not found. Please reinstall the "
         "application."},
        {[&] { fs::remove(install.binary()); },
         "Failed to initialize Astrolog engine: Astrolog calculation engine not found. Please reinstall the "
         "application."},
    };
    for (const auto& [damage, expected] : cases) {
        damage();
        LogCapture log("nimbrel_app_lib::features=info");
        // Sets up an engine directly to learn the technical sentence the log should hold. This has
        // to come after damage(), since error() may be read only on a failed result.
        const std::string technical = "Failed to initialize Astrolog engine: " + factory()().error().to_string();
        auto w = world::calculate_world_news_data("2025-01-15", std::nullopt, factory(), frozen_today);
        EXPECT_EQ(error_of(w), expected);
        auto b = bitcoin::calculate_bitcoin_news_data("2025-01-15", std::nullopt, factory(), frozen_today);
        EXPECT_EQ(error_of(b), expected);
        EXPECT_TRUE(log.contains(technical)) << log.text();
        // The failure comes at set-up, so neither command may have started the program.
        EXPECT_TRUE(runs().empty());
    }
}

TEST_F(NewsRuns, ARunThatCannotBeCarriedOutNamesTheRunAndTheEnginesError) {
    // The engine is set up, then its program goes before the first run (and
    // comes back for the next call to set up).
    const fs::path gone = install.binary().string() + ".gone";
    // Each call puts the program back if it was moved, sets up the engine, and moves the program
    // away again. Set-up thus succeeds and the first run finds nothing. Without the first step the
    // Bitcoin call would meet the gap the world news call left, and fail at set-up with a
    // different text.
    const world::EngineFactory vanishing = [&] {
        if (fs::exists(gone))
            fs::rename(gone, install.binary());
        auto engine = astrolog::AstrologEngine::create_for_executable(install.executable());
        fs::rename(install.binary(), gone);
        return engine;
    };
    // Names the planetary positions because they are the first run of world news; the natal chart
    // takes that place for Bitcoin.
    const std::string prefix = "Failed to execute planetary positions command: Astrolog calculation engine not "
                               "found. Please reinstall the application.";
    const std::string world_error =
        error_of(world::calculate_world_news_data("2025-01-15", std::nullopt, vanishing, frozen_today));
    // Compared as a beginning, so the text may go on after this sentence; the next check makes
    // sure that it does not go on with a folder of the installation.
    EXPECT_TRUE(world_error.starts_with(prefix)) << world_error;
    // The installation's folders stay in the log.
    EXPECT_EQ(world_error.find(install.root().string()), std::string::npos) << world_error;
    EXPECT_TRUE(error_of(bitcoin::calculate_bitcoin_news_data("2025-01-15", std::nullopt, vanishing, frozen_today))
                    .starts_with("Failed to execute natal chart command: Astrolog calculation engine not found."));
    // A run stopped at its time limit takes the same road.
    EXPECT_EQ(nimbrel_core::features::world_news::runs::run_failure_text("mundane aspects",
                                                               NimbrelError(AstrologError::timeout())),
              "Failed to execute mundane aspects command: Calculation timed out. Please try again.");
}

TEST(NewsCommandRows, ArgumentsAndRecordKeys) {
    // Built with defaults and no installation behind it. That is enough, because the calls below
    // end at their arguments or their date.
    nimbrel_app_lib::AppHandle app;
    for (std::string name : {"calculate_world_news_data", "calculate_bitcoin_news_data"}) {
        const auto* command = nimbrel_app_lib::find_command(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->mode, nimbrel_app_lib::Mode::Asynchronous);
        // Wraps the arguments as a call from a page would carry them. The parse result is
        // dereferenced unchecked, so the literal must be valid JSON.
        auto invocation = [&](const char* arguments) {
            return nimbrel_app_lib::Invocation{name, *json::parse(arguments, json::Positions::Discard)};
        };
        const auto missing = invocation(R"({"displayTimezone": null})");
        EXPECT_EQ(error_of(command->body(missing, app)),
                  "invalid args `date` for command `" + name + "`: command " + name + " missing required key date");
        // A refused date answers before the engine is looked for.
        const auto impossible = invocation(R"({"date": "2024-02-30"})");
        EXPECT_EQ(error_of(command->body(impossible, app)), "Invalid date format. Expected YYYY-MM-DD");
        // 2024 is a leap year, so the date is good and the error must come from the zone, which is
        // a number instead of text. What follows the prefix is left open.
        const auto bad_zone = invocation(R"({"date": "2024-02-29", "displayTimezone": 5})");
        EXPECT_TRUE(error_of(command->body(bad_zone, app))
                        .starts_with("invalid args `displayTimezone` for command `" + name + "`: "));
    }
    // The exact text fixes the names of the keys and their order. A different letter in each field
    // makes two swapped fields visible.
    EXPECT_EQ(json::to_text(models::WorldNewsData{"p", "m", "a"}).value_or(""),
              R"({"planetary_positions":"p","mundane_aspects":"m","ai_prompt":"a"})");
    EXPECT_EQ(json::to_text(models::BitcoinNewsData{"g", "e", "l", "m", "a"}).value_or(""),
              R"({"genesis_chart":"g","exact_transits":"e","long_term_transits":"l","mundane_aspects":"m",)"
              R"("ai_prompt":"a"})");
    // The way back: the same text, with a line break between two keys, must give an equal record.
    auto back = json::read<models::BitcoinNewsData>(
        *json::parse(R"({"genesis_chart":"g","exact_transits":"e","long_term_transits":"l","mundane_aspects":"m",
                        "ai_prompt":"a"})",
                     json::Positions::Discard));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (models::BitcoinNewsData{"g", "e", "l", "m", "a"}));
}

// ---- the bundled engine ----

world::EngineFactory bundled() {
    // Serves both commands, as the fixture's factory() does above.
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

// A report that cannot be opened reads as empty text, so a missing golden file shows up as a
// mismatch.
std::string read_report(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_REPORTS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void check_golden(const std::string& text, const std::string& file) {
    // When the variable is set, even to nothing, the report is rewritten first and then read back,
    // so the comparison below passes for whatever text came in. The temporary stream closes at the
    // end of its statement, which is why the read already finds the complete file.
    if (std::getenv("NIMBREL_WRITE_GOLDEN"))
        std::ofstream(std::string(NIMBREL_REPORTS) + "/" + file) << text;
    EXPECT_EQ(text, read_report(file)) << file;
}

// Indexed by the longitude divided by 30, so the order counts: 283 / 30 gives 9, "Cap".
constexpr const char* signs[] = {"Ari", "Tau", "Gem", "Can", "Leo", "Vir", "Lib", "Sco", "Sag", "Cap", "Aqu", "Pis"};

// A longitude as the engine's "-v" listing shows it, minutes truncated:
// "13Cap30", " 4Ari33".
std::string position(double longitude) {
    // For 283.51 the rest within the sign is 13.51: degrees 13, minutes 0.51 * 60 = 30.6, cut to
    // 30, sign index 9, so "13Cap30". The longitude must be at least 0 and below 360, because 360
    // would give index 12, one past the table.
    const double in_sign = std::fmod(longitude, 30.0);
    const int degrees = static_cast<int>(in_sign);
    const int minutes = static_cast<int>((in_sign - degrees) * 60.0);
    // Degrees are padded with a space and minutes with a zero, as the result is searched for
    // literally in the listing.
    return fmt::format("{:>2}{}{:02}", degrees, signs[static_cast<int>(longitude / 30.0)], minutes);
}

// Takes a Julian day in universal time and gives the body's ecliptic longitude in degrees, the
// first of the six values the library writes. Needs the ephemeris path that the fixture below
// sets.
double body_at(double jd_ut, int body) {
    double x[6];
    char err[256];
    swe_calc_ut(jd_ut, body, SEFLG_SWIEPH, x, err);
    return x[0];
}

// The ephemeris path is a setting of the library for the whole process, so it is set before each
// test that calls body_at. It points at the files in the build directory, beside the engine the
// tests run.
class NewsReports : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string ephe = (fs::path(NIMBREL_BUILD_DIR) / "resources" / "ephemeris").string();
        swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    }
};

TEST_F(NewsReports, WorldNewsGoldenAndTheSkyAtLocalNoon) {
    auto data = world::calculate_world_news_data("2025-06-15", std::string("UTC"), bundled(), frozen_today);
    ASSERT_TRUE(data) << data.error();
    // Guards the complete text; the checks after it tie the listing to the sky, which a rewritten
    // golden file alone would not do.
    check_golden(json::to_text(*data, json::Style::Pretty).value_or(""), "world_news_2025-06-15.json");
    EXPECT_TRUE(data->planetary_positions.starts_with("Chart for ")) << data->planetary_positions;
    EXPECT_EQ(data->mundane_aspects.find("Sum power:"), std::string::npos);

    // The Moon moves about half a minute of arc a minute of time: a listing
    // cast an hour off local noon shows it some 30' away.
    const std::vector<std::pair<std::string, double>> zones = {
        {"UTC", 12.0}, {"America/New_York", 16.0}, {"Asia/Kolkata", 6.5}};
    // The hours are local noon in universal time: New York is four hours behind in June, 12 + 4 =
    // 16, and Kolkata five and a half ahead, 12 - 5.5 = 6.5. Using New York's winter offset would
    // give 17 and move the Moon by about half a degree.
    for (const auto& [zone, ut_hour] : zones) {
        auto listed = world::calculate_world_news_data("2025-06-15", zone, bundled(), frozen_today);
        ASSERT_TRUE(listed) << listed.error();
        const double jd = swe_julday(2025, 6, 15, ut_hour, SE_GREG_CAL);
        // The label is part of the search, so the same position listed for another body does not
        // count. The Sun below moves some two and a half minutes of arc an hour and is the weaker
        // test of the two.
        EXPECT_NE(listed->planetary_positions.find("Moon: " + position(body_at(jd, SE_MOON))), std::string::npos)
            << zone << " " << position(body_at(jd, SE_MOON)) << "\n" << listed->planetary_positions;
        EXPECT_NE(listed->planetary_positions.find("Sun : " + position(body_at(jd, SE_SUN))), std::string::npos)
            << zone;
    }
}

// Every aspect line between two planets is marked, and the mark agrees with
// the ephemeris: the orb shrinks over the next minutes when applying and grows
// when separating, whichever sign the engine printed on it.
TEST_F(NewsReports, WorldNewsMotionMarksAgreeWithTheEphemeris) {
    // The names as the aspect lines print them. A body that is not in this table is passed over
    // further down, since there is no ephemeris number to check it with.
    const std::vector<std::pair<std::string, int>> planets = {
        {"Sun", SE_SUN},         {"Moon", SE_MOON},     {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS},       {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN}, {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO}};
    const std::vector<std::pair<std::string, double>> angles = {
        {"Con", 0}, {"Opp", 180}, {"Squ", 90}, {"Tri", 120}, {"Sex", 60}};
    // Works for both tables: the value type follows the table, a body number for planets and
    // degrees for angles. An unknown name gives no value.
    auto lookup = [](const auto& table, const std::string& key) -> std::optional<decltype(table[0].second)> {
        for (const auto& [name, value] : table)
            if (name == key)
                return value;
        return std::nullopt;
    };
    // Groups 1 and 3 are the bodies, 2 the aspect, 4 the sign of the orb and 6 the mark without
    // its brackets. The mark is optional in the pattern on purpose: an unmarked line still
    // matches, with group 6 empty, and is reported below instead of being skipped like a heading.
    static const RE2 aspect_line(R"(^\s*\d+:\s+(\S.*?)\s+[(\[]\w{3}[)\]]\s+(\w{3})\s+[(\[]\w{3}[)\]]\s+(\S.*?)\s+)"
                                 R"(- orb: ([+-])\d+:\d+'( \((applying|separating)\))? - power:)");
    // 2025-01-15 in New York is noon there, 17:00 UT.
    const std::vector<std::tuple<std::string, std::string, int, int, int, double>> days = {
        {"2025-06-15", "UTC", 2025, 6, 15, 12.0},
        {"2025-06-16", "UTC", 2025, 6, 16, 12.0},
        {"2025-01-15", "America/New_York", 2025, 1, 15, 17.0},
    };
    const double later = 5.0 / 1440; // five minutes
    for (const auto& [date, zone, year, month, day, ut_hour] : days) {
        auto data = world::calculate_world_news_data(date, zone, bundled(), frozen_today);
        ASSERT_TRUE(data) << data.error();
        const double jd = swe_julday(year, month, day, ut_hour, SE_GREG_CAL);
        // Starts anew for each day. Looking up a key that was never counted gives 0, so the checks
        // after the loop fail plainly.
        std::map<std::string, int> seen; // per mark and orb sign
        for (auto line : utils::split_lines(data->mundane_aspects)) {
            auto parts = utils::find_first(aspect_line, line);
            if (!parts)
                continue;
            const auto first = lookup(planets, std::string((*parts)[1]));
            const auto second = lookup(planets, std::string((*parts)[3]));
            // Both bodies have to be in the table; one known planet is not enough to compute an
            // orb.
            if (!first || !second)
                continue;
            // An aspect missing from the table stops the test, because skipping it would leave its
            // mark unchecked without a word.
            const auto angle = lookup(angles, std::string((*parts)[2]));
            ASSERT_TRUE(angle) << line;
            ASSERT_FALSE((*parts)[6].empty()) << date << " unmarked: " << line;
            // remainder brings the difference into -180 to 180, so bodies on both sides of 0
            // degrees are measured the short way. For 350 and 20 the difference -330 becomes 30;
            // as a sextile that is an orb of 30, where the plain difference would give 270.
            auto orb = [&](double when) {
                const double apart = std::remainder(body_at(when, *second) - body_at(when, *first), 360.0);
                return std::abs(std::abs(apart) - *angle);
            };
            // Julian days count in days, so adding later moves five minutes on. An orb falling
            // from 2.00 to 1.99 is applying; one that grows or stays equal counts as separating.
            const bool applying = orb(jd + later) < orb(jd);
            EXPECT_EQ((*parts)[6], applying ? "applying" : "separating") << date << " " << zone << ": " << line;
            // Keys read "applying -" or "separating +": the mark, a space, the printed sign.
            ++seen[std::string((*parts)[6]) + " " + std::string((*parts)[4])];
        }
        // Each day has both motions; on 2025-06-15 a "-" orb applies and a
        // "+" one separates, so the marks are no reading of the sign.
        EXPECT_GT(seen["applying -"] + seen["applying +"], 0) << date;
        EXPECT_GT(seen["separating -"] + seen["separating +"], 0) << date;
        // The sign pairs are required for this one day; the other days must show both motions
        // under whichever sign.
        if (date == "2025-06-15") {
            EXPECT_GT(seen["applying -"], 0);
            EXPECT_GT(seen["separating +"], 0);
        }
    }
}

TEST_F(NewsReports, BitcoinGoldenWithTheGenesisChartOnTheEphemeris) {
    auto data = bitcoin::calculate_bitcoin_news_data("2025-06-15", std::string("UTC"), bundled(), frozen_today);
    ASSERT_TRUE(data) << data.error();
    check_golden(json::to_text(*data, json::Style::Pretty).value_or(""), "bitcoin_news_2025-06-15.json");

    // 18:15 UT on 3 January 2009 in London.
    const double jd = swe_julday(2009, 1, 3, 18.25, SE_GREG_CAL);
    // swe_houses numbers the twelve cusps from 1, hence 13 places, and writes ten further points,
    // of which the first is the Ascendant.
    double cusps[13], ascmc[10];
    // Latitude counts north and longitude east as positive, so 7 minutes west is -7/60 = -0.1167.
    // 'P' selects Placidus houses.
    swe_houses(jd, 51.5, -0.1167, 'P', cusps, ascmc);
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"Sun : ", position(body_at(jd, SE_SUN))},
        {"Moon: ", position(body_at(jd, SE_MOON))},
        {"Asce: ", position(ascmc[0])},
    };
    // Literal values check the ephemeris calls and position() by themselves, before the same
    // tokens are used to judge the engine's listing. A failure here does not come from the engine.
    EXPECT_EQ(tokens[0].second, "13Cap30");
    EXPECT_EQ(tokens[1].second, " 4Ari33");
    EXPECT_EQ(tokens[2].second, " 8Leo52");
    for (const auto& [label, token] : tokens)
        EXPECT_NE(data->genesis_chart.find(label + token), std::string::npos) << label << token << "\n"
                                                                               << data->genesis_chart;
    EXPECT_TRUE(data->genesis_chart.starts_with("Chart for Bitcoin Genesis\n")) << data->genesis_chart;
    // Both transit listings must name the genesis time in zone 0 and the transits from 12:00am of
    // the day asked for, where the aspect run of the same command uses noon.
    for (const auto* listing : {&data->exact_transits, &data->long_term_transits}) {
        EXPECT_NE(listing->find("Chart for Sat Jan  3, 2009  6:15pm (ST Zone 0W)"), std::string::npos) << *listing;
        EXPECT_NE(listing->find("Transits at: Sun Jun 15, 2025 12:00am (ST Zone 0W)"), std::string::npos);
        EXPECT_EQ(listing->find("Sum power:"), std::string::npos);
    }
}

} // namespace
