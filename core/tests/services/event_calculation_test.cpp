/*
 * Checks how Mercury's retrograde periods are read from an engine's year listing and completed
 * across New Year. The first tests feed listing text straight to the parsers. The later ones go
 * through the whole calculation: the engine is run for the year, its stations are paired, and a
 * neighbouring year is run when a period crosses the edge. Scripts stand in for the engine to fix
 * arguments, failures, lost lines and the time limit. Two tests use the bundled engine, and the
 * last compares its moments with stations computed directly from the Swiss Ephemeris.
 */
#include "nimbrel_core/services/event_calculation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern "C" {
#include <swephexp.h>
}

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "fixture.hpp"
#include "log_capture.hpp"
#include "services/year_listings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using models::EventPeriod;
using services::EventCalculationService;
using services::StationReading;
using services::YearStations;

// Captures from debug level up. The level matters most where a test expects a message to be
// absent: with a coarser filter that check could pass without proving anything.
constexpr const char* log_target = "nimbrel_core::services::event_calculation=debug";

// This parser works on one year's text alone, so it returns three periods and logs the January
// station direct as unmatched. The calculation tested further down recovers that period from the
// neighbour year.
TEST(MercuryStations, pairs_the_stations_of_a_real_year_listing) {
    LogCapture capture(log_target);
    auto periods = MUST(EventCalculationService::parse_mercury_stations(fixture("listings/mercury_year_2024.txt"), 2024));
    // The 1/2 station direct ends a period that began in 2023.
    EXPECT_EQ(periods, (std::vector<EventPeriod>{
                           {"2024-04-01", "2024-04-25", {}, "2024-04-01T22:14:00Z", "2024-04-25T12:54:00Z"},
                           {"2024-08-05", "2024-08-28", {}, "2024-08-05T04:56:00Z", "2024-08-28T21:13:00Z"},
                           {"2024-11-26", "2024-12-15", {}, "2024-11-26T02:41:00Z", "2024-12-15T20:56:00Z"},
                       }));
    EXPECT_TRUE(capture.contains("Found Mercury S/D without preceding S/R"));
    // The logged moment keeps the Some("...") form, so the wording of the log line is part of what
    // is fixed here.
    EXPECT_TRUE(capture.contains("Found Mercury station retrograde: 2024-04-01 (UTC: Some(\"2024-04-01T22:14:00Z\"))"));
    EXPECT_TRUE(capture.contains("Parsed 3 Mercury retrograde periods for year 2024"));
}

TEST(MercuryStations, drops_unmatched_and_unreadable_stations) {
    LogCapture capture(log_target);
    const std::string listing = "Sun 12/ 1/2024  1:00am Mercury <Sag> S/R\r\n"
                                "Mon 12/ 9/2024 Mercury <Sag> S/R\r\n" // replaces the pending one, no time
                                "Tue 12/10/2025  3:00pm Mercury <Sag> S/D\r\n" // another year: unreadable
                                "Wed 12/11/2024  2:00pm Venus <Sag> S/D\r\n"
                                "Thu 12/12/2024 12:05am Mercury <Sag> S/D\r\n"
                                "Fri 12/20/2024 12:30pm Mercury <Sag> S/R\n";
    // Traced through: the station of 12/1 waits, then 12/9 takes its place. The 2025 line is
    // skipped and leaves 12/9 waiting, the Venus line is ignored, and 12/12 closes the period. The
    // last station retrograde finds no partner and is dropped. The start has no time in its line,
    // so its moment is absent while its date is kept.
    auto periods = MUST(EventCalculationService::parse_mercury_stations(listing, 2024));
    EXPECT_EQ(periods, (std::vector<EventPeriod>{{"2024-12-09", "2024-12-12", {}, std::nullopt, "2024-12-12T00:05:00Z"}}));
    EXPECT_TRUE(capture.contains("Failed to extract date from S/D line: Tue 12/10/2025  3:00pm Mercury <Sag> S/D"));
    EXPECT_TRUE(capture.contains("Found Mercury S/R without matching S/D in year 2024"));
    // An empty listing is a success with no periods, not an error.
    EXPECT_EQ(MUST(EventCalculationService::parse_mercury_stations("", 2024)), std::vector<EventPeriod>{});
}

TEST(MercuryStations, reads_the_date_and_time_of_one_line) {
    struct Case {
        const char* line;
        std::optional<StationReading> expected;
    };
    // The clock time is copied and marked Z without any shift, which is right only because the
    // engine is run in UTC. 12:07am becomes 00:07 and 12:54PM stays 12:54. A date of another year
    // is passed over for a later one that fits, as in the fourth case. Malformed times are passed
    // over too, until 7:30pm fits. A missing time still gives a reading, but without a date of the
    // requested year there is none.
    const Case cases[] = {
        {"Mon  4/ 1/2024 10:14pm Mercury <Ari> S/R", StationReading{"2024-04-01", "2024-04-01T22:14:00Z"}},
        {"Thu 12/12/2024 12:54PM Mercury <Ari> S/D", StationReading{"2024-12-12", "2024-12-12T12:54:00Z"}},
        {"Thu 4/25/2024 12:07am Mercury S/D", StationReading{"2024-04-25", "2024-04-25T00:07:00Z"}},
        {"1/1/2023 3/+7/2024 9:5am Mercury S/R", StationReading{"2024-03-07", "2024-03-07T09:05:00Z"}},
        {"4/25/2024 Mercury S/D noon", StationReading{"2024-04-25", std::nullopt}},
        {"Mon  4/ 1/2024 10:14:29pm Mercury <Ari> S/R", StationReading{"2024-04-01", "2024-04-01T22:14:29Z"}},
        {"Thu 4/25/2024 12:07:05am Mercury S/D", StationReading{"2024-04-25", "2024-04-25T00:07:05Z"}},
        {"4/25/2024 x:10pm 1:2:x3pm 1:2:3:4pm 7:30pm", StationReading{"2024-04-25", "2024-04-25T19:30:00Z"}},
        {"Mon  4/ 1/2023 10:14pm Mercury S/R", std::nullopt},
        {"Mon 4/-1/2024 Mercury S/R", std::nullopt},
        {"Mercury S/R", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(EventCalculationService::extract_date_and_time_from_line(c.line, 2024), c.expected);
    }
}

// An engine that records its arguments and SE_EPHE_PATH beside itself and
// prints a canned listing, or fails.
std::string script(const std::string& body) {
    // Writes one argument per line, then the environment value as the last line. The first
    // redirection truncates the file, so it holds the latest run alone. The body comes last, so
    // its exit status becomes the script's.
    return "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
           "echo \"$SE_EPHE_PATH\" >> \"$d/args\"\n" +
           body;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MercuryYearRun, runs_the_engine_in_utc_and_judges_its_status) {
    FakeInstall install(FakeInstall::Layout::Development,
                        script("printf 'Mon  4/ 1/2024 10:14pm Mercury <Ari> S/R\\nThu  4/25/2024 12:54pm Mercury <Ari> S/D\\n'\n"));
    EventCalculationService service(MUST(astrolog::AstrologEngine::create_for_executable(install.executable())));
    auto periods = MUST(service.calculate_mercury_retrograde_periods(2024));
    EXPECT_EQ(periods.size(), 1u);
    // Checks the arguments in order, with the ephemeris directory from the environment at the end.
    // The pair -z 0 is what lets the parser mark listed times as UTC.
    EXPECT_EQ(slurp(install.binary().parent_path() / "args"),
              "-qy\n2024\n-dy\n-R0\n3\n-z\n0\n-b0\n" + install.resources().string() + "/ephemeris\n");

    // The script is replaced under the same service, so what follows shows that each calculation
    // starts the program anew.
    FakeInstall::write_script(install.binary(), script("echo 'bad year' >&2\nexit 1\n"));
    auto failed = service.calculate_mercury_retrograde_periods(2024);
    ASSERT_FALSE(failed);
    // The wrapped engine error may be absent, so the pointer is checked before it is used.
    ASSERT_NE(failed.error().astrolog_error(), nullptr);
    EXPECT_EQ(failed.error().astrolog_error()->kind(), AstrologError::Kind::ExecutionFailed);
    // The message carries the exit status and what the engine wrote to stderr, with its newline.
    EXPECT_EQ(failed.error().astrolog_error()->text(), "Command failed (status exit status: 1): bad year\n");

    // The engine was located when the service was created, so its absence now has to be noticed at
    // the run.
    fs::remove(install.binary());
    auto missing = service.calculate_mercury_retrograde_periods(2024);
    ASSERT_FALSE(missing);
    ASSERT_NE(missing.error().astrolog_error(), nullptr);
    EXPECT_EQ(missing.error().astrolog_error()->kind(), AstrologError::Kind::BinaryNotFound);
}

TEST(MercuryYearRun, finds_the_2024_stations_with_the_bundled_engine) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    EventCalculationService service(nimbrel_test::bundled_engine(*resources));
    auto periods = MUST(service.calculate_mercury_retrograde_periods(2024));
    // The year opens with the station direct of the period that began in
    // December 2023; it is kept whole, first.
    ASSERT_EQ(periods.size(), 4u);
    const std::pair<const char*, const char*> known[] = {
        {"2023-12-13", "2024-01-02"}, {"2024-04-01", "2024-04-25"}, {"2024-08-05", "2024-08-28"}, {"2024-11-26", "2024-12-15"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(periods[i].start_date, known[i].first);
        EXPECT_EQ(periods[i].end_date, known[i].second);
        ASSERT_TRUE(periods[i].start_datetime_utc && periods[i].end_datetime_utc);
        EXPECT_TRUE(periods[i].start_datetime_utc->starts_with(known[i].first));
    }
    // The same station reads 22:14:00 from the stored listing; here the seconds must come through
    // as well.
    EXPECT_EQ(periods[1].start_datetime_utc, "2024-04-01T22:14:29Z");
}

TEST(MercuryStations, keeps_the_halves_of_the_periods_that_cross_the_year_edges) {
    LogCapture capture(log_target);
    // The fixture opens with the station direct of 2 January.
    auto year = EventCalculationService::read_mercury_stations(fixture("listings/mercury_year_2024.txt"), 2024);
    EXPECT_EQ(year.opening_direct, (StationReading{"2024-01-02", "2024-01-02T03:08:00Z"}));
    EXPECT_EQ(year.periods.size(), 3u);
    EXPECT_EQ(year.closing_retrograde, std::nullopt);
    // The same fixture makes the plain parser log this message; here the station is kept, so
    // nothing is reported as lost.
    EXPECT_FALSE(capture.contains("Found Mercury S/D without preceding S/R"));

    struct Case {
        const char* what;
        std::string listing;
        YearStations expected;
    };
    // An edge station counts as one only if no Mercury station line, readable or not, stands
    // between it and the edge. In the second case an unreadable station retrograde comes before
    // 1/18, so the station direct is not handed on as an opening one. The third case is the mirror
    // image at the year's end. The Venus line in the first case does not count as a station line
    // and leaves 12/13 as the closing station.
    const Case cases[] = {
        {"a closing station retrograde",
         "Fri  4/21/2023  8:34am Mercury <Tau> S/R\nMon  5/15/2023  3:16am Mercury <Tau> S/D\n"
         "Wed 12/13/2023  7:09am Mercury <Cap> S/R\nSun 12/17/2023  1:00pm Venus <Sco> S/D\n",
         {std::nullopt,
          {{"2023-04-21", "2023-05-15", {}, "2023-04-21T08:34:00Z", "2023-05-15T03:16:00Z"}},
          StationReading{"2023-12-13", "2023-12-13T07:09:00Z"}}},
        {"a station direct after an unreadable station retrograde opens nothing",
         "Mon 1/8/2022 Mercury S/R\nWed  1/18/2023  1:11pm Mercury <Cap> S/D\n", {}},
        {"a station retrograde with an unreadable station line after it closes nothing",
         "Wed 12/13/2023  7:09am Mercury <Cap> S/R\nSat 12/30/2022 Mercury S/D\n", {}},
        {"a second station direct is no opening one",
         "Wed  1/18/2023  1:11pm Mercury <Cap> S/D\nThu  1/19/2023  1:11pm Mercury <Cap> S/D\n",
         {StationReading{"2023-01-18", "2023-01-18T13:11:00Z"}, {}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EventCalculationService::read_mercury_stations(c.listing, 2023), c.expected);
        // The plain parser still drops both halves.
        EXPECT_EQ(MUST(EventCalculationService::parse_mercury_stations(c.listing, 2023)), c.expected.periods);
    }
}

TEST(MercuryYearRun, pairs_a_period_that_crosses_new_year_with_the_neighbour_year) {
    // Serves a prepared listing for each added year and records which years were asked for, so the
    // test can check the number and order of engine runs.
    YearListings engine;
    engine.add(2030, "Fri  4/12/2030  1:00am Mercury <Tau> S/R\nSun  5/ 5/2030  2:00pm Mercury <Tau> S/D\n"
                     "Wed  8/14/2030  3:00am Mercury <Vir> S/R\nFri  9/ 6/2030  4:00am Mercury <Vir> S/D\n"
                     "Wed 12/11/2030  3:30am Mercury <Cap> S/R\n");
    engine.add(2031, "Thu  1/ 1/2031  4:05pm Mercury <Sag> S/D\nFri  4/11/2031  5:00am Mercury <Tau> S/R\n"
                     "Sat  5/ 3/2031  6:00pm Mercury <Tau> S/D\n");
    engine.add(2029, "Sat  7/ 7/2029  1:00am Mercury <Leo> S/R\nSun  7/29/2029  2:00am Mercury <Leo> S/D\n");
    EventCalculationService service(engine.engine());

    // Expected from both sides: asking for 2030 and asking for 2031 must give the identical
    // period, last in one year and first in the other.
    const EventPeriod crossing{"2030-12-11", "2031-01-01", {}, "2030-12-11T03:30:00Z", "2031-01-01T16:05:00Z"};
    struct Case {
        std::uint32_t year;
        std::vector<EventPeriod> periods;
        const char* runs;
    };
    // The requested year is run first, and a neighbour only when an edge station needs its
    // partner. 2029 is complete in itself and takes one run. 2030 ends with an open station
    // retrograde and needs 2031. 2031 opens with a station direct and needs 2030.
    const Case cases[] = {
        {2029, {{"2029-07-07", "2029-07-29", {}, "2029-07-07T01:00:00Z", "2029-07-29T02:00:00Z"}}, "2029\n"},
        {2030,
         {{"2030-04-12", "2030-05-05", {}, "2030-04-12T01:00:00Z", "2030-05-05T14:00:00Z"},
          {"2030-08-14", "2030-09-06", {}, "2030-08-14T03:00:00Z", "2030-09-06T04:00:00Z"},
          crossing},
         "2030\n2031\n"},
        {2031, {crossing, {"2031-04-11", "2031-05-03", {}, "2031-04-11T05:00:00Z", "2031-05-03T18:00:00Z"}}, "2031\n2030\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        // Clears the record, so that the runs compared below belong to this case alone.
        engine.forget_runs();
        EXPECT_EQ(MUST(service.calculate_mercury_retrograde_periods(c.year)), c.periods);
        EXPECT_EQ(engine.runs(), c.runs);
    }
}

// A listing that lost a station would read as a shorter year: the gap it
// leaves is refused with what it shows.
TEST(MercuryYearRun, a_listing_that_lost_a_station_is_refused) {
    // Even indices are stations retrograde, odd ones stations direct. The complete list has 101
    // and 91 days of direct motion between its periods, which must be accepted.
    const std::vector<std::string> lines = {
        "Thu  3/ 4/2032  1:00am Mercury <Pis> S/R", "Fri  3/26/2032  2:00pm Mercury <Pis> S/D",
        "Mon  7/ 5/2032  3:00am Mercury <Leo> S/R", "Thu  7/29/2032  4:00am Mercury <Leo> S/D",
        "Thu 10/28/2032  5:00am Mercury <Sco> S/R", "Thu 11/18/2032  6:00am Mercury <Sco> S/D",
    };
    struct Case {
        const char* what;
        std::vector<std::size_t> lost; // indices into `lines`
        std::string refusal;
    };
    // Both single losses give this same text, because the gap is counted from the end of the last
    // whole period, 26 March, to 28 October: 216 days. If 7/5 is lost, 7/29 has no partner and
    // does not count as an end; if 7/29 is lost, 10/28 takes the place of 7/5.
    const std::string gap = "The Mercury listing of 2032 lost a station: 216 days of direct motion before the "
                            "station retrograde of 2032-10-28";
    const Case cases[] = {
        {"complete", {}, ""},
        {"a station retrograde lost", {2}, gap},
        {"a station direct lost", {3}, gap},
        {"a station direct and the station retrograde after it lost, joining two periods", {1, 2},
         "The Mercury listing of 2032 lost a station: 147 days from the station retrograde of 2032-03-04 to its "
         "station direct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string listing;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (std::ranges::find(c.lost, i) == c.lost.end())
                listing += lines[i] + "\n";
        YearListings engine;
        engine.add(2032, listing);
        auto periods = EventCalculationService(engine.engine()).calculate_mercury_retrograde_periods(2032);
        if (c.refusal.empty()) {
            ASSERT_TRUE(periods) << periods.error().to_string();
            EXPECT_EQ(periods->size(), 3u);
            // The complete listing ends here; the checks after this are for refusals.
            continue;
        }
        ASSERT_FALSE(periods);
        ASSERT_NE(periods.error().astrolog_error(), nullptr);
        // The engine exited normally, so the fault is reported as invalid output and not as a
        // failed run.
        EXPECT_EQ(periods.error().astrolog_error()->kind(), AstrologError::Kind::InvalidOutput);
        EXPECT_EQ(periods.error().astrolog_error()->text(), c.refusal);
    }
}

TEST(MercuryYearRun, a_crossing_period_whose_other_station_is_missing_fails_the_year) {
    YearListings engine;
    // 2041 opens with a station direct, but 2040 ends with a complete period;
    // 2042 ends with a station retrograde and 2043 cannot be listed.
    engine.add(2040, "Mon  3/ 4/2040  1:00am Mercury <Pis> S/R\nTue  3/26/2040  2:00pm Mercury <Pis> S/D\n");
    // A half period is not returned and not silently dropped: the year fails as a whole, and the
    // message names the station and the year where its partner was expected.
    engine.add(2041, "Thu  1/ 3/2041  4:05pm Mercury <Sag> S/D\n");
    engine.add(2042, "Wed 12/11/2042  3:30am Mercury <Cap> S/R\n");
    EventCalculationService service(engine.engine());

    auto missing = service.calculate_mercury_retrograde_periods(2041);
    ASSERT_FALSE(missing);
    ASSERT_NE(missing.error().astrolog_error(), nullptr);
    EXPECT_EQ(missing.error().astrolog_error()->kind(), AstrologError::Kind::InvalidOutput);
    EXPECT_EQ(missing.error().astrolog_error()->text(),
              "The station direct of 2041-01-03 has no station retrograde at the end of 2040");

    auto failed = service.calculate_mercury_retrograde_periods(2042);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().astrolog_error(), nullptr);
    // The error of the neighbour's run is passed on as it is, so the text names 2043 although 2042
    // was asked for.
    EXPECT_EQ(failed.error().astrolog_error()->text(), "Command failed (status exit status: 1): no listing for 2043\n");
}

TEST(MercuryYearRun, a_hanging_engine_is_stopped_at_the_time_limit) {
    // The sleep runs as a child of the shell. Ending the shell alone and then waiting for the
    // output to close could still take the full 30 seconds, which the bound further down would
    // catch.
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\nsleep 30\necho late\n");
    // A limit of one second is passed with the engine, since the default checked at the end equals
    // the script's 30 seconds and could not be told apart from simply waiting.
    EventCalculationService service({engine_for(install), std::chrono::seconds{1}});
    LogCapture capture(log_target);
    // A steady clock, so a change of the system time cannot distort the measured wait.
    const auto started = std::chrono::steady_clock::now();
    auto periods = service.calculate_mercury_retrograde_periods(2024);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(periods);
    ASSERT_NE(periods.error().astrolog_error(), nullptr);
    EXPECT_EQ(periods.error().astrolog_error()->kind(), AstrologError::Kind::Timeout);
    EXPECT_TRUE(capture.contains("Mercury retrograde calculation timed out"));
    // Generous: the point is that it does not wait for the sleeper's 30 seconds.
    EXPECT_LT(waited, std::chrono::seconds{15});
    EXPECT_EQ(astrolog::RunContext(engine_for(install)).run_limit, std::chrono::seconds{30});
}

// Mercury's stations between `from` and `to` (Julian days, UT) found with
// the Swiss Ephemeris directly: the roots of its speed in longitude,
// bracketed on half-day steps and bisected to well under a second.
struct ReferenceStation {
    // True where direct motion turns retrograde, false where it turns direct again.
    bool retrograde;
    double jd;
};
std::vector<ReferenceStation> reference_stations(double from, double to) {
    // The fourth value is the speed in longitude, and it is filled in because SEFLG_SPEED is
    // requested. A positive speed means direct motion, so a station is where the sign changes.
    auto speed = [](double jd) {
        double xx[6];
        char serr[AS_MAXCH];
        swe_calc_ut(jd, SE_MERCURY, SEFLG_SWIEPH | SEFLG_SPEED, xx, serr);
        return xx[3];
    };
    std::vector<ReferenceStation> out;
    // Comparing signs at the two ends finds a station only if a step holds no more than one.
    // Mercury's stations lie weeks apart, so half a day is ample.
    for (double t = from; t < to; t += 0.5) {
        const bool direct_before = speed(t) > 0;
        if ((speed(t + 0.5) > 0) == direct_before)
            continue;
        double lo = t, hi = t + 0.5;
        // Forty halvings shrink half a day far below the spacing of doubles at this size, so the
        // precision of the Julian day itself, some hundred-thousandths of a second, becomes the
        // limit. `lo` stays on the side with the earlier sign and `hi` on the other, which keeps
        // the root between them.
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            ((speed(mid) > 0) == direct_before ? lo : hi) = mid;
        }
        // If the motion was direct before the root, the planet turns retrograde there, so the
        // earlier sign serves directly as the flag.
        out.push_back({direct_before, lo});
    }
    return out;
}

// The Julian day (UT) of an instant "YYYY-MM-DDTHH:MM:SSZ".
double julian_day(const std::string& instant) {
    int y = 0, m = 0, d = 0, hour = 0, minute = 0, second = 0;
    // All six fields have to be read; a text of another form is reported with its content and
    // would otherwise give a misleading day.
    EXPECT_EQ(std::sscanf(instant.c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &m, &d, &hour, &minute, &second), 6) << instant;
    // The time goes in as a decimal hour: 22:14:29 is 22 + 14/60 + 29/3600, about 22.2414.
    return swe_julday(y, m, d, hour + minute / 60.0 + second / 3600.0, SE_GREG_CAL);
}

TEST(MercuryYearRun, the_bundled_engine_finds_the_stations_the_swiss_ephemeris_finds) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    // A named, modifiable string, because the C function takes a non-const pointer. The path is
    // set before the first reference calculation, so both sides read the bundled ephemeris files.
    std::string ephemeris = (*resources / "ephemeris").string();
    swe_set_ephe_path(ephemeris.data());
    EventCalculationService service(nimbrel_test::bundled_engine(*resources));

    // The dates are the reference's own, checked here against the roots
    // below: 2023 has two periods that cross New Year, 2024 opens inside one.
    const std::map<std::uint32_t, std::vector<std::pair<std::string, std::string>>> known = {
        {2023, {{"2022-12-29", "2023-01-18"}, {"2023-04-21", "2023-05-15"}, {"2023-08-23", "2023-09-15"},
                {"2023-12-13", "2024-01-02"}}},
        {2024, {{"2023-12-13", "2024-01-02"}, {"2024-04-01", "2024-04-25"}, {"2024-08-05", "2024-08-28"},
                {"2024-11-26", "2024-12-15"}}},
        {2025, {{"2025-03-15", "2025-04-07"}, {"2025-07-18", "2025-08-11"}, {"2025-11-09", "2025-11-29"}}},
    };
    for (const auto& [year, dates] : known) {
        SCOPED_TRACE(year);
        auto periods = MUST(service.calculate_mercury_retrograde_periods(year));

        // Reference periods: every pair of stations that overlaps the year.
        const double year_start = swe_julday(int(year), 1, 1, 0, SE_GREG_CAL);
        // The year is taken as half open: from 1 January 00:00 UT up to, but not including, the
        // same moment a year later.
        const double year_end = swe_julday(int(year) + 1, 1, 1, 0, SE_GREG_CAL);
        // Sixty days on either side, because a crossing period has one station outside the year. A
        // retrograde period lasts about three weeks, so its partner lies well within that margin.
        auto stations = reference_stations(year_start - 60, year_end + 60);
        std::vector<std::pair<double, double>> reference;
        // Neighbouring stations form a period when the first is retrograde and the second direct,
        // and it counts if it ends after the year begins and starts before the year ends. The
        // period from 2023-12-13 to 2024-01-02 therefore belongs to both 2023 and 2024.
        for (std::size_t i = 0; i + 1 < stations.size(); ++i)
            if (stations[i].retrograde && !stations[i + 1].retrograde && stations[i + 1].jd >= year_start &&
                stations[i].jd < year_end)
                reference.emplace_back(stations[i].jd, stations[i + 1].jd);

        // Both counts must agree before the loop, which uses one index for all three lists.
        ASSERT_EQ(periods.size(), reference.size());
        ASSERT_EQ(periods.size(), dates.size());
        for (std::size_t i = 0; i < periods.size(); ++i) {
            SCOPED_TRACE(periods[i].start_date);
            EXPECT_EQ(periods[i].start_date, dates[i].first);
            EXPECT_EQ(periods[i].end_date, dates[i].second);
            ASSERT_TRUE(periods[i].start_datetime_utc && periods[i].end_datetime_utc);
            // The first ten characters of the moment are its date, so the separately stored date
            // has to match them.
            EXPECT_EQ(periods[i].start_datetime_utc->substr(0, 10), periods[i].start_date);
            EXPECT_EQ(periods[i].end_datetime_utc->substr(0, 10), periods[i].end_date);
            // The listing truncates to the second: the true instant lies in
            // the listed second, give or take the ephemeris's own rounding.
            for (auto [listed, truth] : {std::pair{julian_day(*periods[i].start_datetime_utc), reference[i].first},
                                         std::pair{julian_day(*periods[i].end_datetime_utc), reference[i].second}}) {
                // Julian days count in days, so the difference is multiplied by 86400 to get
                // seconds. Truncation makes the true moment lie 0 to 1 second after the listed
                // one; the bounds add a tenth on either side.
                const double seconds = (truth - listed) * 86400.0;
                EXPECT_GE(seconds, -0.1);
                EXPECT_LT(seconds, 1.1);
            }
        }
    }
}

} // namespace
