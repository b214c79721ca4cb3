#include "nimbrel_core/utils/files.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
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

} // namespace

// Every fsync in this program comes here first (the definition in the
// program takes the C library's place), then goes on to the real one.
extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(synced_mutex);
        struct stat st {};
        if (synced && ::fstat(fd, &st) == 0)
            synced->emplace_back(st.st_dev, st.st_ino);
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

} // namespace
