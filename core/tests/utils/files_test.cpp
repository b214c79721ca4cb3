#include "nimbrel_core/utils/files.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace nimbrel_core::utils;

namespace {

std::string read(const fs::path& p) {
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
        EXPECT_EQ(read(*aside), text);
        kept.push_back(*aside);
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    EXPECT_EQ(read(kept[0]), "{broken");
    EXPECT_FALSE(keep_aside(dir / "missing.json"));
    fs::remove_all(dir);
}

} // namespace
