#include "nimbrel_core/utils/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <date/date.h>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_core::utils {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::random_device rd;
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    base::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd)
        return std::unexpected(std::string(std::strerror(errno)));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            fd.reset();
            ::unlink(temp.c_str());
            return std::unexpected(std::string(std::strerror(error)));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || !fd.close()) {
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
    // power loss can bring the old file back. The new file is in place
    // whatever the flush says, so a failed flush is no failed save.
    if (auto synced = sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
        !synced)
        logging::warn("nimbrel_core::utils::files", "Saved {} but could not flush its folder: {}", path.string(),
                      synced.error());
    return {};
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
    const base::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(std::string(std::strerror(errno)));
    // A file system that cannot sync a folder (EINVAL) keeps its own order.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

namespace {

// The writer's process id when `name` is one of ours: "<file>.tmp-<pid>-<n>".
std::optional<pid_t> temporary_writer(std::string_view name) {
    const auto mark = name.rfind(".tmp-");
    if (mark == std::string_view::npos || mark == 0)
        return std::nullopt;
    std::string_view rest = name.substr(mark + 5);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto all_digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 20 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view pid = rest.substr(0, dash), number = rest.substr(dash + 1);
    if (!all_digits(pid) || !all_digits(number) || pid.size() > 9)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool process_running(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

} // namespace

std::vector<std::filesystem::path> remove_stale_temporaries(const std::filesystem::path& folder,
                                                            std::chrono::seconds quiet_for) {
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        auto writer = temporary_writer(entry.path().filename().string());
        std::error_code status_ec;
        // Only plain files: never a link (whose target may be anyone's) nor a folder.
        if (!writer || !entry.is_regular_file(status_ec) || entry.is_symlink(status_ec))
            continue;
        // This process's own may be in the middle of a write. Another
        // running process's is left while it may still be written (the
        // process id may also be a new process's: then the file goes once
        // it has lain untouched long enough).
        if (*writer == ::getpid())
            continue;
        if (process_running(*writer)) {
            auto modified = entry.last_write_time(status_ec);
            if (status_ec || now - modified < quiet_for)
                continue;
        }
        if (std::filesystem::remove(entry.path(), status_ec) && !status_ec)
            removed.push_back(entry.path());
    }
    return removed;
}

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
    const base::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(std::string(std::strerror(errno)));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(text));
}

namespace {

// "<name>.corrupt-<UTC time stamp>", with a number when that name is taken
// (two bad files in one second), so that no earlier copy is lost.
std::filesystem::path aside_name(const std::filesystem::path& path) {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::filesystem::path stem = path;
    stem += ".corrupt-" + date::format("%Y%m%dT%H%M%SZ", now);
    std::filesystem::path aside = stem;
    for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) {
        aside = stem;
        aside += "-" + std::to_string(n);
    }
    return aside;
}

} // namespace

std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path) {
    std::filesystem::path aside = aside_name(path);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec)
        return std::unexpected(ec.message());
    return aside;
}

std::expected<std::filesystem::path, std::string> keep_copy_aside(const std::filesystem::path& path,
                                                                   std::string_view bytes) {
    std::filesystem::path aside = aside_name(path);
    if (auto written = write_file_atomically(aside, bytes); !written)
        return std::unexpected(written.error());
    return aside;
}

} // namespace nimbrel_core::utils
