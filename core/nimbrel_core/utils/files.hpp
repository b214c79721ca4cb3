#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nimbrel_core::utils {

// Replaces `path` with `bytes` so that a reader sees the old content or the
// new, never a part: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the file is renamed over `path`. The folder must
// exist. The error is the system's description.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Moves a file that could not be read aside, next to it, as
// "<name>.corrupt-<UTC time stamp>", so that nothing overwrites it; returns
// the new path.
std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path);

} // namespace nimbrel_core::utils
