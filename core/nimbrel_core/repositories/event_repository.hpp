#pragma once

// The on-disk cache of calculated sky events: one pretty-printed JSON file
// for each event type and year ("mercury_retrograde_2025.json"). The files
// are the whole cache; nothing is kept in memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::repositories {

// "mercury_retrograde" for `MercuryRetrograde`.
std::string_view file_key(models::EventType type);

class EventRepository {
public:
    explicit EventRepository(std::filesystem::path storage_dir) : storage_dir_(std::move(storage_dir)) {}

    const std::filesystem::path& storage_dir() const { return storage_dir_; }

    // The file that holds `type` for `year`.
    std::filesystem::path event_path(models::EventType type, std::uint32_t year) const;

    // The stored event, or none when there is no file. A file that cannot be
    // read is an `EventStorageError`; one that is not a valid event, or holds
    // another year, an `EventParsingError`. A bad file stays where it is.
    [[nodiscard]] Result<std::optional<models::MundaneEvent>> get_event(models::EventType type,
                                                                        std::uint32_t year) const;

    // Writes `event` to its year's file, creating the directory when needed.
    // The file is replaced atomically, so a reader never sees half of it. An
    // existing file that does not hold a valid event is moved aside first
    // (and the log says where), never overwritten.
    [[nodiscard]] Result<void> save_event(const models::MundaneEvent& event) const;

    // Removes the year's file; succeeds also when there was none.
    [[nodiscard]] Result<void> delete_event(models::EventType type, std::uint32_t year) const;

private:
    std::filesystem::path storage_dir_;
};

} // namespace nimbrel_core::repositories
