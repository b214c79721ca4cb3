/*
 * Exercises the store that keeps one JSON file per event type and year, against real files in a
 * temporary directory. The tests save, read and delete through the repository, and look at the
 * disk directly to check the exact text, the file names and what is left behind. They also place
 * damaged files by hand to separate three outcomes: a missing record, which is no error, a record
 * that cannot be parsed, and a file or directory that cannot be used. Reading leaves a bad file
 * untouched, while saving moves it aside first.
 */
#include "nimbrel_core/repositories/event_repository.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using models::EventPeriod;
using models::EventType;
using models::MundaneEvent;
using repositories::EventRepository;

// Owns a path, not a directory: nothing is created here, so a test can check that the repository
// creates the directory itself, and tests that place files by hand call create_directories first.
struct TempDir {
    TempDir() {
        // The process id keeps parallel test processes apart, and the counter keeps apart several
        // instances within one process.
        static int n = 0;
        path = fs::temp_directory_path() / ("nimbrel-events-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        // Process ids are reused, so a directory of the same name may remain from a run that ended
        // before its cleanup.
        fs::remove_all(path);
    }
    // Also runs when a failed ASSERT returns early from the test.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Binary mode keeps the bytes as they are on disk, because the results are compared with exact
// text. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The event type is left at its default, which the tests expect to be MercuryRetrograde. Only the
// year follows the argument; the period dates stay in 2024. One period has UTC moments and the
// other has none, so both forms pass through the file.
MundaneEvent sample(std::uint32_t year) {
    MundaneEvent e;
    e.year = year;
    e.periods = {EventPeriod{"2024-04-01", "2024-04-25", {}, "2024-04-01T22:14:00Z", "2024-04-25T12:54:00Z"},
                 EventPeriod{"2024-08-05", "2024-08-28", {}, std::nullopt, std::nullopt}};
    e.calculated_at = MUST(utils::parse_rfc3339("2024-01-02T03:04:05Z"));
    return e;
}

TEST(EventRepository, saves_pretty_json_into_a_new_directory_and_reads_it_back) {
    TempDir tmp;
    EventRepository repo(tmp.path / "data" / "mundane_events");
    // A record that was never saved is a successful result holding nothing, so MUST accepts it;
    // callers tell a miss from a failure this way.
    EXPECT_EQ(MUST(repo.get_event(EventType::MercuryRetrograde, 2024)), std::nullopt);
    EXPECT_FALSE(fs::exists(tmp.path)); // a miss creates nothing

    MUST(repo.save_event(sample(2024)));
    const auto path = tmp.path / "data" / "mundane_events" / "mercury_retrograde_2024.json";
    // Compared byte for byte: two-space indentation, a fixed key order, null for the absent
    // moments, an empty object for empty data, and no newline at the end.
    EXPECT_EQ(slurp(path), R"({
  "event_type": "MercuryRetrograde",
  "year": 2024,
  "periods": [
    {
      "start_date": "2024-04-01",
      "end_date": "2024-04-25",
      "additional_data": {},
      "start_datetime_utc": "2024-04-01T22:14:00Z",
      "end_datetime_utc": "2024-04-25T12:54:00Z"
    },
    {
      "start_date": "2024-08-05",
      "end_date": "2024-08-28",
      "additional_data": {},
      "start_datetime_utc": null,
      "end_datetime_utc": null
    }
  ],
  "calculated_at": "2024-01-02T03:04:05Z",
  "metadata": {}
})");
    EXPECT_EQ(MUST(repo.get_event(EventType::MercuryRetrograde, 2024)), sample(2024));

    // Saving again replaces the record and leaves one file.
    auto second = sample(2024);
    // Makes the second record shorter than the first, so text left over from the longer one would
    // break the read that follows.
    second.periods.pop_back();
    MUST(repo.save_event(second));
    EXPECT_EQ(MUST(repo.get_event(EventType::MercuryRetrograde, 2024)), second);
    // A count of one also shows that no helper file stays behind, and that a readable record is
    // replaced and not set aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(EventRepository, reads_older_and_extended_records_and_rejects_invalid_ones) {
    TempDir tmp;
    fs::create_directories(tmp.path);
    EventRepository repo(tmp.path);
    const auto path = tmp.path / "mercury_retrograde_2025.json";
    // Has a key the model does not know and lacks the two UTC moments; both must be tolerated. The
    // unnamed stream closes at the end of the statement, so the text is on disk before the read.
    std::ofstream(path) << R"({"event_type":"MercuryRetrograde","year":2025,"extra":1,"periods":[
        {"start_date":"2025-03-15","end_date":"2025-04-07","additional_data":{}}],
        "calculated_at":"2025-01-01T00:00:00Z","metadata":{}})";
    auto old = MUST(repo.get_event(EventType::MercuryRetrograde, 2025));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->periods.at(0).start_datetime_utc, std::nullopt);

    struct Case {
        const char* content;
        NimbrelError::Kind kind;
        const char* text_start;
    };
    // In order: calculated_at is missing, the text is not JSON, and the record is valid but holds
    // 2024 in a file named for 2025. A required field is thus an error where the optional UTC
    // moments are not, and the year inside must agree with the name.
    const Case cases[] = {
        {R"({"event_type":"MercuryRetrograde","year":2025,"periods":[],"metadata":{}})",
         NimbrelError::Kind::EventParsingError, "Failed to parse event data from "},
        {"{ not json", NimbrelError::Kind::EventParsingError, "Failed to parse event data from "},
        {R"({"event_type":"MercuryRetrograde","year":2024,"periods":[],"calculated_at":"2025-01-01T00:00:00Z","metadata":{}})",
         NimbrelError::Kind::EventParsingError, "Year mismatch: expected 2025, found 2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(path, std::ios::trunc) << c.content;
        auto r = repo.get_event(EventType::MercuryRetrograde, 2025);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_TRUE(r.error().text().starts_with(c.text_start)) << r.error().text();
        EXPECT_EQ(slurp(path), c.content); // a bad file stays where it is
    }

    fs::remove(path);
    // A directory in the file's place cannot be read even by a privileged user, which would not
    // hold for a file with its permissions removed. The error kind must be storage, not parsing.
    fs::create_directory(path); // exists but cannot be read as a file
    auto unreadable = repo.get_event(EventType::MercuryRetrograde, 2025);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), NimbrelError::Kind::EventStorageError);
    EXPECT_TRUE(unreadable.error().text().starts_with("Failed to read event file " + path.string() + ": "));
}

TEST(EventRepository, save_keeps_an_unreadable_file_aside_instead_of_overwriting_it) {
    TempDir tmp;
    fs::create_directories(tmp.path);
    EventRepository repo(tmp.path);
    const auto path = tmp.path / "mercury_retrograde_2024.json";
    std::ofstream(path) << "{ half a file";

    LogCapture capture("nimbrel_core::repositories::event_repository=debug");
    // The save has to succeed despite the damaged file, and the next read must return the new
    // record.
    MUST(repo.save_event(sample(2024)));
    EXPECT_EQ(MUST(repo.get_event(EventType::MercuryRetrograde, 2024)), sample(2024));

    // Matched by prefix, since the rest of the name after "corrupt-" is not fixed by the test.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(tmp.path))
        if (entry.path().filename().string().starts_with("mercury_retrograde_2024.json.corrupt-"))
            aside.push_back(entry.path());
    // Must stop on failure, because the next lines index the first element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), "{ half a file");
    EXPECT_TRUE(capture.contains("Kept unreadable event file " + path.string() + " aside as " + aside[0].string()));
}

TEST(EventRepository, save_fails_when_the_directory_cannot_be_created) {
    TempDir tmp;
    fs::create_directories(tmp.path);
    // A regular file as a parent component makes creating the directory fail whatever the user's
    // rights. Constructing the repository on such a path raises no error; the failure shows at the
    // first save.
    std::ofstream(tmp.path / "blocker") << "a file, not a folder";
    EventRepository repo(tmp.path / "blocker" / "mundane_events");
    auto r = repo.save_event(sample(2024));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), NimbrelError::Kind::EventStorageError);
    EXPECT_TRUE(r.error().text().starts_with("Failed to create storage directory " +
                                             (tmp.path / "blocker" / "mundane_events").string() + ": "));
}

TEST(EventRepository, delete_removes_the_file_and_accepts_a_missing_one) {
    TempDir tmp;
    EventRepository repo(tmp.path);
    MUST(repo.save_event(sample(2024)));
    {
        // Kept in a block of its own, so this capture ends before the one for the second deletion
        // begins.
        LogCapture capture("nimbrel_core::repositories::event_repository=info");
        MUST(repo.delete_event(EventType::MercuryRetrograde, 2024));
        EXPECT_TRUE(capture.contains("Successfully deleted MercuryRetrograde for year 2024"));
    }
    EXPECT_FALSE(fs::exists(tmp.path / "mercury_retrograde_2024.json"));
    EXPECT_EQ(MUST(repo.get_event(EventType::MercuryRetrograde, 2024)), std::nullopt);

    LogCapture capture("nimbrel_core::repositories::event_repository=info");
    // Deleting again is a success too, so a caller need not check for the file first.
    MUST(repo.delete_event(EventType::MercuryRetrograde, 2024));
    EXPECT_EQ(capture.text(), ""); // only a debug line for a missing file
}

} // namespace
