#include "nimbrel_shell/store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/json/scan.hpp"
#include "nimbrel_core/json/write.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;
namespace fs = std::filesystem;
constexpr std::string_view target = "nimbrel_shell::store";

namespace {

template <class Entries>
auto find_entry(Entries& entries, const std::string& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.key == key; });
}

// Why a value at nesting level `level` of the file (a key's value 1, an
// item of a key's list 2) cannot be held, or empty. A page writes a value
// back inside its message, one level deeper than the file holds it, and the
// message must still be readable then.
std::string unholdable(const json::ScanInfo& info, int level) {
    if (info.number_out_of_range)
        return "a number out of range";
    if (level + info.depth > json::max_nesting - 1)
        return "nested deeper than the reader allows";
    if (info.lone_surrogate)
        return "half a surrogate pair";
    return {};
}

// The decoded text of the JSON string literal `literal`, or nothing.
std::optional<std::string> text_of(std::string_view literal,
                                   json::LoneSurrogates lone = json::LoneSurrogates::Refuse) {
    auto v = json::parse(literal, json::Positions::Discard, lone);
    if (!v || v->kind != json::Value::Kind::String)
        return std::nullopt;
    return std::move(v->string);
}

// The item's own "id" and "name" texts, read from its top level only (the
// item as a whole could not be read into a value).
void name_item(std::string_view item, KeptValue& kept) {
    if (item.empty() || item.front() != '{')
        return;
    std::size_t pos = 1;
    std::string key, value;
    while (pos < item.size() && item[pos] == '"') {
        key.clear();
        value.clear();
        if (!json::scan_value(item, pos, key) || pos >= item.size() || item[pos] != ':')
            return;
        ++pos;
        const bool is_text = pos < item.size() && item[pos] == '"';
        if (!json::scan_value(item, pos, value))
            return;
        if (is_text) {
            auto k = text_of(key);
            // Only to name the item to the user: half a pair shows as U+FFFD.
            if (auto v = text_of(value, json::LoneSurrogates::Replace); k && v && (*k == "id" || *k == "name"))
                (*k == "id" ? kept.id : kept.name) = std::move(*v);
        }
        if (pos >= item.size() || item[pos] != ',')
            return;
        ++pos;
    }
}

// The file a write of `path` goes to: a store file that is a symbolic link
// is written through it, so that the link stays a link.
fs::path write_target(const fs::path& path) {
    fs::path at = path;
    // As many links as the system follows in one lookup.
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(at, ec))
            break;
        fs::path link = fs::read_symlink(at, ec);
        if (ec)
            break;
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    return at;
}

} // namespace

std::optional<Store::Stamp> Store::stamp_of(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                 static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

std::expected<std::optional<Store::Read>, Store::Unreadable> Store::read_file() const {
    ++file_reads_;
    auto content = nimbrel_core::utils::read_file(path_);
    if (!content)
        return std::unexpected(Unreadable{content.error()});
    if (!*content)
        return std::optional<Read>();
    Read read;
    read.text = std::move(**content);
    const std::string_view text = read.text;
    auto unreadable = [](std::string why) { return std::unexpected(Unreadable{std::move(why), true}); };
    std::size_t pos = 0;
    json::skip_space(text, pos);
    if (pos >= text.size() || text[pos] != '{') {
        std::string scratch;
        auto whole = json::scan_value(text, pos, scratch);
        return unreadable(whole ? "not a JSON object" : whole.error().to_string());
    }
    ++pos;
    json::skip_space(text, pos);
    bool more = pos < text.size() && text[pos] != '}';
    if (!more)
        ++pos;
    std::string key_text;
    while (more) {
        json::skip_space(text, pos);
        if (pos >= text.size())
            return unreadable("EOF while parsing an object");
        if (text[pos] != '"')
            return unreadable("key must be a string");
        key_text.clear();
        if (auto k = json::scan_value(text, pos, key_text); !k)
            return unreadable(k.error().to_string());
        auto key = text_of(key_text);
        if (!key)
            return unreadable("a key holds half a surrogate pair");
        json::skip_space(text, pos);
        if (pos >= text.size() || text[pos] != ':')
            return unreadable("expected `:`");
        ++pos;
        json::skip_space(text, pos);
        std::string value;
        if (pos < text.size() && text[pos] == '[') {
            // A list is read item by item, so that one item it cannot hold
            // is kept aside on its own and the others are read.
            ++pos;
            value.push_back('[');
            json::skip_space(text, pos);
            bool items = pos < text.size() && text[pos] != ']';
            if (!items)
                ++pos;
            std::string item;
            for (std::size_t index = 0; items; ++index) {
                item.clear();
                auto info = json::scan_value(text, pos, item);
                if (!info)
                    return unreadable(info.error().to_string());
                if (std::string why = unholdable(*info, 2); !why.empty()) {
                    KeptValue kept{*key, index, {}, {}, why};
                    name_item(item, kept);
                    read.kept.push_back(std::move(kept));
                } else {
                    if (value.size() > 1)
                        value.push_back(',');
                    value += item;
                }
                json::skip_space(text, pos);
                if (pos >= text.size())
                    return unreadable("EOF while parsing a list");
                if (text[pos] == ']')
                    items = false;
                else if (text[pos] != ',')
                    return unreadable("expected `,` or `]`");
                ++pos;
            }
            value.push_back(']');
        } else {
            auto info = json::scan_value(text, pos, value);
            if (!info)
                return unreadable(info.error().to_string());
            if (std::string why = unholdable(*info, 1); !why.empty()) {
                read.kept.push_back(KeptValue{*key, std::nullopt, {}, {}, why});
                value.clear();
            }
        }
        // A repeated key keeps its first place and its last value.
        if (!value.empty()) {
            auto shared = std::make_shared<const std::string>(std::move(value));
            if (auto it = find_entry(read.entries, *key); it != read.entries.end())
                it->text = std::move(shared);
            else
                read.entries.push_back(Entry{*key, std::move(shared)});
        }
        json::skip_space(text, pos);
        if (pos >= text.size())
            return unreadable("EOF while parsing an object");
        if (text[pos] == '}')
            more = false;
        else if (text[pos] != ',')
            return unreadable("expected `,` or `}`");
        ++pos;
    }
    json::skip_space(text, pos);
    if (pos < text.size())
        return unreadable("trailing characters");
    return std::optional<Read>(std::move(read));
}

bool Store::keep_copy(const Read& read) {
    if (read.kept.empty())
        return true;
    auto copy = nimbrel_core::utils::keep_copy_aside(path_, read.text);
    for (const auto& kept : read.kept)
        log::warn(target, "Store file {}: the value of \"{}\"{} cannot be held ({}); kept aside", path_.string(),
                  kept.key, kept.index ? " item " + std::to_string(*kept.index) : std::string(), kept.why);
    if (!copy) {
        log::error(target, "cannot copy {} aside: {}", path_.string(), copy.error());
        return false;
    }
    kept_aside_ = *copy;
    kept_values_ = read.kept;
    return true;
}

void Store::refresh_locked() {
    auto now = stamp_of(path_);
    if (now == stamp_)
        return;
    // A file gone since it was read keeps what was read: only a save of
    // this store decides what the file holds then.
    if (!now)
        return;
    auto file = read_file();
    if (!file) {
        // Not stamped: the next save reads it again and keeps it aside
        // rather than writing over it.
        log::warn(target, "Store file {} changed and cannot be read now ({}); keeping what was read before",
                  path_.string(), file.error().why);
        return;
    }
    // Without its copy, what the store cannot hold is in the file alone:
    // left unstamped, the file is read and copied again before any save.
    if (*file && !keep_copy(**file)) {
        file_ = std::move((*file)->entries);
        return;
    }
    stamp_ = now;
    if (*file)
        file_ = std::move((*file)->entries);
}

Store::Text Store::get_text(const std::string& key) {
    std::lock_guard lock(mutex_);
    refresh_locked();
    if (auto it = find_entry(pending_, key); it != pending_.end())
        return it->text;
    if (auto it = find_entry(file_, key); it != file_.end())
        return it->text;
    return nullptr;
}

std::optional<json::Value> Store::get(const std::string& key) {
    Text text = get_text(key);
    if (!text)
        return std::nullopt;
    auto value = json::parse(*text, json::Positions::Discard);
    return value ? std::optional<json::Value>(std::move(*value)) : std::nullopt;
}

void Store::set(const std::string& key, const json::Value& value) {
    json::Writer w;
    json::write(w, value);
    auto text = std::make_shared<const std::string>(w.take());
    std::lock_guard lock(mutex_);
    if (auto it = find_entry(pending_, key); it != pending_.end())
        it->text = std::move(text);
    else
        pending_.push_back(Entry{key, std::move(text)});
}

bool Store::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    refresh_locked();
    auto it = find_entry(pending_, key);
    const bool there = it != pending_.end() ? it->text != nullptr : find_entry(file_, key) != file_.end();
    if (!there)
        return false;
    if (it != pending_.end())
        it->text = nullptr;
    else
        pending_.push_back(Entry{key, nullptr});
    return true;
}

std::expected<void, std::string> Store::save() {
    std::lock_guard lock(mutex_);
    // This attempt's keys: whatever happens to it, they are no longer
    // waiting, so a failed one is not carried by a later save.
    Entries attempt = std::move(pending_);
    pending_.clear();
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    // The page shows these texts: they name the store's file, and the log
    // holds where it lives.
    const std::string name = path_.filename().string();
    if (ec) {
        log::error(target, "cannot create {}: {}", path_.parent_path().string(), ec.message());
        return std::unexpected("cannot create the folder of " + name + ": " + ec.message());
    }
    // What the file holds now: read again only when another writer changed
    // it since this store last read or wrote it.
    auto now = stamp_of(path_);
    if (now && now != stamp_) {
        auto file = read_file();
        if (file && *file) {
            if (!keep_copy(**file))
                return std::unexpected("cannot write " + name +
                                       ": it holds values that cannot be read, and no copy of it could be made; it "
                                       "was left unchanged");
            file_ = std::move((*file)->entries);
        } else if (!file && file.error().parsed) {
            auto aside = nimbrel_core::utils::keep_aside(path_);
            if (!aside) {
                log::error(target, "Store file {} became unreadable ({}) and could not be moved aside: {}",
                           path_.string(), file.error().why, aside.error());
                return std::unexpected("cannot write " + name + ": it became unreadable (" + file.error().why +
                                       ") and could not be moved aside");
            }
            log::warn(target, "Store file {} became unreadable ({}); kept as {} before writing", path_.string(),
                      file.error().why, aside->string());
            kept_aside_ = *aside;
            kept_values_.clear();
        } else if (!file) {
            log::error(target, "cannot read {} before writing it: {}", path_.string(), file.error().why);
            return std::unexpected("cannot read " + name + " before writing it (" + file.error().why +
                                   "); it was left unchanged");
        }
    } else if (!now && errno != ENOENT) {
        // The file is there but cannot be looked at: it is not replaced blind.
        const std::string why = std::strerror(errno);
        log::error(target, "cannot read {} before writing it: {}", path_.string(), why);
        return std::unexpected("cannot read " + name + " before writing it (" + why + "); it was left unchanged");
    }
    Entries next = file_;
    for (auto& change : attempt) {
        auto it = find_entry(next, change.key);
        if (!change.text) {
            if (it != next.end())
                next.erase(it);
        } else if (it != next.end()) {
            it->text = change.text;
        } else {
            next.push_back(change);
        }
    }
    if (auto written = write_locked(next); !written)
        return written;
    file_ = std::move(next);
    return {};
}

std::expected<void, std::string> Store::write_locked(const Entries& next) {
    std::string out = "{";
    for (const auto& entry : next) {
        out += out.size() > 1 ? ",\n  " : "\n  ";
        json::append_string_literal(out, entry.key);
        out += ": ";
        json::append_pretty(out, *entry.text, 1);
    }
    out += next.empty() ? "}" : "\n}";
    if (auto written = nimbrel_core::utils::write_file_atomically(write_target(path_), out); !written) {
        log::error(target, "cannot write {}: {}", path_.string(), written.error());
        return std::unexpected("cannot write " + path_.filename().string() + ": " + written.error());
    }
    stamp_ = stamp_of(path_);
    return {};
}

std::expected<void, std::string> Store::reload() {
    std::lock_guard lock(mutex_);
    // Stamped before the read: a write that lands during it is read again later.
    auto stamp = stamp_of(path_);
    auto file = read_file();
    if (!file && !file.error().parsed)
        return std::unexpected("cannot read " + path_.string() + ": " + file.error().why);
    if (!file) {
        const std::string& why = file.error().why;
        auto aside = nimbrel_core::utils::keep_aside(path_);
        if (!aside)
            return std::unexpected("the store file " + path_.string() + " is unreadable (" + why +
                                   ") and could not be moved aside: " + aside.error());
        log::warn(target, "Store file {} is unreadable ({}); kept as {} and started empty", path_.string(), why,
                  aside->string());
        kept_aside_ = *aside;
        kept_values_.clear();
        file_.clear();
        pending_.clear();
        stamp_.reset();
        return {};
    }
    pending_.clear();
    file_.clear();
    stamp_ = stamp;
    if (!*file)
        return {};
    const bool kept = !(*file)->kept.empty();
    const bool copied = keep_copy(**file);
    file_ = std::move((*file)->entries);
    // Not copied, the values kept aside are in the file alone: unstamped, it
    // is read and copied again before a save writes over it.
    if (!copied) {
        stamp_.reset();
        return {};
    }
    // With the file copied aside, what could be read is written at once, so
    // that the next start does not copy the same file again.
    if (kept)
        if (auto written = write_locked(file_); !written)
            log::warn(target, "{}", written.error());
    return {};
}

std::optional<fs::path> Store::kept_aside() const {
    std::lock_guard lock(mutex_);
    return kept_aside_;
}

std::vector<KeptValue> Store::kept_values() const {
    std::lock_guard lock(mutex_);
    return kept_values_;
}

std::expected<std::shared_ptr<Store>, std::string> StoreRegistry::load(const std::string& name) {
    bool plain = !name.empty() && name.front() != '.' && name.size() <= 128 &&
                 name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                     std::string::npos;
    if (!plain)
        return std::unexpected("invalid store file name: " + name);
    std::error_code ec;
    if (fs::is_directory(folder_ / name, ec))
        return std::unexpected("cannot open the store file " + name +
                               ": the data folder holds a folder of that name, which was left unchanged");
    std::lock_guard lock(mutex_);
    if (auto it = stores_.find(name); it != stores_.end())
        return it->second;
    auto store = std::make_shared<Store>(folder_ / name);
    if (auto loaded = store->reload(); !loaded)
        return std::unexpected(loaded.error());
    stores_[name] = store;
    return store;
}

} // namespace nimbrel_shell
