// Mercury's retrograde days judged in the reader's zone: the periods' two
// instants decide which local days are retrograde and which dates are shown.

#include "nimbrel_core/services/mercury_retrograde_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "bundled_engine.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using models::EventPeriod;
using models::RetrogradeStatus;
using services::MercuryRetrogradeService;

// The parts are joined without a check: the date library lets a year_month_day hold a day that
// does not exist, so pass real dates only.
date::year_month_day day(int y, unsigned m, unsigned d) { return date::year{y} / m / d; }

// The lookup's result is dereferenced at once, so pass only names that find_zone resolves.
const utils::Zone* zone(const char* name) { return *utils::find_zone(name); }

// Stations at 17:35 UT on 29 June (30 June, 3:35am in Brisbane) and 22:57 UT
// on 23 July (24 July, 8:57am in Brisbane).
const EventPeriod summer{"2026-06-29", "2026-07-23", {}, "2026-06-29T17:35:00Z", "2026-07-23T22:57:00Z"};
// Stations exactly on Brisbane's midnights (UTC+10): 30 June 00:00 and 24 July 00:00.
const EventPeriod midnights{"2026-06-29", "2026-07-23", {}, "2026-06-29T14:00:00Z", "2026-07-23T14:00:00Z"};
// The older record: dates only.
const EventPeriod dates_only{"2026-06-29", "2026-07-23", {}, std::nullopt, std::nullopt};

// Each row asks about one day in one zone, with a single period to look in. Where the period has
// instants, the day is retrograde if some part of it in that zone overlaps them, and the dates in
// the answer are the stations' dates in the same zone.
TEST(MercuryLocalDays, RetrogradeDaysAndShownDatesFollowTheDisplayZone) {
    const RetrogradeStatus utc_dates{true, "2026-06-29", "2026-07-23"};
    const RetrogradeStatus brisbane_dates{true, "2026-06-30", "2026-07-24"};
    const RetrogradeStatus direct{};
    struct Case {
        const char* name;
        const EventPeriod& period;
        const char* zone;
        date::year_month_day day;
        RetrogradeStatus expected;
    };
    // New York is four hours behind UTC in summer: 17:35 UT is 1:35pm on 29 June and 22:57 UT is
    // 6:57pm on 23 July, so both stations keep their UTC dates. The midnight rows fix the bounds.
    // A day owns its first instant but not the midnight that ends it, so a station at 30 June
    // 00:00 leaves 29 June direct, while a direct station at 24 July 00:00 still touches 24 July.
    // Without instants the record's dates are used unshifted, even in Brisbane.
    const Case cases[] = {
        {"station day is the next day in Brisbane", summer, "Australia/Brisbane", day(2026, 6, 29), direct},
        {"Brisbane station day", summer, "Australia/Brisbane", day(2026, 6, 30), brisbane_dates},
        {"Brisbane morning before the direct station", summer, "Australia/Brisbane", day(2026, 7, 24), brisbane_dates},
        {"Brisbane after the direct station", summer, "Australia/Brisbane", day(2026, 7, 25), direct},
        {"New York station day", summer, "America/New_York", day(2026, 6, 29), utc_dates},
        {"New York day before", summer, "America/New_York", day(2026, 6, 28), direct},
        {"New York direct station day", summer, "America/New_York", day(2026, 7, 23), utc_dates},
        {"New York day after", summer, "America/New_York", day(2026, 7, 24), direct},
        {"UTC", summer, "Etc/UTC", day(2026, 6, 29), utc_dates},
        {"station at local midnight starts that day", midnights, "Australia/Brisbane", day(2026, 6, 30),
         brisbane_dates},
        {"the day ending at the station's midnight", midnights, "Australia/Brisbane", day(2026, 6, 29), direct},
        {"direct station at local midnight still counts", midnights, "Australia/Brisbane", day(2026, 7, 24),
         brisbane_dates},
        {"dates-only record keeps its first day", dates_only, "Australia/Brisbane", day(2026, 6, 29), utc_dates},
        {"dates-only record keeps its last day", dates_only, "Australia/Brisbane", day(2026, 7, 23), utc_dates},
        {"dates-only record, day after", dates_only, "Australia/Brisbane", day(2026, 7, 24), direct},
    };
    for (const auto& c : cases)
        EXPECT_EQ(services::retrograde_status_on({c.period}, c.day, zone(c.zone)), c.expected) << c.name;
}

TEST(MercuryLocalDays, ShownDatesFallBackPerSideAndUnreadableRecordsTouchNothing) {
    const EventPeriod half{"2026-06-29", "2026-07-23", {}, "2026-06-29T17:35:00Z", std::nullopt};
    const EventPeriod bad_instant{"2026-06-29", "2026-07-23", {}, "soon", "2026-07-23T22:57:00Z"};
    const EventPeriod bad_date{"2026-06-29", "2026-07-32", {}, std::nullopt, std::nullopt};
    const auto* brisbane = zone("Australia/Brisbane");
    using Days = services::LocalPeriodDays;
    // The start has an instant and moves to 30 June in Brisbane; the end has none and keeps its
    // recorded 23 July.
    EXPECT_EQ(services::local_period_days(half, brisbane), (Days{day(2026, 6, 30), day(2026, 7, 23)}));
    // "soon" cannot be read as an instant, so the start falls back to the recorded 29 June. The
    // end is still converted: 22:57 UT plus ten hours is 24 July.
    EXPECT_EQ(services::local_period_days(bad_instant, brisbane), (Days{day(2026, 6, 29), day(2026, 7, 24)}));
    EXPECT_EQ(services::local_period_days(bad_date, brisbane), std::nullopt);
    // 1 July lies well after the readable start, yet the record does not match: one side without a
    // usable date rules out the whole period.
    EXPECT_FALSE(services::period_touches_local_days(bad_date, brisbane, day(2026, 7, 1), day(2026, 7, 1)));
}

// Clears the path on entry, in case an earlier process with the same id left files there, and
// again on exit. It does not create the folder. The name depends on the process id alone, so two
// of these alive at once in one process would share and delete the same folder.
struct TempDir {
    TempDir() : path(fs::temp_directory_path() / ("nimbrel-mercury-local-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// A local day that begins in the previous UTC year reads that year's file
// too: a period filed only under 2025 still makes 1 January 2026 retrograde
// in Brisbane. The files are written here, so the engine is never run.
TEST(MercuryLocalDays, ALocalDayReadsTheNeighbouringUtcYear) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    TempDir tmp;
    const repositories::EventRepository repository(tmp.path);
    // The end, 20:00 UT on 31 December, is 6:00am on 1 January in Brisbane. That local day runs
    // from 14:00 UT on 31 December, so its first six hours are still retrograde.
    const EventPeriod late{"2025-12-10", "2025-12-31", {}, "2025-12-10T03:00:00Z", "2025-12-31T20:00:00Z"};
    // Each year holds three periods, as every year does; only `late`
    // touches New Year.
    const std::vector<EventPeriod> periods_2025{
        {"2025-03-15", "2025-04-07", {}, "2025-03-15T06:00:00Z", "2025-04-07T11:00:00Z"},
        {"2025-07-18", "2025-08-11", {}, "2025-07-18T04:00:00Z", "2025-08-11T07:00:00Z"},
        late,
    };
    const std::vector<EventPeriod> periods_2026{
        {"2026-02-26", "2026-03-20", {}, "2026-02-26T06:00:00Z", "2026-03-20T11:00:00Z"},
        {"2026-06-29", "2026-07-23", {}, "2026-06-29T04:00:00Z", "2026-07-23T07:00:00Z"},
        {"2026-10-24", "2026-11-13", {}, "2026-10-24T04:00:00Z", "2026-11-13T07:00:00Z"},
    };
    for (std::uint32_t year : {2025u, 2026u}) {
        models::MundaneEvent event;
        event.year = year;
        event.periods = year == 2025 ? periods_2025 : periods_2026;
        // Both marks are needed for the stored years to count as current; a file lacking either
        // would be computed again and the engine would run after all.
        event.metadata.emplace(services::edge_periods_key, services::edge_periods_included);
        event.metadata.emplace(services::station_instants_key, services::station_instants_seconds);
        ASSERT_TRUE(repository.save_event(event));
    }
    const MercuryRetrogradeService service(tmp.path, nimbrel_test::bundled_engine(*resources));
    EXPECT_EQ(MUST(service.get_retrograde_status("2026-01-01", std::string("Australia/Brisbane"))),
              (RetrogradeStatus{true, "2025-12-10", "2026-01-01"}));
    // The same date in UTC starts four hours after the direct station, so it is direct.
    EXPECT_EQ(MUST(service.get_retrograde_status("2026-01-01", std::string("UTC"))), RetrogradeStatus{});
    std::vector<EventPeriod> both = periods_2025;
    both.insert(both.end(), periods_2026.begin(), periods_2026.end());
    // The range reaches into two UTC years and returns both in full, 2025 first. The March and
    // October periods come back too, so the result is not narrowed to the days asked for.
    EXPECT_EQ(MUST(service.get_periods_for_local_days(day(2025, 12, 1), day(2026, 1, 31), zone("Etc/UTC"))), both);
    // The year can be read, but February has no 30th: the whole date must be valid, not just the
    // part that picks the file.
    auto invalid = service.get_retrograde_status("2026-02-30", std::string("UTC"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), NimbrelError::validation("Invalid date: 2026-02-30"));
}

} // namespace
