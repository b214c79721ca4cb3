#include "nimbrel_shell/store.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "nimbrel_core/json/codec.hpp"

using namespace nimbrel_shell;
namespace json = nimbrel_core::json;
namespace fs = std::filesystem;

namespace {

class StoreTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("nimbrel-store-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name) {
        std::ifstream in(dir / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(StoreTest, two_writers_of_one_file_share_one_store) {
    StoreRegistry registry(dir);
    auto first = registry.load("settings.json");
    auto second = registry.load("settings.json");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), second->get());
    (*first)->set("ui.theme", json::Value::from_string("dark"));
    (*second)->set("pane-states", json::Value::from_uint(3));
    ASSERT_TRUE((*second)->save());
    EXPECT_EQ(file("settings.json"), "{\n  \"ui.theme\": \"dark\",\n  \"pane-states\": 3\n}");

    StoreRegistry later(dir);
    auto reread = later.load("settings.json");
    ASSERT_TRUE(reread);
    EXPECT_EQ((*reread)->get("ui.theme")->string, "dark");
    EXPECT_TRUE((*reread)->remove("ui.theme"));
    EXPECT_FALSE((*reread)->get("ui.theme"));
    EXPECT_FALSE((*reread)->remove("ui.theme"));
}

TEST_F(StoreTest, a_file_that_does_not_parse_is_kept_aside_not_overwritten) {
    fs::create_directories(dir);
    std::ofstream(dir / "nimbrel.dat") << "{\"people\": [1, 2";
    StoreRegistry registry(dir);
    auto store = registry.load("nimbrel.dat");
    ASSERT_TRUE(store);
    EXPECT_FALSE((*store)->get("people"));
    bool kept = false;
    // The store says which copy it kept, so that the pages can tell the user.
    ASSERT_TRUE((*store)->kept_aside());
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("nimbrel.dat.corrupt-")) {
            kept = true;
            EXPECT_EQ(entry.path(), *(*store)->kept_aside());
            std::ifstream in(entry.path());
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                      "{\"people\": [1, 2");
        }
    EXPECT_TRUE(kept);
    (*store)->set("people", json::Value::array({}));
    ASSERT_TRUE((*store)->save());
    EXPECT_EQ(file("nimbrel.dat"), "{\n  \"people\": []\n}");
    EXPECT_FALSE(StoreRegistry(dir).load("nimbrel.dat").value()->kept_aside());
}

// The page shows the failure: it names the file, never the data folder.
TEST_F(StoreTest, a_failed_save_names_the_file_without_its_folder) {
    StoreRegistry registry(dir);
    auto store = registry.load("people.json");
    ASSERT_TRUE(store);
    // A folder in the file's place cannot be replaced by the new file.
    fs::create_directories(dir / "people.json" / "inside");
    (*store)->set("people", json::Value::array({}));
    auto saved = (*store)->save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("cannot write people.json: ")) << saved.error();
    EXPECT_EQ(saved.error().find(dir.string()), std::string::npos) << saved.error();
}

TEST_F(StoreTest, names_stay_inside_the_data_folder) {
    StoreRegistry registry(dir);
    for (const char* bad : {"../escape.json", "/etc/passwd", ".hidden", "a/b.json", ""}) {
        auto store = registry.load(bad);
        ASSERT_FALSE(store) << bad;
        EXPECT_EQ(store.error(), std::string("invalid store file name: ") + bad);
    }
}

} // namespace
