#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel_core::utils {

// Replaces `path` with `bytes` so that a reader sees the old content or the
// new, never a part: the bytes go to a temporary file in the same folder
// ("<name>.tmp-<process id>-<random number>"), are flushed to disk, the file
// is renamed over `path` and the folder is flushed, so that the rename
// survives a power loss. The folder must exist. The error is the system's
// description; a folder that cannot be flushed after the rename is logged,
// not an error (the new content is in place).
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view bytes);

// Flushes a folder's entries (a rename or a new file in it) to disk.
[[nodiscard]] std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Deletes the temporary files `write_file_atomically` left in `folder` (not
// below it) when its process died before the rename. Kept: any other name,
// links and folders, this process's own, and those of a running process
// that were written to within `quiet_for`. Returns what went.
std::vector<std::filesystem::path> remove_stale_temporaries(const std::filesystem::path& folder,
                                                            std::chrono::seconds quiet_for = std::chrono::minutes(10));

// The whole content of `path`, nothing when there is no such file, or the
// system's description of why it cannot be read (a folder, no permission,
// a read error). Never throws, unlike a stream that meets a read error.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path);

// Moves a file that could not be read aside, next to it, as
// "<name>.corrupt-<UTC time stamp>", so that nothing overwrites it; returns
// the new path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path);

// Writes `bytes`, the content a file held when some of it could not be
// used, next to `path` under the name `keep_aside` gives; returns that path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_copy_aside(const std::filesystem::path& path,
                                                                                std::string_view bytes);

} // namespace nimbrel_core::utils
