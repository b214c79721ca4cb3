#pragma once

// The key-value store the pages keep their files in ("settings.json",
// "nimbrel.dat", ...): one JSON object a file in the application data
// folder. Every page and command that opens a file shares one in-memory
// instance of it; `save` writes the whole file atomically. A file that
// cannot be parsed is moved aside (and logged), never overwritten.
//
// The file, not the memory, is the truth: another writer (a second process,
// a hand edit) may change it at any time. A read picks up what the file
// holds now, and a save lays only the keys this store changed since its
// last save over what the file holds, so every other key keeps the file's
// value. The file is read again only when it is no longer the version this
// store last read or wrote (its device, inode, size or times differ).
//
// Values are held as their JSON text, without white space: a list of fifty
// thousand people is its twenty megabytes, not a tree of ten times that,
// and a read hands the page that text as it is.

#include <sys/types.h>

#include <cstddef>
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

// A value of a well-formed file that the store could not hold (a number no
// double holds, containers nested deeper than the reader allows, half a
// surrogate pair), kept aside with a copy of the file while every other
// value was read. One item of a top-level list is kept aside on its own;
// any other value with its whole key.
struct KeptValue {
    std::string key;
    // The item's place in the key's list (from 0), when one item was kept.
    std::optional<std::size_t> index;
    // The item's own "id" and "name" texts, when it has them.
    std::string id, name;
    // What the store could not hold: "a number out of range", ...
    std::string why;
    bool operator==(const KeptValue&) const = default;
};

class Store {
public:
    using Text = std::shared_ptr<const std::string>;

    explicit Store(std::filesystem::path path) : path_(std::move(path)) {}

    // The JSON text the file holds for `key` now (or this store's own unsaved
    // change of it), or null.
    Text get_text(const std::string& key);
    // The same, read into a value (for small values and tests).
    std::optional<nimbrel_core::json::Value> get(const std::string& key);
    void set(const std::string& key, const nimbrel_core::json::Value& value);
    bool remove(const std::string& key);
    // Writes the keys changed since the last save over what the file holds.
    // The keys of a save that fails are not saved: they go back to what the
    // file holds and are written only when they are set again, never with
    // the next save of another key.
    [[nodiscard]] std::expected<void, std::string> save();
    const std::filesystem::path& path() const { return path_; }

    // Reads the file into this store; a missing file is an empty store.
    [[nodiscard]] std::expected<void, std::string> reload();

    // The copy an unreadable file was moved to when this store started
    // empty because of it, or the copy of a file some of whose values were
    // kept aside, so that the pages can say so.
    std::optional<std::filesystem::path> kept_aside() const;
    // The values kept aside with that copy.
    std::vector<KeptValue> kept_values() const;
    // How many times this store has read its file.
    std::size_t file_reads() const {
        std::lock_guard lock(mutex_);
        return file_reads_;
    }

private:
    struct Entry {
        std::string key;
        Text text; // null: removed (in `pending_` only)
    };
    using Entries = std::vector<Entry>;
    // Which version of the file this store last read or wrote.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified_ns = 0, changed_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp_of(const std::filesystem::path& path);
    // The file's entries and what was kept aside of them, nothing for a
    // missing file, or why it cannot be used.
    struct Read {
        Entries entries;
        std::vector<KeptValue> kept;
        std::string text; // the file as read, for its copy
    };
    struct [[nodiscard]] Unreadable {
        std::string why;
        bool parsed = false; // it was read but is no JSON object
    };
    [[nodiscard]] std::expected<std::optional<Read>, Unreadable> read_file() const;
    // Copies the file as read aside when values of it were kept aside;
    // false when that copy could not be made.
    [[nodiscard]] bool keep_copy(const Read& read);
    void refresh_locked();
    // Writes `entries` as the file, pretty printed, through a link.
    [[nodiscard]] std::expected<void, std::string> write_locked(const Entries& entries);

    std::filesystem::path path_;
    std::optional<std::filesystem::path> kept_aside_;
    std::vector<KeptValue> kept_values_;
    mutable std::mutex mutex_;
    // What the file holds, as this store last read or wrote it.
    Entries file_;
    // Keys set or removed since the last save, in the order first changed.
    Entries pending_;
    std::optional<Stamp> stamp_;
    mutable std::size_t file_reads_ = 0;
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
