#include "nimbrel_core/utils/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <date/date.h>

namespace nimbrel_core::utils {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::random_device rd;
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(std::string(std::strerror(error)));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(std::string(std::strerror(error)));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(std::string(std::strerror(error)));
    }
    // The rename lives in the folder: until the folder is on disk too, a
    // power loss can bring the old file back.
    return sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    // A file system that cannot sync a folder (EINVAL) keeps its own order.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        int error = errno;
        ::close(fd);
        return std::unexpected(std::string(std::strerror(error)));
    }
    ::close(fd);
    return {};
}

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(error)));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path) {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::filesystem::path stem = path;
    stem += ".corrupt-" + date::format("%Y%m%dT%H%M%SZ", now);
    // A rename replaces its target, so a name already taken (two bad files
    // in one second) gets a number rather than losing the earlier copy.
    std::filesystem::path aside = stem;
    for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) {
        aside = stem;
        aside += "-" + std::to_string(n);
    }
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec)
        return std::unexpected(ec.message());
    return aside;
}

} // namespace nimbrel_core::utils
