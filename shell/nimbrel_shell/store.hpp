#pragma once

// The key-value store the pages keep their files in ("settings.json",
// "nimbrel.dat", ...): one JSON object a file in the application data
// folder. Every page and command that opens a file shares one in-memory
// instance of it; `save` writes the whole file atomically. A file that
// cannot be parsed is moved aside (and logged), never overwritten.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/value.hpp"

namespace nimbrel_shell {

class Store {
public:
    explicit Store(std::filesystem::path path) : path_(std::move(path)) {}

    std::optional<nimbrel_core::json::Value> get(const std::string& key) const;
    void set(const std::string& key, nimbrel_core::json::Value value);
    bool remove(const std::string& key);
    std::expected<void, std::string> save() const;
    const std::filesystem::path& path() const { return path_; }

    // Reads the file into this store; a missing file is an empty store.
    std::expected<void, std::string> reload();

    // The copy an unreadable file was moved to when this store started
    // empty because of it, so that the pages can say so.
    std::optional<std::filesystem::path> kept_aside() const;

private:
    std::filesystem::path path_;
    std::optional<std::filesystem::path> kept_aside_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, nimbrel_core::json::Value>> entries_;
};

class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The shared store of file `name` (a plain file name: letters, digits,
    // ".", "_" and "-", not starting with a dot), loaded on first use.
    std::expected<std::shared_ptr<Store>, std::string> load(const std::string& name);

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>> stores_;
};

} // namespace nimbrel_shell
