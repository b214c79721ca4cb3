#include "nimbrel_shell/store.hpp"

#include <fstream>
#include <sstream>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_shell::store";

std::optional<json::Value> Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return std::nullopt;
}

void Store::set(const std::string& key, json::Value value) {
    std::lock_guard lock(mutex_);
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = std::move(value);
            return;
        }
    entries_.emplace_back(key, std::move(value));
}

bool Store::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    return false;
}

std::expected<void, std::string> Store::save() const {
    json::Writer w(json::Style::Pretty);
    {
        std::lock_guard lock(mutex_);
        w.begin_object();
        for (const auto& [k, v] : entries_) {
            w.key(k);
            json::write(w, v);
        }
        w.end_object();
    }
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    // The page shows these texts: they name the store's file, and the log
    // holds where it lives.
    if (ec) {
        log::error(target, "cannot create {}: {}", path_.parent_path().string(), ec.message());
        return std::unexpected("cannot create the folder of " + path_.filename().string() + ": " + ec.message());
    }
    auto text = w.take();
    if (auto written = nimbrel_core::utils::write_file_atomically(path_, text); !written) {
        log::error(target, "cannot write {}: {}", path_.string(), written.error());
        return std::unexpected("cannot write " + path_.filename().string() + ": " + written.error());
    }
    return {};
}

std::expected<void, std::string> Store::reload() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec))
        return {};
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + path_.string());
    std::stringstream ss;
    ss << in.rdbuf();
    auto value = json::parse(ss.str());
    if (!value || value->kind != json::Value::Kind::Object) {
        std::string why = value ? std::string("not a JSON object") : value.error().to_string();
        auto aside = nimbrel_core::utils::keep_aside(path_);
        if (!aside)
            return std::unexpected("the store file " + path_.string() + " is unreadable (" + why +
                                   ") and could not be moved aside: " + aside.error());
        log::warn(target, "Store file {} is unreadable ({}); kept as {} and started empty", path_.string(), why,
                  aside->string());
        std::lock_guard lock(mutex_);
        kept_aside_ = *aside;
        return {};
    }
    std::lock_guard lock(mutex_);
    entries_.clear();
    for (auto& m : value->members) {
        bool replaced = false;
        for (auto& [k, v] : entries_)
            if (k == m.key) {
                v = m.value;
                replaced = true;
            }
        if (!replaced)
            entries_.emplace_back(m.key, m.value);
    }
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
