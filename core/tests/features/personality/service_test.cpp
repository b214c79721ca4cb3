/*
 * Pins down how a birth record becomes an engine command line, and how the engine's output becomes
 * a natal chart report. One group of tests feeds edited copies of a common record to the command
 * builder and compares the arguments, environment and log text it yields, or the validation error
 * that replaces them. The other group runs the whole service against a shell script that stands in
 * for the engine and writes its arguments to a file, which the tests read back. Both groups build
 * their expected arguments with the same helper, so a change of argument order shows in both.
 */
#include "nimbrel_core/features/personality/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "sample_people.hpp"
#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/features/personality/formatter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using namespace nimbrel_core::features::personality;
using astrolog::IncludeMinorObjects;

constexpr const char* service_log = "nimbrel_core::features::personality::service";

// London, known time, UTC values stored: the common starting point.
models::BirthData london() { return nimbrel_test::ada_lovelace(); }

// The full argument list for the common record with the given chart values.
std::vector<std::string> natal_args(std::string m, std::string d, std::string y, std::string t,
                                    std::vector<std::string> flags, std::string lon = "0:07:00W",
                                    std::string lat = "51:30:00N", std::string name = "Ada Lovelace",
                                    std::string place = "London, England") {
    // The comparison covers the whole vector, so position counts: date parts as month, day, year,
    // then a zone of 0 because the time is UTC, then longitude before latitude. The pattern's
    // flags go last: with {"-R", "-C"} the list ends in -v -a -R -C.
    std::vector<std::string> a = {"-q", m, d, y, t, "-z", "0", "-zl", lon, lat, "-zi", name, place, "-v", "-a"};
    a.insert(a.end(), flags.begin(), flags.end());
    return a;
}

TEST(BuildNatalChartCommand, argument_lists_follow_the_record_and_the_pattern) {
    struct Case {
        const char* what;
        std::function<void(models::BirthData&)> edit;
        IncludeMinorObjects minor;
        std::vector<std::string> args;
        std::string log; // the line this case is about
    };
    const auto yes = IncludeMinorObjects::Yes, no = IncludeMinorObjects::No;
    // No time on record: entered as local noon, kept as 11:00 UT (British summer time).
    const auto unknown_time = [](models::BirthData& b) {
        // The two clocks differ, so the 11:00am these cases expect can only come from utc_time;
        // reading the local time would give 12:00pm. With the flag set, no -C is expected.
        b.time_unknown = true;
        b.time = {12, 0, 0};
        b.utc_time = "11:00";
    };
    const std::vector<Case> cases = {
        {"known time, minor objects on", [](auto&) {}, yes, natal_args("07", "04", "1990", "02:30pm", {"-C"}),
         "INFO  nimbrel_core::features::personality::service] Natal Chart Pattern A: Birth time known, minor objects "
         "ON (using UTC time, -C flag)"},
        {"known time, minor objects off", [](auto&) {}, no, natal_args("07", "04", "1990", "02:30pm", {"-R", "-C"}),
         "Natal Chart Pattern B: Birth time known, minor objects OFF (using UTC time, -R -C flags)"},
        {"unknown time, minor objects on", unknown_time, yes, natal_args("07", "04", "1990", "11:00am", {}),
         "Natal Chart Pattern C: Birth time unknown, minor objects ON (using local noon in UTC, no restriction "
         "flags)"},
        {"unknown time, minor objects off", unknown_time, no, natal_args("07", "04", "1990", "11:00am", {"-R"}),
         "Natal Chart Pattern D: Birth time unknown, minor objects OFF (using local noon in UTC, -R flag)"},
        {"unknown time takes local noon as stored in UTC", unknown_time, yes,
         natal_args("07", "04", "1990", "11:00am", {}),
         "INFO  nimbrel_core::features::personality::service] Chart moment (UTC): 1990-07-04 11:00am (birth time "
         "unknown: local noon)"},
        // The moment every other chart of the person is cast at, to the second.
        {"the stored seconds are kept", [](auto& b) { b.utc_time = "14:30:25"; }, yes,
         natal_args("07", "04", "1990", "02:30:25pm", {"-C"}), "Chart moment (UTC): 1990-07-04 02:30:25pm"},
        {"zero longitude and a southern latitude",
         [](auto& b) {
             // Zero takes the eastern letter, giving 0:00:00E. For -33.8688 the sign becomes S and
             // the rest is split: 0.8688 of a degree is 52.128 minutes, and 0.128 of a minute is
             // 7.68 seconds, rounded to 08.
             b.location.longitude = 0.0;
             b.location.latitude = -33.8688;
         },
         yes, natal_args("07", "04", "1990", "02:30pm", {"-C"}, "0:00:00E", "33:52:08S"), "Location: London, England (-33.8688, 0)"},
        {"seconds that round to 60 carry into the minutes and degrees",
         [](auto& b) {
             // 0.9999 of a degree is 59.994 minutes, and 0.994 of a minute is 59.64 seconds, which
             // rounds to 60. Without the carry the text would read 10:59:60N instead of 11:00:00N.
             // The longitude shows the ordinary case: 0.2093 of a degree is 12 minutes 33.48
             // seconds, so 151:12:33E.
             b.location.latitude = 10.9999;
             b.location.longitude = 151.2093;
         },
         yes, natal_args("07", "04", "1990", "02:30pm", {"-C"}, "151:12:33E", "11:00:00N"), ""},
        {"names with spaces and accents stay single unquoted arguments",
         [](auto& b) {
             // Each text is one element of the vector, so its spaces need no quoting and the inner
             // double quotes stay plain characters; an added escape or outer quote would fail the
             // comparison.
             b.name = "José María \"Pepe\" Ñúñez";
             b.location.name = "São Paulo, Brazil";
         },
         yes,
         natal_args("07", "04", "1990", "02:30pm", {"-C"}, "0:07:00W", "51:30:00N", "José María \"Pepe\" Ñúñez",
                    "São Paulo, Brazil"),
         "Name: José María \"Pepe\" Ñúñez"},
    };
    for (const auto& c : cases) {
        models::BirthData b = london();
        c.edit(b);
        // Opened before the build, since the builder logs while it works.
        LogCapture capture(std::string(service_log) + "=info");
        auto command = build_natal_chart_command("/opt/engine/astrolog", "/opt/engine/ephemeris", b, c.minor);
        ASSERT_TRUE(command) << c.what << ": " << command.error().to_string();
        EXPECT_EQ(command->arguments, c.args) << c.what;
        EXPECT_EQ(command->program, fs::path("/opt/engine/astrolog")) << c.what;
        EXPECT_TRUE(capture.contains(c.log)) << c.what << "\n" << capture.text();
    }
}

// The ephemeris directory travels in the environment, not in the arguments, and the comparison
// admits no second variable. The latter half uses a record with no UTC values to see how the block
// prints them.
TEST(BuildNatalChartCommand, sets_the_ephemeris_path_and_logs_the_record_block) {
    LogCapture capture(std::string(service_log) + "=info");
    auto command = build_natal_chart_command("/opt/engine/astrolog", "/opt/engine/ephemeris", london(),
                                             IncludeMinorObjects::Yes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->environment,
              (std::vector<std::pair<std::string, std::string>>{{"SE_EPHE_PATH", "/opt/engine/ephemeris"}}));
    // The block is logged in this order, each line under the service's target.
    const std::string prefix = "INFO  nimbrel_core::features::personality::service] ";
    const std::vector<std::string> block = {
        "=== NATAL CHART COMMAND BUILDER ===",
        "Name: Ada Lovelace",
        "Local date: 1990-07-04",
        "Local time: 15:30:00",
        "Timezone: Europe/London",
        "UTC date: Some(\"1990-07-04\")",
        "UTC time: Some(\"14:30\")",
        "Location: London, England (51.5, -0.1167)",
        std::string(35, '='),
        "Chart moment (UTC): 1990-07-04 02:30pm",
    };
    const std::string text = capture.text();
    std::size_t at = 0;
    for (const auto& line : block) {
        // Each search starts at the preceding match, so a line logged too early is not found and
        // the test stops there. The lines differ from one another, which keeps one match from
        // serving twice. The closing newline rejects a line with extra text at its end.
        std::size_t found = text.find(prefix + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found;
    }

    models::BirthData bare = london();
    bare.utc_date.reset();
    bare.utc_time.reset();
    LogCapture again(std::string(service_log) + "=info");
    // The build must fail here, yet the next two lines expect the log block: the record is written
    // out before the missing UTC values are refused.
    EXPECT_FALSE(build_natal_chart_command("a", "e", bare, IncludeMinorObjects::Yes));
    EXPECT_TRUE(again.contains(prefix + "UTC date: None\n")) << again.text();
    EXPECT_TRUE(again.contains(prefix + "UTC time: None\n")) << again.text();
}

// The local clock read as UT is another instant (London's 15:30 BST taken
// as 15:30 UT is an hour late: the Ascendant some fifteen degrees on). A
// record without its UTC moment is refused as every other chart of the
// person refuses it, in the same words.
TEST(BuildNatalChartCommand, a_record_without_its_utc_moment_is_refused_as_everywhere) {
    struct Case {
        std::optional<std::string> date, time;
        bool time_unknown;
        std::string error;
    };
    // The date is judged before the time, so a record lacking both reports the date. An unknown
    // birth time does not excuse a missing UTC time. A one-digit month is refused even though it
    // could be read as a number, and the message echoes the stored text.
    const Case cases[] = {
        {std::nullopt, "14:30", false, "UTC date not available in birth data"},
        {"1990-07-04", std::nullopt, false, "UTC time not available in birth data"},
        {std::nullopt, std::nullopt, true, "UTC date not available in birth data"},
        {"", "", false, "UTC date not available in birth data"},
        {"1990-07-04", "", true, "UTC time not available in birth data"},
        {"1990/07/04", "14:30", false, "UTC date in birth data must be YYYY-MM-DD in digits, got \"1990/07/04\""},
        {"1990-7-04", "14:30", false, "UTC date in birth data must be YYYY-MM-DD in digits, got \"1990-7-04\""},
    };
    for (const auto& c : cases) {
        models::BirthData b = london();
        b.utc_date = c.date;
        b.utc_time = c.time;
        b.time_unknown = c.time_unknown;
        auto command = build_natal_chart_command("a", "e", b, IncludeMinorObjects::Yes);
        ASSERT_FALSE(command) << c.error;
        EXPECT_EQ(command.error().kind(), NimbrelError::Kind::ValidationError);
        EXPECT_EQ(command.error().text(), c.error);
        // Runs the shared chart code on the same record and demands its wording, so rewording the
        // message in one place alone breaks this test.
        EXPECT_EQ(command.error().text(), astrolog::chart_arguments::chart_values(b).error().text());
    }
}

TEST(BuildNatalChartCommand, an_invalid_record_builds_nothing) {
    models::BirthData b = london();
    b.name = "  ";
    LogCapture capture(std::string(service_log) + "=info");
    auto command = build_natal_chart_command("a", "e", b, IncludeMinorObjects::Yes);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().kind(), NimbrelError::Kind::ValidationError);
    EXPECT_EQ(command.error().text(), "Missing required field: name");
    // Record validation comes ahead of the logging, unlike the missing UTC values above, which are
    // refused after the block has been written.
    EXPECT_FALSE(capture.contains("NATAL CHART COMMAND BUILDER"));
}

// A UTC date of which only some parts read would chart another day (its
// year with the local month and day) under the right birth header.
TEST(BuildNatalChartCommand, a_half_readable_utc_date_builds_nothing) {
    for (const char* stored : {"1990-07-xx", "1990-x7-04", "199O-07-04"}) {
        models::BirthData b = london();
        // The local date differs from the stored one in year, month and day, so a part borrowed
        // from it could not pass for the UTC date. The third stored text has a capital letter O
        // where a zero belongs.
        b.date = date::year{1991} / 8 / 9;
        b.utc_date = stored;
        auto command = build_natal_chart_command("a", "e", b, IncludeMinorObjects::Yes);
        ASSERT_FALSE(command) << stored;
        EXPECT_EQ(command.error().kind(), NimbrelError::Kind::ValidationError) << stored;
        EXPECT_EQ(command.error().text(),
                  std::string("UTC date in birth data must be YYYY-MM-DD in digits, got \"") + stored + "\"");
    }
}

// The reference engine's natal listing with its cusps as objects.
const std::string natal_fixture = std::string(NIMBREL_ENGINE_FIXTURES) + "/run_natal_A_cusps.txt";

// The summary that closes that listing's aspects when they are asked for
// with it ("-a"): our engine's, whose listing matches the reference's line
// for line; the counts are those of the 25 aspects listed.
const std::string natal_summary = "\n"
                                  "Sum power: 123.49 - Average power: 4.94\n"
                                  "Con:  9   Opp:  6   Squ:  3   Tri:  6   Sex:  1\n"
                                  "Sun:  7   Moo:  2   Mer:  5   Ven:  2   Mar:  2   Jup:  6   Sat:  2   Ura:  4\n"
                                  "Nep:  6   Plu:  5   Nor:  0   Asc:  1   2nd:  1   3rd:  2   Nad:  1   5th:  0\n"
                                  "6th:  0   Des:  1   8th:  0   9th:  2   Mid:  1   11t:  0   12t:  0\n";

// A stand-in engine that records its arguments beside itself, then prints a
// whole natal listing, its aspects' summary included.
const std::string recording_script = R"(#!/bin/sh
d=$(dirname "$0")
for a in "$@"; do printf '[%s]\n' "$a"; done > "$d/args.txt"
echo "SE_EPHE_PATH=$SE_EPHE_PATH" >> "$d/args.txt"
cat ')" + natal_fixture + R"('
printf '%s' ')" + natal_summary + "'\n";

std::string recorded_args(const FakeInstall& install) {
    std::ifstream in(install.resources() / "bin" / "args.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds the same text as the script's printf loop. The brackets show where an argument ends: a
// place passed whole is [London, England], while one split at the space would take two lines.
std::string bracketed(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args)
        out += "[" + a + "]\n";
    return out;
}

// Loaded during static initialisation, so it has to stay below natal_fixture, whose path it reads;
// within one source file such objects are set up in order of definition. It lacks the aspect
// summary that the script prints after the fixture.
const std::string listing = [] {
    std::ifstream in(natal_fixture);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}();

TEST(NatalChartService, runs_the_built_command_and_formats_its_listing) {
    FakeInstall install(FakeInstall::Layout::Development, recording_script);
    auto engine = engine_for(install);
    const std::string eph = "SE_EPHE_PATH=" + engine.ephemeris_path().string() + "\n";

    struct Case {
        const char* what;
        std::optional<models::ChartOptions> options;
        bool minor;
        std::vector<std::string> flags;
    };
    models::ChartOptions off;
    off.include_minor_objects = false;
    models::ChartOptions on;
    on.include_minor_objects = true;
    const std::vector<Case> cases = {
        {"no options count as minor objects on", std::nullopt, true, {"-C"}},
        {"options with minor objects off", off, false, {"-R", "-C"}},
        {"options with minor objects on", on, true, {"-C"}},
    };
    for (const auto& c : cases) {
        LogCapture capture(std::string(service_log) + "=info");
        auto report = NatalChartService::calculate_personality_view(engine, london(), c.options);
        ASSERT_TRUE(report) << c.what << ": " << report.error().to_string();
        // The script prints the listing plus its summary, while the expected view is formatted
        // from the listing alone, so the summary must leave no trace in the report.
        EXPECT_EQ(*report, format_natal_chart_view(listing, london(), c.minor)) << c.what;
        EXPECT_EQ(recorded_args(install), bracketed(natal_args("07", "04", "1990", "02:30pm", c.flags)) + eph) << c.what;
        EXPECT_TRUE(capture.contains("] Chart options: include_minor_objects = " +
                                     std::string(c.minor ? "true" : "false") + "\n"))
            << c.what;
        EXPECT_TRUE(capture.contains("] NatalChartService: Starting natal chart calculation for Ada Lovelace\n"));
        EXPECT_TRUE(capture.contains("] Natal chart calculation successful, formatting output\n"));
    }
}

TEST(NatalChartService, a_failing_engine_is_an_internal_error_that_keeps_stderr_from_the_user) {
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\necho 'Bad value -zl' >&2\nexit 1\n");
    LogCapture capture(std::string(service_log) + "=info");
    auto report = NatalChartService::calculate_personality_view(engine_for(install), london(), std::nullopt);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), NimbrelError::Kind::InternalError);
    // The status text is itself "exit status: 1", hence the doubled word, and the newline from
    // echo stays at the end. This detail belongs to the internal text; the user message below
    // carries none of it.
    EXPECT_EQ(report.error().text(), "Astrolog execution failed (status exit status: 1): Bad value -zl\n");
    EXPECT_EQ(report.error().user_message(), "An internal error occurred. Please try again.");
    EXPECT_TRUE(capture.contains("ERROR nimbrel_core::features::personality::service] Natal chart execution failed "
                                 "with status: exit status: 1\n"))
        << capture.text();
    EXPECT_TRUE(capture.contains("ERROR nimbrel_core::features::personality::service] Stderr: Bad value -zl\n"));
    // The failure has to end the call before formatting, whose log line would otherwise appear.
    EXPECT_FALSE(capture.contains("formatting output"));
}

TEST(NatalChartService, an_invalid_record_never_reaches_the_engine) {
    FakeInstall install(FakeInstall::Layout::Development, recording_script);
    models::BirthData b = london();
    // One day before the accepted range begins. As a validation error it keeps its detail in the
    // user message, unlike the engine failure above.
    b.date = date::year{1799} / 12 / 31;
    auto report = NatalChartService::calculate_personality_view(engine_for(install), b, std::nullopt);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().user_message(),
              "Invalid input: Value out of range: Date must be between 1800 and 2399, got 1799");
    // The script writes this file before it prints anything, so its absence shows that the engine
    // was not started.
    EXPECT_FALSE(fs::exists(install.resources() / "bin" / "args.txt"));
}

} // namespace
