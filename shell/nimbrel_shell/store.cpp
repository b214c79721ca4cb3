#include "nimbrel_shell/store.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_shell::store";

namespace {

template <class Entries>
auto find_entry(Entries& entries, const std::string& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
}

} // namespace

std::optional<Store::Stamp> Store::stamp_of(const std::filesystem::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                 static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

std::expected<std::optional<Store::Entries>, Store::Unreadable> Store::read_file() const {
    auto read = nimbrel_core::utils::read_file(path_);
    if (!read)
        return std::unexpected(Unreadable{read.error()});
    if (!*read)
        return std::optional<Entries>();
    const std::string& text = **read;
    auto value = json::parse(text, json::Positions::Discard);
    if (!value || value->kind != json::Value::Kind::Object)
        return std::unexpected(Unreadable{value ? std::string("not a JSON object") : value.error().to_string(), true});
    Entries entries;
    for (auto& m : value->members) {
        // A repeated key keeps its first place and its last value.
        if (auto it = find_entry(entries, m.key); it != entries.end())
            it->second = std::move(m.value);
        else
            entries.emplace_back(std::move(m.key), std::move(m.value));
    }
    return std::optional<Entries>(std::move(entries));
}

Store::Entries Store::merged(const Entries& file) const {
    Entries out;
    for (const auto& [k, v] : file) {
        if (!changed_.contains(k)) {
            out.emplace_back(k, v);
        } else if (auto mine = find_entry(entries_, k); mine != entries_.end()) {
            out.emplace_back(k, mine->second);
        }
    }
    for (const auto& [k, v] : entries_)
        if (changed_.contains(k) && find_entry(out, k) == out.end())
            out.emplace_back(k, v);
    return out;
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
    stamp_ = now;
    if (!file) {
        log::warn(target, "Store file {} changed and cannot be read now ({}); keeping what was read before",
                  path_.string(), file.error().why);
        return;
    }
    if (*file)
        entries_ = merged(**file);
}

std::optional<json::Value> Store::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    refresh_locked();
    if (auto it = find_entry(entries_, key); it != entries_.end())
        return it->second;
    return std::nullopt;
}

void Store::set(const std::string& key, json::Value value) {
    std::lock_guard lock(mutex_);
    changed_.insert(key);
    if (auto it = find_entry(entries_, key); it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

bool Store::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    refresh_locked();
    auto it = find_entry(entries_, key);
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    changed_.insert(key);
    return true;
}

std::expected<void, std::string> Store::save() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    // The page shows these texts: they name the store's file, and the log
    // holds where it lives.
    const std::string name = path_.filename().string();
    if (ec) {
        log::error(target, "cannot create {}: {}", path_.parent_path().string(), ec.message());
        return std::unexpected("cannot create the folder of " + name + ": " + ec.message());
    }
    // What the file holds now, with this store's changes over it.
    Entries next = entries_;
    auto file = read_file();
    if (file && *file) {
        next = merged(**file);
    } else if (!file && file.error().parsed) {
        auto aside = nimbrel_core::utils::keep_aside(path_);
        if (!aside) {
            log::error(target, "Store file {} became unreadable ({}) and could not be moved aside: {}", path_.string(),
                       file.error().why, aside.error());
            return std::unexpected("cannot write " + name + ": it became unreadable (" + file.error().why +
                                   ") and could not be moved aside");
        }
        log::warn(target, "Store file {} became unreadable ({}); kept as {} before writing", path_.string(),
                  file.error().why, aside->string());
        kept_aside_ = *aside;
    } else if (!file) {
        log::error(target, "cannot read {} before writing it: {}", path_.string(), file.error().why);
        return std::unexpected("cannot read " + name + " before writing it (" + file.error().why +
                               "); it was left unchanged");
    }
    json::Writer w(json::Style::Pretty);
    w.begin_object();
    for (const auto& [k, v] : next) {
        w.key(k);
        json::write(w, v);
    }
    w.end_object();
    if (auto written = nimbrel_core::utils::write_file_atomically(path_, w.take()); !written) {
        log::error(target, "cannot write {}: {}", path_.string(), written.error());
        return std::unexpected("cannot write " + name + ": " + written.error());
    }
    entries_ = std::move(next);
    changed_.clear();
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
        entries_.clear();
        stamp_.reset();
        return {};
    }
    entries_ = *file ? std::move(**file) : Entries{};
    changed_.clear();
    stamp_ = stamp;
    return {};
}

std::optional<std::filesystem::path> Store::kept_aside() const {
    std::lock_guard lock(mutex_);
    return kept_aside_;
}

std::expected<std::shared_ptr<Store>, std::string> StoreRegistry::load(const std::string& name) {
    bool plain = !name.empty() && name.front() != '.' && name.size() <= 128 &&
                 name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                     std::string::npos;
    if (!plain)
        return std::unexpected("invalid store file name: " + name);
    std::error_code ec;
    if (std::filesystem::is_directory(folder_ / name, ec))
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
