#include "nimbrel_core/utils/files.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace nimbrel_core::utils;

namespace {

// What this test program's fsync calls flushed, as (device, inode), while
// a test listens.
std::mutex synced_mutex;
std::vector<std::pair<dev_t, ino_t>>* synced = nullptr;
// While set, a folder's flush fails as a failing disk's would.
bool folder_flush_fails = false;

} // namespace

// Every fsync in this program comes here first (the definition in the
// program takes the C library's place), then goes on to the real one.
extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(synced_mutex);
        struct stat st {};
        if (synced && ::fstat(fd, &st) == 0)
            synced->emplace_back(st.st_dev, st.st_ino);
        if (folder_flush_fails && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
    }
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(KeepAside, every_bad_file_keeps_its_own_copy) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "settings.json";
    std::vector<fs::path> kept;
    // Three in a row fall within one second at least twice.
    for (const char* text : {"{broken", "{also broken", "\xEF\xBB\xBF{}"}) {
        ASSERT_TRUE(write_file_atomically(file, text));
        auto aside = keep_aside(file);
        ASSERT_TRUE(aside) << aside.error();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(contents(*aside), text);
        kept.push_back(*aside);
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    EXPECT_EQ(contents(kept[0]), "{broken");
    EXPECT_FALSE(keep_aside(dir / "missing.json"));
    fs::remove_all(dir);
}

TEST(WriteFileAtomically, flushes_the_file_and_then_its_folder) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-sync-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "mercury_retrograde_2025.json";
    std::vector<std::pair<dev_t, ino_t>> calls;
    {
        std::lock_guard lock(synced_mutex);
        synced = &calls;
    }
    auto written = write_file_atomically(file, "{}");
    {
        std::lock_guard lock(synced_mutex);
        synced = nullptr;
    }
    ASSERT_TRUE(written) << written.error();
    struct stat folder {}, saved {};
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    ASSERT_EQ(::stat(file.c_str(), &saved), 0);
    // The file's own flush comes before the folder's, which holds the rename.
    const auto file_at = std::find(calls.begin(), calls.end(), std::pair{saved.st_dev, saved.st_ino});
    const auto folder_at = std::find(calls.begin(), calls.end(), std::pair{folder.st_dev, folder.st_ino});
    EXPECT_NE(file_at, calls.end());
    EXPECT_NE(folder_at, calls.end());
    EXPECT_LT(file_at, folder_at);
    EXPECT_EQ(contents(file), "{}");
    fs::remove_all(dir);
}

// Once the rename is done the new file is the file: a folder that cannot be
// flushed afterwards is logged, and the save is not reported as failed (the
// caller would keep showing the old contents as unsaved).
TEST(WriteFileAtomically, a_folder_that_cannot_be_flushed_after_the_rename_is_no_failed_save) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-sync-fail-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "settings.json";
    {
        std::lock_guard lock(synced_mutex);
        folder_flush_fails = true;
    }
    auto written = write_file_atomically(file, "{\"a\":1}");
    {
        std::lock_guard lock(synced_mutex);
        folder_flush_fails = false;
    }
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(contents(file), "{\"a\":1}");
    fs::remove_all(dir);
}

TEST(RemoveStaleTemporaries, only_our_leftovers_of_processes_that_are_gone_or_long_quiet) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-stale-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "nested");
    // A process id no process has any more.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), me = std::to_string(::getpid());
    // The first process of the machine is always running.
    const std::string running = "1";
    auto make = [&](const std::string& name, std::chrono::seconds age = {}) {
        std::ofstream(dir / name) << "{\"half";
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - age);
    };
    const std::vector<std::string> stale = {
        "mercury_retrograde_2025.json.tmp-" + gone + "-3141592653",
        "settings.json.tmp-" + gone + "-7",
        "people.json.tmp-" + running + "-42", // aged below
    };
    const std::vector<std::string> kept = {
        "mercury_retrograde_2025.json",
        "notes.tmp",
        "a.json.tmp-" + gone,
        "a.json.tmp-" + gone + "-x1",
        ".tmp-" + gone + "-1",
        "b.json.tmp-" + me + "-5",        // this process may be writing it
        "c.json.tmp-" + running + "-9",   // a running process wrote it just now
    };
    for (const auto& name : stale)
        make(name);
    fs::last_write_time(dir / stale[2], fs::file_time_type::clock::now() - std::chrono::hours(1));
    for (const auto& name : kept)
        make(name);
    std::ofstream(dir / "nested" / ("d.json.tmp-" + gone + "-1")) << "x";
    fs::create_directory(dir / ("e.json.tmp-" + gone + "-2"));
    fs::create_symlink(dir / "mercury_retrograde_2025.json", dir / ("f.json.tmp-" + gone + "-3"));

    auto removed = remove_stale_temporaries(dir);
    std::vector<std::string> names;
    for (const auto& p : removed)
        names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    auto expected = stale;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "nested" / ("d.json.tmp-" + gone + "-1")));
    EXPECT_TRUE(fs::is_directory(dir / ("e.json.tmp-" + gone + "-2")));
    EXPECT_TRUE(fs::is_symlink(dir / ("f.json.tmp-" + gone + "-3")));
    EXPECT_TRUE(fs::exists(dir / "mercury_retrograde_2025.json"));
    // A folder that is not there removes nothing and does not fail.
    EXPECT_TRUE(remove_stale_temporaries(dir / "missing").empty());
    fs::remove_all(dir);
}

} // namespace
