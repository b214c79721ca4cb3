/*
 * Checks a cache of yearly Mercury retrograde periods kept as one JSON file per year. A request
 * reads the year's file and judges whether it is current; if it is missing, outdated or
 * unreadable, the engine runs, its listing becomes periods, and a whole year is written back. The
 * tests drive this with a prepared listing that records each run, with small shell scripts that
 * fail in chosen ways, and with the bundled engine for real years. Which path was taken shows in
 * three places: the engine's run record, the captured log lines and the files left in a temporary
 * folder.
 */
#include "nimbrel_core/services/mercury_retrograde_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include "bundled_engine.hpp"
#include "log_capture.hpp"
#include "services/year_listings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using models::EventPeriod;
using models::MundaneEvent;
using models::RetrogradeStatus;
using services::MercuryRetrogradeService;

// Lets the service's messages through from debug level up. The tests tell a cache hit, a miss and
// each kind of recalculation apart by the text of these lines.
constexpr const char* log_target = "nimbrel_core::services::mercury_retrograde_service=debug";

// The process id separates test processes and the counter separates folders within one, so a loop
// can make a fresh one on each pass. The counter is a plain int: create these on one thread. Only
// the path is set up, and a test that places files there first must create the folder itself.
struct TempDir {
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() / ("nimbrel-mercury-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error, so a missing file shows up as a failed comparison.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; without the sort, comparing whole lists or picking a
    // name by index would depend on the file system.
    std::ranges::sort(names);
    return names;
}

// 2030 has three periods inside the year.
const EventPeriod period_2030{"2030-03-04", "2030-03-26", {}, "2030-03-04T01:00:00Z", "2030-03-26T14:00:00Z"};
const std::vector<EventPeriod> periods_2030{
    period_2030,
    {"2030-07-05", "2030-07-29", {}, "2030-07-05T03:00:00Z", "2030-07-29T04:00:00Z"},
    {"2030-10-28", "2030-11-18", {}, "2030-10-28T05:00:17Z", "2030-11-18T06:00:59Z"},
};
// The engine's text for periods_2030. An S/R line opens a period and the next S/D line closes it.
// Times are on a 12-hour clock and read as UTC: 2:00pm becomes 14:00:00Z. A time without seconds
// gets :00, while 5:00:17am keeps its 17 seconds.
constexpr const char* listing_2030 =
    "Mon  3/ 4/2030  1:00am Mercury <Pis> S/R\nTue  3/26/2030  2:00pm Mercury <Pis> S/D\n"
    "Fri  7/ 5/2030  3:00am Mercury <Leo> S/R\nMon  7/29/2030  4:00am Mercury <Can> S/D\n"
    "Mon 10/28/2030  5:00:17am Mercury <Sco> S/R\nMon 11/18/2030  6:00:59am Mercury <Sco> S/D\n";

// Nothing after the first dash is looked at, so month 13 and day 45 pass, and a text with no dash
// is read whole. The year must fit 32 unsigned bits: 4294967295 is the last accepted value and
// 4294967296 fails. A leading dash leaves no text before it, and a leading space is not skipped.
TEST(MercuryRetrogradeService, extract_year_from_date_reads_the_text_before_the_first_dash) {
    const std::pair<const char*, std::uint32_t> years[] = {
        {"2025-03-14", 2025}, {"1999-12-31", 1999}, {"2025", 2025}, {"+2024-13-45", 2024}, {"4294967295-01-01", 4294967295u}};
    for (auto [date, year] : years)
        EXPECT_EQ(MUST(services::extract_year_from_date(date)), year) << date;
    for (const char* date : {"abcd-01-01", "", "-2024-01-01", "4294967296-01-01", " 2024-01-01"}) {
        auto r = services::extract_year_from_date(date);
        ASSERT_FALSE(r) << date;
        EXPECT_EQ(r.error(), NimbrelError::validation(std::string("Invalid year in date: ") + date));
    }
}

TEST(MercuryRetrogradeService, computes_a_year_once_and_serves_it_from_its_file) {
    TempDir tmp;
    YearListings engine;
    engine.add(2030, listing_2030);
    // Neither this folder nor its parent exists yet, so the first save has to create both.
    MercuryRetrogradeService service(tmp.path / "mundane_events", engine.engine());

    LogCapture capture(log_target);
    auto first = MUST(service.get_retrograde_periods_for_year(2030));
    EXPECT_EQ(first.year, 2030u);
    EXPECT_EQ(first.periods, periods_2030);
    EXPECT_EQ(first.metadata,
              (std::map<std::string, std::string>{{"station_instants", "seconds"}, {"year_edge_periods", "included"}}));
    // runs() gains one line with the year for each engine run, so the text serves as a count as
    // well.
    EXPECT_EQ(engine.runs(), "2030\n");
    EXPECT_TRUE(capture.contains("Cache miss for Mercury retrograde year 2030"));
    const auto path = tmp.path / "mundane_events" / "mercury_retrograde_2030.json";
    // Only the file's tail is compared. It fixes the two-space indent, the order of the metadata
    // keys and the absence of a final newline.
    EXPECT_TRUE(slurp(path).ends_with(
        "\"metadata\": {\n    \"station_instants\": \"seconds\",\n    \"year_edge_periods\": \"included\"\n  }\n}"))
        << slurp(path);

    auto second = MUST(service.get_retrograde_periods_for_year(2030));
    EXPECT_EQ(second, first);
    // The record still holds one line, so the second answer came from the file and matched the
    // computed one in full.
    EXPECT_EQ(engine.runs(), "2030\n");
    EXPECT_TRUE(capture.contains("Cache hit for Mercury retrograde year 2030"));
}

// Each row writes a stored 2030 by hand and states whether it must be replaced. A current year
// needs UTC instants in its periods, both metadata marks, and three or four periods.
TEST(MercuryRetrogradeService, an_outdated_file_is_computed_again_once) {
    const std::string marked = R"("metadata":{"station_instants":"seconds","year_edge_periods":"included"})";
    const std::string unmarked = R"("metadata":{"station_instants":"seconds"})";
    const std::string to_the_minute = R"("metadata":{"year_edge_periods":"included"})";
    auto file = [](const std::string& periods, const std::string& metadata) {
        return R"({"event_type":"MercuryRetrograde","year":2030,"periods":[)" + periods +
               R"(],"calculated_at":"2025-01-01T00:00:00Z",)" + metadata + "}";
    };
    const std::string without_instants = R"({"start_date":"2030-03-04","end_date":"2030-03-26","additional_data":{}})";
    const std::string with_instants =
        R"({"start_date":"2030-03-04","end_date":"2030-03-26","additional_data":{},)"
        R"("start_datetime_utc":"2030-03-04T01:00:00Z","end_datetime_utc":"2030-03-26T14:00:00Z"})";
    struct Case {
        const char* what;
        std::string content;
        // The expected run record; an empty text means the file is served without running the
        // engine.
        const char* runs;
        const char* log_line;
    };
    // Some rows break two rules at once and show which reason is logged. The first has a single
    // period but is reported for its missing instants, and the empty file without the edge mark is
    // reported for the mark, not for its count. The last row repeats one period three times and is
    // still accepted: the periods are counted, not compared with each other.
    const Case cases[] = {
        {"without the instants", file(without_instants, marked), "2030\n",
         "Cache migration: old format detected for year 2030 (missing UTC datetimes), recalculating"},
        {"without the edge mark", file(with_instants, unmarked), "2030\n",
         "Cache migration: year 2030 was stored without the periods that cross its edges, recalculating"},
        {"empty and without the edge mark", file("", unmarked), "2030\n",
         "Cache migration: year 2030 was stored without the periods that cross its edges, recalculating"},
        // What a failed or cut-off run once left behind is no year.
        {"empty with the edge mark", file("", marked), "2030\n",
         "The cached year 2030 holds 0 retrograde periods, not three or four; recalculating"},
        {"one period with the edge mark", file(with_instants, marked), "2030\n",
         "The cached year 2030 holds 1 retrograde periods, not three or four; recalculating"},
        // The stations of the files before the seconds were kept.
        {"three periods to the minute", file(with_instants + "," + with_instants + "," + with_instants, to_the_minute),
         "2030\n", "Cache migration: year 2030 was stored with its stations to the minute only, recalculating"},
        {"three periods with both marks", file(with_instants + "," + with_instants + "," + with_instants, marked), "",
         "Cache hit for Mercury retrograde year 2030"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        fs::create_directories(tmp.path);
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before the service reads it.
        std::ofstream(tmp.path / "mercury_retrograde_2030.json") << c.content;
        YearListings engine;
        engine.add(2030, listing_2030);
        MercuryRetrogradeService service(tmp.path, engine.engine());

        LogCapture capture(log_target);
        auto event = MUST(service.get_or_calculate_year(2030));
        EXPECT_EQ(engine.runs(), c.runs);
        EXPECT_TRUE(capture.contains(c.log_line)) << capture.text();
        EXPECT_EQ(event.periods.size(), 3u);
        // A file that was kept holds three copies of one period, not the engine's three, so only a
        // recalculated year can equal periods_2030.
        if (!std::string(c.runs).empty()) {
            EXPECT_EQ(event.periods, periods_2030);
        }
        // Computed again once: from now on the file is served as it is.
        EXPECT_EQ(MUST(service.get_or_calculate_year(2030)), event);
        EXPECT_EQ(engine.runs(), c.runs);
        // An outdated file is replaced under its own name, with no copy set aside, unlike the
        // files that cannot be read in the next test.
        EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"mercury_retrograde_2030.json"});
    }
}

// A file that cannot be used as the year is renamed, not overwritten, so its content survives
// while the request still gets an answer.
TEST(MercuryRetrogradeService, a_bad_cache_file_is_kept_aside_and_the_year_computed_again) {
    // Valid JSON whose year does not match the file's name. It must be refused, or a request for
    // 2030 would be answered with 2029.
    const std::string wrong_year = R"({"event_type":"MercuryRetrograde","year":2029,"periods":[],)"
                                   R"("calculated_at":"2025-01-01T00:00:00Z","metadata":{"year_edge_periods":"included"}})";
    struct Case {
        const char* what;
        std::optional<std::string> content; // none: a folder in the file's place
        const char* error;
    };
    // The first and third texts are only the start of the message, which goes on with details such
    // as the path.
    const Case cases[] = {
        {"not JSON", "{ half a file", "Event parsing error: Failed to parse event data from "},
        {"another year", wrong_year, "Event parsing error: Year mismatch: expected 2030, found 2029"},
        {"unreadable as a file", std::nullopt, "Event storage error: Failed to read event file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        fs::create_directories(tmp.path);
        const auto path = tmp.path / "mercury_retrograde_2030.json";
        if (c.content)
            std::ofstream(path) << *c.content;
        else
            fs::create_directory(path);
        YearListings engine;
        engine.add(2030, listing_2030);
        MercuryRetrogradeService service(tmp.path, engine.engine());

        LogCapture capture(log_target);
        auto event = MUST(service.get_retrograde_periods_for_year(2030));
        EXPECT_EQ(event.periods, periods_2030);
        EXPECT_TRUE(capture.contains("Failed to retrieve cached event for year 2030: " + std::string(c.error)))
            << capture.text();

        auto names = names_in(tmp.path);
        // The fresh file and the one set aside. The plain name sorts first because it is a prefix
        // of the other.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "mercury_retrograde_2030.json");
        ASSERT_TRUE(names[1].starts_with("mercury_retrograde_2030.json.corrupt-")) << names[1];
        const auto aside = tmp.path / names[1];
        // Whatever stood in the file's place is kept unchanged: the same bytes for a file, and
        // still a folder for a folder.
        if (c.content)
            EXPECT_EQ(slurp(aside), *c.content);
        else
            EXPECT_TRUE(fs::is_directory(aside));
        EXPECT_TRUE(capture.contains("Kept the cached event file " + path.string() + " aside as " + aside.string()));
        EXPECT_EQ(MUST(service.get_retrograde_periods_for_year(2030)), event);
        // One run covers both requests, so the file written after the rename was good enough to
        // serve the second.
        EXPECT_EQ(engine.runs(), "2030\n");
    }
}

TEST(MercuryRetrogradeService, a_folder_that_cannot_be_written_still_answers_and_a_failed_run_stores_nothing) {
    TempDir tmp;
    fs::create_directories(tmp.path);
    // A regular file where a parent folder is needed makes folder creation fail whatever rights
    // the user has; removing write permission would not stop a test run as root.
    std::ofstream(tmp.path / "blocker") << "a file, not a folder";
    YearListings engine;
    engine.add(2030, listing_2030);

    // A storage folder that cannot be made costs only the cache: the year
    // computed is the answer, the failure is logged, and the next request
    // computes it again.
    {
        MercuryRetrogradeService blocked(tmp.path / "blocker" / "mundane_events", engine.engine());
        LogCapture capture(log_target);
        for (int request = 0; request < 2; ++request) {
            auto stored = blocked.get_retrograde_periods_for_year(2030);
            ASSERT_TRUE(stored) << stored.error().to_string();
            EXPECT_EQ(stored->periods, periods_2030);
        }
        EXPECT_TRUE(capture.contains("Failed to save Mercury retrograde for year 2030: Event storage error: Failed to "
                                     "create storage directory "))
            << capture.text();
        // Two requests give two runs, because nothing could be stored in between.
        EXPECT_EQ(engine.runs(), "2030\n2030\n");
        EXPECT_EQ(slurp(tmp.path / "blocker"), "a file, not a folder");
    }

    struct Case {
        const char* what;
        std::string script;
        std::string cause;
    };
    // The cause is compared in full. The failing script's error output is carried into it, final
    // newline included. The junk script exits with 0 but prints the bytes 377 and 376 (octal),
    // which never occur in UTF-8. The third script prints one valid pair of stations, so it parses
    // to one period and is refused by the count.
    const Case cases[] = {
        {"a failing engine", "#!/bin/sh\necho 'no such year' >&2\nexit 2\n",
         "Astrolog calculation failed: Command execution failed: Command failed (status exit status: 2): no such year\n"},
        // Engines that exit well but print no whole year.
        {"an engine printing junk", "#!/bin/sh\nprintf 'Mon \\001\\377\\376junk\\n'\n",
         "Astrolog calculation failed: Invalid output format: the listing holds bytes that are not text"},
        {"an engine printing a third of the year",
         "#!/bin/sh\nprintf 'Mon  3/ 4/2030  1:00am Mercury <Pis> S/R\\nTue  3/26/2030  2:00pm Mercury <Pis> S/D\\n'\n",
         "1 retrograde periods found, where every year has three or four"},
        {"an engine printing nothing", "#!/bin/sh\nexit 0\n",
         "Astrolog calculation failed: Invalid output format: the search printed nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInstall install(FakeInstall::Layout::Development, c.script);
        // One second is the engine's time limit, ample for scripts that only print and exit.
        MercuryRetrogradeService service(repositories::EventRepository(tmp.path / "events"),
                                         services::EventCalculationService({engine_for(install), std::chrono::seconds{1}}));
        auto failed = service.get_retrograde_periods_for_year(2030);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), NimbrelError::event_calculation("Failed to calculate Mercury retrograde for year 2030: " +
                                                                  c.cause));
        // The folder itself must be absent: a failed calculation ends before the save, so no empty
        // or partial year can be served later.
        EXPECT_FALSE(fs::exists(tmp.path / "events"));
    }

    // A run stopped at its time limit keeps the engine's time-out, which a
    // page names as such.
    FakeInstall hanging(FakeInstall::Layout::Development, "#!/bin/sh\nsleep 30\n");
    MercuryRetrogradeService service(repositories::EventRepository(tmp.path / "events"),
                                     services::EventCalculationService({engine_for(hanging), std::chrono::seconds{1}}));
    auto failed = service.get_retrograde_periods_for_year(2030);
    ASSERT_FALSE(failed);
    // The error must still carry the engine's own error, not just a text about the year, since the
    // kind is read from it on the next line.
    ASSERT_TRUE(failed.error().astrolog_error());
    EXPECT_EQ(failed.error().astrolog_error()->kind(), AstrologError::Kind::Timeout);
    EXPECT_FALSE(fs::exists(tmp.path / "events"));
}

// Four threads ask for the same year with no file present. Each may compute and save it, but all
// must get the same periods and leave one complete file. Three rounds give an unlucky interleaving
// more chances to appear.
TEST(MercuryRetrogradeService, first_requests_for_a_year_at_once_leave_one_good_file) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    constexpr int requests = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir tmp;
        std::latch start(requests);
        // Every slot starts as a failure, so a thread that never stored its answer is caught
        // below. The vector keeps its size and each thread writes only its own slot, so no lock is
        // needed.
        std::vector<Result<MundaneEvent>> results(requests, fail(NimbrelError::internal("not run")));
        std::vector<std::thread> threads;
        for (int i = 0; i < requests; ++i)
            threads.emplace_back([&, i] {
                // Each thread builds its own service, so nothing held inside one service object
                // can keep the requests apart.
                MercuryRetrogradeService service(tmp.path, nimbrel_test::bundled_engine(*resources));
                // Holds each thread until all four have arrived, so the requests start together
                // and not one after another.
                start.arrive_and_wait();
                results[i] = service.get_retrograde_periods_for_year(2024);
            });
        // Joining comes before any result is read, and before the latch and the folder that the
        // threads use by reference go out of scope.
        for (auto& t : threads)
            t.join();
        for (const auto& r : results) {
            ASSERT_TRUE(r) << r.error().to_string();
            EXPECT_EQ(r->periods, results[0]->periods);
        }
        // 2024 has four because the period from 13 December 2023 to 2 January 2024 is counted in
        // it as well.
        EXPECT_EQ(results[0]->periods.size(), 4u);
        // An exact list: a leftover temporary file or a copy set aside by a racing request would
        // fail here.
        EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"mercury_retrograde_2024.json"});
        // Reads the file through a separate repository, so the check covers what is on disk and
        // not just what the threads returned.
        auto stored = MUST(repositories::EventRepository(tmp.path).get_event(models::EventType::MercuryRetrograde, 2024));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->periods, results[0]->periods);
        EXPECT_EQ(services::check_stored_year(*stored), services::StoredYear::Current);
    }
}

// Both end dates count as retrograde: 13 December and 2 January match, while 12 December and 3
// January do not. The crossing period gives the same full dates from either side of New Year, so
// neither year's answer is cut at its edge.
TEST(MercuryRetrogradeService, tells_whether_mercury_is_retrograde_on_a_date_across_new_year) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    TempDir tmp;
    MercuryRetrogradeService service(tmp.path, nimbrel_test::bundled_engine(*resources));
    const RetrogradeStatus crossing{true, "2023-12-13", "2024-01-02"};
    const std::pair<const char*, RetrogradeStatus> cases[] = {
        {"2023-12-12", {}},
        {"2023-12-13", crossing},
        {"2023-12-20", crossing},
        {"2023-12-31", crossing},
        {"2024-01-01", crossing},
        {"2024-01-02", crossing},
        {"2024-01-03", {}},
        {"2023-01-10", {true, "2022-12-29", "2023-01-18"}},
        {"2025-04-07", {true, "2025-03-15", "2025-04-07"}},
        {"2025-06-01", {}},
    };
    for (const auto& [date, status] : cases)
        EXPECT_EQ(MUST(service.get_retrograde_status(date)), status) << date;
    // The text before the dash is "twenty", so the request fails while reading the year, with that
    // step's own message.
    auto invalid = service.get_retrograde_status("twenty-24");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), NimbrelError::validation("Invalid year in date: twenty-24"));
}

} // namespace
