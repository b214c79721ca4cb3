#pragma once

// The key-value store the pages keep their files in ("settings.json",
// "nimbrel.dat", ...): one JSON object a file in the application data
// folder. Every page and command that opens a file shares one in-memory
// instance of it; `save` writes the whole file atomically. A file that
// cannot be parsed is moved aside (and logged), never overwritten.
//
// The file, not the memory, is the truth: another writer (a second process,
// a hand edit) may change it at any time. A read picks up what the file
// holds now, and a save re-reads the file it replaces, so that only the keys
// this store changed since its last save overwrite the file's values and
// every other key keeps what the file holds.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nimbrel_core/json/value.hpp"

namespace nimbrel_shell {

class Store {
public:
    explicit Store(std::filesystem::path path) : path_(std::move(path)) {}

    // The value the file holds for `key` now (or this store's own unsaved
    // change of it).
    std::optional<nimbrel_core::json::Value> get(const std::string& key);
    void set(const std::string& key, nimbrel_core::json::Value value);
    bool remove(const std::string& key);
    [[nodiscard]] std::expected<void, std::string> save();
    const std::filesystem::path& path() const { return path_; }

    // Reads the file into this store; a missing file is an empty store.
    [[nodiscard]] std::expected<void, std::string> reload();

    // The copy an unreadable file was moved to when this store started
    // empty because of it, so that the pages can say so.
    std::optional<std::filesystem::path> kept_aside() const;

private:
    using Entries = std::vector<std::pair<std::string, nimbrel_core::json::Value>>;
    // Which version of the file this store last read or wrote.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified_ns = 0, changed_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp_of(const std::filesystem::path& path);
    // The file's entries, nothing for a missing file, or why it cannot be used.
    struct [[nodiscard]] Unreadable {
        std::string why;
        bool parsed = false; // it was read but is no JSON object
    };
    [[nodiscard]] std::expected<std::optional<Entries>, Unreadable> read_file() const;
    // The file's entries with this store's unsaved changes laid over them.
    Entries merged(const Entries& file) const;
    void refresh_locked();

    std::filesystem::path path_;
    std::optional<std::filesystem::path> kept_aside_;
    mutable std::mutex mutex_;
    Entries entries_;
    // Keys set or removed since the last save.
    std::set<std::string> changed_;
    std::optional<Stamp> stamp_;
};

class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The shared store of file `name` (a plain file name: letters, digits,
    // ".", "_" and "-", not starting with a dot), loaded on first use. A
    // name that is a folder in the data folder is refused: the folder is
    // not a store file, and moving it aside would hide what it holds.
    [[nodiscard]] std::expected<std::shared_ptr<Store>, std::string> load(const std::string& name);

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>> stores_;
};

} // namespace nimbrel_shell
