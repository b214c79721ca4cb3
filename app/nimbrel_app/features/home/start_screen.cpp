#include "nimbrel_app/features/home/start_screen.hpp"

#include <system_error>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/utils/files.hpp"

namespace nimbrel_app_lib::features::home {

namespace {

// The pages' own file names and key (the people list and the settings).
constexpr const char* people_file = "nimbrel.dat";
constexpr const char* settings_file = "settings.json";
constexpr const char* help_banners_key = "display.showHelpBanners";

// The settings pages ignore a value of the wrong kind and use the default
// (banners on); so does this. An unreadable file also means the defaults.
bool help_banners_on(const std::filesystem::path& file) {
    // A folder or a file that fails to read is the settings store's to
    // report; the start page only takes the defaults.
    auto text = nimbrel_core::utils::read_file(file);
    if (!text || !*text)
        return true;
    auto parsed = nimbrel_core::json::parse(**text, nimbrel_core::json::Positions::Discard);
    if (!parsed || parsed->kind != nimbrel_core::json::Value::Kind::Object)
        return true;
    const auto* value = parsed->find(help_banners_key);
    return !(value && value->kind == nimbrel_core::json::Value::Kind::Bool && !value->boolean);
}

} // namespace

std::string start_screen_marks(const std::filesystem::path& data_dir) {
    std::error_code ec;
    const bool people = std::filesystem::exists(data_dir / people_file, ec) || ec;
    std::string marks = people ? "" : "first-run";
    if (help_banners_on(data_dir / settings_file))
        marks += marks.empty() ? "help" : " help";
    return marks;
}

} // namespace nimbrel_app_lib::features::home
