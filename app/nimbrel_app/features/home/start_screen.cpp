#include "nimbrel_app/features/home/start_screen.hpp"

#include <optional>
#include <system_error>

#include "nimbrel_core/json/scan.hpp"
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
// list, an empty one, an entry of another kind, a file that does not read)
// is left to the pages. The file is only scanned, not built into values:
// with many thousand people that tree would be ten times the file, before
// the window is even shown.
bool lists_people(const std::filesystem::path& file) {
    namespace json = nimbrel_core::json;
    auto content = nimbrel_core::utils::read_file(file);
    if (!content || !*content)
        return false;
    const std::string_view text = **content;
    std::size_t pos = 0;
    std::string scratch;
    // Scans one value into `scratch`; false when it does not read.
    auto skip = [&] {
        scratch.clear();
        return json::scan_value(text, pos, scratch).has_value();
    };
    // After a value inside a container: true for a comma, false for
    // `close` (both taken), nothing for anything else.
    auto after = [&](char close) -> std::optional<bool> {
        json::skip_space(text, pos);
        if (pos < text.size() && (text[pos] == ',' || text[pos] == close))
            return text[pos++] == ',';
        return std::nullopt;
    };
    json::skip_space(text, pos);
    if (pos >= text.size() || text[pos] != '{')
        return false;
    ++pos;
    bool found = false;
    while (true) {
        json::skip_space(text, pos);
        if (pos >= text.size() || text[pos] != '"' || !skip())
            return false;
        auto key = json::parse(scratch, json::Positions::Discard);
        json::skip_space(text, pos);
        if (!key || pos >= text.size() || text[pos] != ':')
            return false;
        ++pos;
        json::skip_space(text, pos);
        // The last of repeated keys is the one the pages read.
        if (key->string == people_key) {
            if (pos >= text.size() || text[pos] != '[')
                return false;
            ++pos;
            json::skip_space(text, pos);
            if (pos < text.size() && text[pos] == ']')
                return false;
            while (true) {
                json::skip_space(text, pos);
                if (pos >= text.size() || text[pos] != '{' || !skip())
                    return false;
                auto more = after(']');
                if (!more)
                    return false;
                if (!*more)
                    break;
            }
            found = true;
        } else if (!skip()) {
            return false;
        }
        auto more = after('}');
        if (!more)
            return false;
        if (!*more)
            break;
    }
    json::skip_space(text, pos);
    return found && pos == text.size();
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
