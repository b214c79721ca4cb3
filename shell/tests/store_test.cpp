#include "nimbrel_shell/store.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>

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
    EXPECT_EQ(saved.error(), "cannot read people.json before writing it (Is a directory); it was left unchanged");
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

// Two processes on one data folder are two registries: neither may lose
// what the other wrote.
TEST_F(StoreTest, two_stores_on_one_folder_keep_each_others_changes) {
    StoreRegistry first(dir), second(dir);
    auto a = first.load("nimbrel.dat").value();
    auto b = second.load("nimbrel.dat").value();
    auto names = [](const std::optional<json::Value>& list) {
        std::string out;
        for (const auto& item : list ? list->items : std::vector<json::Value>{})
            out += item.string + ";";
        return out;
    };

    // Each adds a person to the list as it reads it, one after the other.
    auto list = a->get("birth_data_records");
    EXPECT_FALSE(list);
    a->set("birth_data_records", json::Value::array({json::Value::from_string("Alpha Person")}));
    ASSERT_TRUE(a->save());
    list = b->get("birth_data_records");
    ASSERT_EQ(names(list), "Alpha Person;");
    list->items.push_back(json::Value::from_string("Beta Person"));
    b->set("birth_data_records", *list);
    ASSERT_TRUE(b->save());
    EXPECT_EQ(names(a->get("birth_data_records")), "Alpha Person;Beta Person;");

    // Settings written key by key, each store knowing only its own change:
    // the keys a writer changed win, every other key keeps the file's value.
    a->set("ai.customInstructions", json::Value::from_string("Be brief"));
    ASSERT_TRUE(a->save());
    b->set("display.showHelpBanners", json::Value::from_bool(false));
    b->set("pane-states", json::Value::from_uint(3));
    ASSERT_TRUE(b->save());
    EXPECT_TRUE(a->remove("pane-states"));
    a->set("ai.customInstructions", json::Value::from_string("Be very brief"));
    ASSERT_TRUE(a->save());
    EXPECT_EQ(file("nimbrel.dat"), "{\n  \"birth_data_records\": [\n    \"Alpha Person\",\n    \"Beta Person\"\n  ],\n"
                                   "  \"ai.customInstructions\": \"Be very brief\",\n"
                                   "  \"display.showHelpBanners\": false\n}");
    EXPECT_EQ(b->get("ai.customInstructions")->string, "Be very brief");
    EXPECT_FALSE(b->get("pane-states"));
}

TEST_F(StoreTest, a_file_damaged_by_another_writer_is_kept_aside_before_a_save) {
    StoreRegistry registry(dir);
    auto store = registry.load("settings.json").value();
    store->set("ui.theme", json::Value::from_string("dark"));
    ASSERT_TRUE(store->save());
    std::ofstream(dir / "settings.json") << "{\"ui.theme\": \"li";
    // A read keeps what was read before; the save moves the damaged file aside.
    EXPECT_EQ(store->get("ui.theme")->string, "dark");
    store->set("pane-states", json::Value::from_uint(1));
    ASSERT_TRUE(store->save());
    ASSERT_TRUE(store->kept_aside());
    std::ifstream in(*store->kept_aside());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"ui.theme\": \"li");
    EXPECT_EQ(file("settings.json"), "{\n  \"ui.theme\": \"dark\",\n  \"pane-states\": 1\n}");
}

TEST_F(StoreTest, a_folder_is_never_opened_as_a_store) {
    fs::create_directories(dir / "user_data");
    std::ofstream(dir / "user_data" / "settings.json") << "{}";
    fs::create_directories(dir / "settings.json");
    StoreRegistry registry(dir);
    for (const char* name : {"user_data", "settings.json"}) {
        auto store = registry.load(name);
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error(), std::string("cannot open the store file ") + name +
                                     ": the data folder holds a folder of that name, which was left unchanged");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"settings.json", "user_data"}));
    EXPECT_TRUE(fs::exists(dir / "user_data" / "settings.json"));
}

} // namespace

namespace {

// A save of one key writes it over what this store last read or wrote,
// without reading the file again, unless another writer changed it.
TEST_F(StoreTest, a_save_reads_the_file_again_only_after_another_writer) {
    StoreRegistry registry(dir);
    auto store = registry.load("nimbrel.dat").value();
    const std::size_t reads = store->file_reads();
    for (int i = 0; i < 3; ++i) {
        store->set("birth_data_settings", json::Value::from_uint(static_cast<std::uint64_t>(i)));
        ASSERT_TRUE(store->save());
        EXPECT_EQ(store->get("birth_data_settings")->unsigned_value, static_cast<std::uint64_t>(i));
    }
    EXPECT_EQ(store->file_reads(), reads);

    std::ofstream(dir / "nimbrel.dat") << R"({"birth_data_records": [{"id": "a"}], "birth_data_settings": 7})";
    store->set("birth_data_settings", json::Value::from_uint(8));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->file_reads(), reads + 1);
    EXPECT_EQ(file("nimbrel.dat"),
              "{\n  \"birth_data_records\": [\n    {\n      \"id\": \"a\"\n    }\n  ],\n  \"birth_data_settings\": 8\n}");
}

// A key whose save failed (the disk full, a folder in the file's place) is
// not written by the next save of another key: it reads as the file holds
// it until it is set and saved again.
TEST_F(StoreTest, a_failed_save_is_not_carried_by_the_next_save_of_another_key) {
    StoreRegistry registry(dir);
    auto store = registry.load("nimbrel.dat").value();
    store->set("birth_data_records", json::Value::array({json::Value::from_string("Ann")}));
    ASSERT_TRUE(store->save());

    fs::rename(dir / "nimbrel.dat", dir / "held");
    fs::create_directories(dir / "nimbrel.dat");
    store->set("birth_data_records", json::Value::array({json::Value::from_string("Ann"), json::Value::from_string("Bob")}));
    ASSERT_FALSE(store->save());
    fs::remove(dir / "nimbrel.dat");
    fs::rename(dir / "held", dir / "nimbrel.dat");
    EXPECT_EQ(store->get("birth_data_records")->items.size(), 1u);

    store->set("birth_data_settings", json::Value::from_string("picked"));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(file("nimbrel.dat"),
              "{\n  \"birth_data_records\": [\n    \"Ann\"\n  ],\n  \"birth_data_settings\": \"picked\"\n}");

    store->set("birth_data_records", json::Value::array({json::Value::from_string("Ann"), json::Value::from_string("Bob")}));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(StoreRegistry(dir).load("nimbrel.dat").value()->get("birth_data_records")->items.size(), 2u);
}

// The link stays a link: the new file is written beside its target and
// renamed over the target.
TEST_F(StoreTest, a_store_file_that_is_a_link_is_saved_through_it) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "elsewhere" / "people.dat") << R"({"birth_data_records": []})";
    fs::create_symlink("../elsewhere/people.dat", dir / "data" / "nimbrel.dat");
    StoreRegistry registry(dir / "data");
    auto store = registry.load("nimbrel.dat").value();
    store->set("birth_data_settings", json::Value::from_string("picked"));
    ASSERT_TRUE(store->save());
    EXPECT_TRUE(fs::is_symlink(dir / "data" / "nimbrel.dat"));
    EXPECT_EQ(file("elsewhere/people.dat"), "{\n  \"birth_data_records\": [],\n  \"birth_data_settings\": \"picked\"\n}");
    std::vector<std::string> left;
    for (const auto& sub : {"data", "elsewhere"})
        for (const auto& entry : fs::directory_iterator(dir / sub))
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"nimbrel.dat", "people.dat"}));
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A well-formed file with a value the store cannot hold keeps every other
// value: one item of a list is kept aside alone, another value with its
// key, and the file as it was is copied aside. The deepest list item kept
// can still be sent back by the page inside its message.
TEST_F(StoreTest, values_it_cannot_hold_are_kept_aside_and_the_rest_is_read) {
    fs::create_directories(dir);
    const std::string deepest_kept = R"({"id":"d","deep":)" + nested(124) + "}";
    const std::string original = std::string(R"({"birth_data_records": [
  {"id": "a", "name": "Ann"},
  {"name": "Bob", "latitude": 1e400, "id": "b"},
  {"id": "c", "name": "Cy", "deep": )") + nested(125) + R"(},
  )" + deepest_kept + R"(,
  {"id": "e", "name": "Half \ud800 a pair"},
  {"id": "f", "tiny": 1e-400}
], "other": {"x": -1e999}, "fine": 1})";
    std::ofstream(dir / "nimbrel.dat") << original;
    StoreRegistry registry(dir);
    auto store = registry.load("nimbrel.dat").value();

    EXPECT_EQ(*store->get_text("birth_data_records"), R"([{"id":"a","name":"Ann"},)" + deepest_kept + "]");
    EXPECT_EQ(*store->get_text("fine"), "1");
    EXPECT_FALSE(store->get_text("other"));
    const std::vector<KeptValue> expected = {
        {"birth_data_records", 1, "b", "Bob", "a number out of range"},
        {"birth_data_records", 2, "c", "Cy", "nested deeper than the reader allows"},
        {"birth_data_records", 4, "e", "Half \xEF\xBF\xBD a pair", "half a surrogate pair"},
        {"birth_data_records", 5, "f", "", "a number out of range"},
        {"other", std::nullopt, "", "", "a number out of range"},
    };
    EXPECT_EQ(store->kept_values(), expected);
    ASSERT_TRUE(store->kept_aside());
    std::ifstream in(*store->kept_aside());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), original);
    // What could be read is the file now, so the next start copies nothing.
    EXPECT_FALSE(StoreRegistry(dir).load("nimbrel.dat").value()->kept_aside());

    const std::string message = R"({"id":1,"command":"plugin:store|set","args":{"key":"k","value":[)" + deepest_kept + "]}}";
    EXPECT_TRUE(json::parse(message));
}

// While it is in place no file of more than `bytes` can be written (a full
// disk, as far as a writer can tell): a write past it fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit low = old_;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

// Until the copy of a file with values it cannot hold exists, those values
// are in the file alone: a save does not write over the file before the
// copy is made, and refuses while it cannot be made. Both roads in are
// covered: the first read of the file, and a read after another writer.
TEST_F(StoreTest, a_file_is_not_written_over_before_its_kept_values_are_copied) {
    const std::string original = R"({"birth_data_records": [{"id": "a"}, {"id": "b", "latitude": 1e400}]})";
    const std::string kept_item = R"({"id": "b", "latitude": 1e400})";
    for (const bool on_first_read : {true, false}) {
        SCOPED_TRACE(on_first_read ? "the first read" : "a read after another writer");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "nimbrel.dat") << (on_first_read ? original : R"({"birth_data_records": []})");
        StoreRegistry registry(dir);
        std::optional<FileSizeLimit> full;
        if (on_first_read)
            full.emplace(16);
        auto store = registry.load("nimbrel.dat").value();
        if (!on_first_read) {
            std::ofstream(dir / "other") << original;
            fs::rename(dir / "other", dir / "nimbrel.dat");
            full.emplace(16);
            EXPECT_EQ(*store->get_text("birth_data_records"), R"([{"id":"a"}])");
        }
        store->set("birth_data_settings", json::Value::from_string("picked"));
        EXPECT_FALSE(store->save());
        EXPECT_EQ(file("nimbrel.dat"), original);
        full.reset();
        EXPECT_FALSE(store->kept_aside());
        store->set("birth_data_settings", json::Value::from_string("picked"));
        ASSERT_TRUE(store->save());
        ASSERT_TRUE(store->kept_aside());
        std::ifstream in(*store->kept_aside());
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), original);
        EXPECT_EQ(file("nimbrel.dat").find(kept_item), std::string::npos);
    }
}

} // namespace
