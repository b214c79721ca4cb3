#include "nimbrel_app/features/home/start_screen.hpp"

#include <optional>
#include <system_error>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/utils/files.hpp"

namespace nimbrel_app_lib::features::home {

namespace {

// The pages' own file names and key (the people list and the settings).
constexpr const char* people_file = "nimbrel.dat";
constexpr const char* settings_file = "settings.json";
constexpr const char* help_banners_key = "display.showHelpBanners";
constexpr const char* people_key = "birth_data_records";

// A folder or a file that fails to read is its store's to report; the
// start page only takes the defaults.
std::optional<nimbrel_core::json::Value> read_json(const std::filesystem::path& file) {
    auto text = nimbrel_core::utils::read_file(file);
    if (!text || !*text)
        return std::nullopt;
    auto parsed = nimbrel_core::json::parse(**text, nimbrel_core::json::Positions::Discard);
    if (!parsed || parsed->kind != nimbrel_core::json::Value::Kind::Object)
        return std::nullopt;
    return std::move(*parsed);
}

// Whether the people file lists someone, so that the start page will show
// the cards: a list whose entries are all records. Anything less sure (no
// list, an empty one, an entry of another kind) is left to the pages.
bool lists_people(const std::filesystem::path& file) {
    const auto people = read_json(file);
    const auto* records = people ? people->find(people_key) : nullptr;
    if (!records || records->kind != nimbrel_core::json::Value::Kind::Array || records->items.empty())
        return false;
    for (const auto& record : records->items)
        if (record.kind != nimbrel_core::json::Value::Kind::Object)
            return false;
    return true;
}

// The settings pages ignore a value of the wrong kind and use the default
// (banners on); so does this. An unreadable file also means the defaults.
bool help_banners_on(const std::filesystem::path& file) {
    const auto settings = read_json(file);
    if (!settings)
        return true;
    const auto* value = settings->find(help_banners_key);
    return !(value && value->kind == nimbrel_core::json::Value::Kind::Bool && !value->boolean);
}

} // namespace

std::string start_screen_marks(const std::filesystem::path& data_dir) {
    std::error_code ec;
    const bool people_file_there = std::filesystem::exists(data_dir / people_file, ec) || ec;
    std::string marks = !people_file_there                   ? "first-run"
                        : lists_people(data_dir / people_file) ? "cards"
                                                               : "";
    if (help_banners_on(data_dir / settings_file))
        marks += marks.empty() ? "help" : " help";
    return marks;
}

} // namespace nimbrel_app_lib::features::home
