/*
 * Stores calculated events as JSON files, with the path derived from the event type and year
 * alone. Loading checks that the path exists, reads the text, parses it and then compares the year
 * inside with the year asked for. Saving makes the directory, serializes the event, moves an
 * unreadable old file out of the way and then writes the new one; that order keeps a failed early
 * step from touching the old file. Failures are logged here and returned as storage or parsing
 * errors. The methods share no state but the storage directory.
 */
#include "nimbrel_core/repositories/event_repository.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_core::repositories {

namespace log = nimbrel_core::logging;
namespace fs = std::filesystem;
using models::EventType;
using models::MundaneEvent;

namespace {

constexpr std::string_view target = "nimbrel_core::repositories::event_repository";

// "Nothing at the path" covers every reason the metadata cannot be read, so a
// dangling link or an unreadable parent counts as a miss, not an error.
bool exists_at(const fs::path& path) {
    // The overload with an error code reports failure through `ec` instead of throwing, which lets
    // a failed lookup become a plain false.
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

// Plain system reads, so that a directory or an unreadable file reports the
// system's own reason rather than reading as empty text.
[[nodiscard]] std::expected<std::string, std::string> read_text(const fs::path& path) {
    // Reads errno at the moment of the call, so it has to run straight after the failed system
    // call, before anything else can change errno.
    auto system_error = [] { return std::error_code(errno, std::generic_category()).message(); };
    // Opening a directory for reading succeeds on POSIX systems; it is the first read that then
    // fails with the system's reason. The close-on-exec flag keeps the descriptor out of programs
    // this process starts.
    const base::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(system_error());
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal arriving before any data was read is no failure, so the read is tried
            // again.
            if (errno == EINTR)
                continue;
            return std::unexpected(system_error());
        }
        // A read of zero bytes marks the end of the file; an empty file therefore yields empty
        // text, which is left to the JSON parser to judge.
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

// The key is part of the file name on disk, so changing one makes existing files unreachable. A
// new event type needs its own case, or it would share the "unknown" files.
std::string_view file_key(EventType type) {
    switch (type) {
    case EventType::MercuryRetrograde: return "mercury_retrograde";
    }
    return "unknown";
}

// The year is written without padding: 2025 gives "mercury_retrograde_2025.json" and 33 gives
// "mercury_retrograde_33.json".
fs::path EventRepository::event_path(EventType type, std::uint32_t year) const {
    return storage_dir_ / (std::string(file_key(type)) + "_" + std::to_string(year) + ".json");
}

Result<std::optional<MundaneEvent>> EventRepository::get_event(EventType type, std::uint32_t year) const {
    const auto path = event_path(type, year);
    const auto name = models::to_string(type);
    if (!exists_at(path)) {
        log::debug(target, "Event cache miss: {} for year {} not found", name, year);
        // A miss is a successful result holding an empty optional, which callers must tell apart
        // from an error.
        return std::optional<MundaneEvent>{};
    }
    log::debug(target, "Event cache hit: Loading {} for year {} from {}", name, year, path.string());

    auto text = read_text(path);
    if (!text) {
        auto message = "Failed to read event file " + path.string() + ": " + text.error();
        log::error(target, "{}", message);
        return fail(NimbrelError::event_storage(message));
    }
    auto event = json::from_text<MundaneEvent>(*text);
    if (!event) {
        auto message = "Failed to parse event data from " + path.string() + ": " + event.error().to_string();
        log::error(target, "{}", message);
        return fail(NimbrelError::event_parsing(message));
    }
    // The file name is no proof of the content: a file copied or renamed to another year still
    // parses, and this check keeps it from being served as that year.
    if (event->year != year) {
        log::error(target, "Year mismatch in {}: expected {}, found {}", path.string(), year, event->year);
        return fail(NimbrelError::event_parsing("Year mismatch: expected " + std::to_string(year) + ", found " +
                                                std::to_string(event->year)));
    }
    log::info(target, "Successfully loaded {} for year {} with {} periods", name, year, event->periods.size());
    return std::optional<MundaneEvent>(std::move(*event));
}

Result<void> EventRepository::save_event(const MundaneEvent& event) const {
    const auto name = models::to_string(event.event_type);
    log::debug(target, "Saving {} for year {} with {} periods", name, event.year, event.periods.size());

    if (!exists_at(storage_dir_)) {
        log::debug(target, "Creating storage directory: {}", storage_dir_.string());
        std::error_code ec;
        fs::create_directories(storage_dir_, ec);
        if (ec) {
            auto message = "Failed to create storage directory " + storage_dir_.string() + ": " + ec.message();
            log::error(target, "{}", message);
            return fail(NimbrelError::event_storage(message));
        }
    }

    const auto path = event_path(event.event_type, event.year);
    // Serialized before the old file is examined, so an event that cannot be turned into text
    // leaves that file where it was.
    auto text = json::to_text(event, json::Style::Pretty);
    if (!text) {
        auto message = "Failed to serialize event data: " + text.error().to_string();
        log::error(target, "{}", message);
        return fail(NimbrelError::event_parsing(message));
    }

    // A file we cannot make sense of may be the only copy of someone's data
    // or evidence of a fault; it is moved aside rather than written over.
    if (exists_at(path)) {
        auto old = read_text(path);
        // Both a failed read and a failed parse count as unreadable; the parsed value itself is
        // dropped.
        if (!old || !json::from_text<MundaneEvent>(*old)) {
            // If the old file cannot be moved, the save stops here, because going on would write
            // over it.
            auto aside = utils::keep_aside(path);
            if (!aside) {
                auto message = "Failed to write event file " + path.string() +
                               ": the unreadable file there could not be kept aside: " + aside.error();
                log::error(target, "{}", message);
                return fail(NimbrelError::event_storage(message));
            }
            log::warn(target, "Kept unreadable event file {} aside as {}", path.string(), aside->string());
        }
    }

    if (auto written = utils::write_file_atomically(path, *text); !written) {
        auto message = "Failed to write event file " + path.string() + ": " + written.error();
        log::error(target, "{}", message);
        return fail(NimbrelError::event_storage(message));
    }
    log::info(target, "Successfully saved {} for year {} to {}", name, event.year, path.string());
    return {};
}

Result<void> EventRepository::delete_event(EventType type, std::uint32_t year) const {
    const auto path = event_path(type, year);
    if (!exists_at(path)) {
        log::debug(target, "Event file already deleted or doesn't exist: {}", path.string());
        return {};
    }
    log::info(target, "Deleting event file: {}", path.string());
    std::error_code ec;
    // Should the file vanish after the check above, remove reports no error, so the call still
    // succeeds.
    fs::remove(path, ec);
    if (ec) {
        auto message = "Failed to delete event file " + path.string() + ": " + ec.message();
        log::error(target, "{}", message);
        return fail(NimbrelError::event_storage(message));
    }
    log::info(target, "Successfully deleted {} for year {}", models::to_string(type), year);
    return {};
}

} // namespace nimbrel_core::repositories
