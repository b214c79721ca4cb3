#include "nimbrel_core/astrolog/engine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/ephemeris_check.hpp"
#include "nimbrel_core/base/fd.hpp"
#include "nimbrel_core/astrolog/listing_check.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

extern char** environ;

namespace nimbrel_core::astrolog {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::engine";
constexpr std::array<std::string_view, 3> ephemeris_files = {"seas_18.se1", "semo_18.se1", "sepl_18.se1"};
constexpr std::uintmax_t small_binary_bytes = 100000;
// Far above any real listing (a year's search is a few kilobytes); an
// engine that prints more is stopped before it can exhaust memory.
constexpr std::size_t max_output_bytes = 8u << 20;

// The parent of `p`, or nothing for a root (or empty) path.
std::optional<fs::path> parent_of(const fs::path& p) {
    if (!p.has_relative_path())
        return std::nullopt;
    return p.parent_path();
}

bool exists_following_links(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string errno_text(int error) { return std::strerror(error); }

using base::Fd;

struct Pipe {
    Fd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(errno_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

struct RawOutput {
    std::string out, err;
    int wait_status = 0;
};

// How a run failed apart from a status of its own: stopped at its deadline,
// stopped for printing too much, or never started because its program is
// gone or cannot be run (the installation, not the input, is at fault).
enum class RunFailure { Timeout, TooMuchOutput, ProgramMissing };

// The result of one process run: output, a start or read failure text, or
// the time limit.
using RunResult = std::expected<RawOutput, std::variant<std::string, RunFailure>>;

ExitStatus decode_status(int status) {
    ExitStatus s;
    if (WIFSIGNALED(status)) {
        s.kind = ExitStatus::Kind::Signaled;
        s.code = WTERMSIG(status);
        s.core_dumped = WCOREDUMP(status);
    } else {
        s.code = WEXITSTATUS(status);
    }
    return s;
}

// The engine reads and writes numbers with a decimal point. The user's
// locale (a decimal comma in de_DE) would reach an engine that takes it, as
// programs that call setlocale do, so every run gets one that writes a point
// and keeps UTF-8 text.
constexpr std::string_view engine_locale = "LC_ALL=C.UTF-8";

std::vector<std::string> child_environment(const EngineCommand& command) {
    std::vector<std::string> env;
    bool locale_given = false;
    for (const auto& [k, v] : command.environment)
        locale_given = locale_given || k == "LC_ALL";
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        bool replaced = name == "LC_ALL";
        for (const auto& [k, v] : command.environment)
            replaced = replaced || k == name;
        if (!replaced)
            env.emplace_back(entry);
    }
    if (!locale_given)
        env.emplace_back(engine_locale);
    for (const auto& [k, v] : command.environment)
        env.push_back(k + "=" + v);
    return env;
}

RunResult run_process(const EngineCommand& command, std::chrono::steady_clock::time_point deadline) {
    // An argument cannot carry a NUL through exec: it would be cut there
    // and the engine would read another value than the one asked for.
    for (const auto& a : command.arguments)
        if (a.find('\0') != std::string::npos)
            return std::unexpected(std::string("An argument holds a NUL character"));
    auto out_pipe = make_pipe();
    auto err_pipe = make_pipe();
    auto in_pipe = make_pipe();
    if (!out_pipe || !err_pipe || !in_pipe)
        return std::unexpected(!out_pipe ? out_pipe.error() : !err_pipe ? err_pipe.error() : in_pipe.error());
    // The child reads an input that is already at its end.
    in_pipe->write.reset();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe->read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe->write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe->write.get(), 2);
    if (command.working_directory)
        posix_spawn_file_actions_addchdir_np(&actions, command.working_directory->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that a time-out can stop the engine and
    // anything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> env = child_environment(command);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = command.program.string();
    std::vector<std::string> args_copy = command.arguments;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : args_copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    bool search_path = program.find('/') == std::string::npos;
    int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                         : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    out_pipe->write.reset();
    err_pipe->write.reset();
    in_pipe->read.reset();
    if (rc != 0) {
        // The program's path is for the log; the error reaches the pages.
        logging::error(log_target, "Could not start {}: {}", program, errno_text(rc));
        if (rc == ENOENT || rc == EACCES || rc == ENOEXEC || rc == ENOTDIR)
            return std::unexpected(RunFailure::ProgramMissing);
        return std::unexpected(errno_text(rc));
    }

    // Exits can be waited for in the same poll through a pidfd; without one
    // (old kernels) the loop polls the exit every few milliseconds.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    RawOutput raw;
    bool out_open = true, err_open = true, exited = false;
    std::array<char, 65536> buffer;
    auto reap = [&](int flags) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, flags);
        if (r == pid) {
            raw.wait_status = status;
            exited = true;
        }
    };
    while (out_open || err_open || !exited) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::kill(-pid, SIGKILL);
            if (!exited)
                reap(0);
            return std::unexpected(RunFailure::Timeout);
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[3];
        nfds_t n = 0;
        int out_index = -1, err_index = -1, pid_index = -1;
        if (out_open) {
            out_index = static_cast<int>(n);
            fds[n++] = {out_pipe->read.get(), POLLIN, 0};
        }
        if (err_open) {
            err_index = static_cast<int>(n);
            fds[n++] = {err_pipe->read.get(), POLLIN, 0};
        }
        int wait_ms = static_cast<int>(std::min<long long>(left, 1000));
        if (!exited) {
            if (pidfd.get() >= 0) {
                pid_index = static_cast<int>(n);
                fds[n++] = {pidfd.get(), POLLIN, 0};
            } else {
                wait_ms = std::min(wait_ms, 5);
            }
        }
        int ready = ::poll(fds, n, wait_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::kill(-pid, SIGKILL);
            reap(0);
            return std::unexpected(errno_text(error));
        }
        auto drain = [&](int index, Fd& fd, std::string& into, bool& open) -> std::optional<std::string> {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                return std::nullopt;
            ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got > 0)
                into.append(buffer.data(), static_cast<std::size_t>(got));
            else if (got == 0)
                open = false;
            else if (errno != EINTR && errno != EAGAIN)
                return errno_text(errno);
            return std::nullopt;
        };
        if (auto e = drain(out_index, out_pipe->read, raw.out, out_open)) {
            ::kill(-pid, SIGKILL);
            reap(0);
            return std::unexpected(*e);
        }
        if (auto e = drain(err_index, err_pipe->read, raw.err, err_open)) {
            ::kill(-pid, SIGKILL);
            reap(0);
            return std::unexpected(*e);
        }
        if (raw.out.size() + raw.err.size() > max_output_bytes) {
            ::kill(-pid, SIGKILL);
            if (!exited)
                reap(0);
            return std::unexpected(RunFailure::TooMuchOutput);
        }
        if (!exited && (pid_index < 0 || (fds[pid_index].revents & POLLIN)))
            reap(WNOHANG);
    }
    return raw;
}

} // namespace

std::string ExitStatus::to_string() const {
    if (kind == Kind::Exited)
        return "exit status: " + std::to_string(code);
    std::string out = "signal: " + std::to_string(code);
    if (const char* abbrev = ::sigabbrev_np(code))
        out += std::string(" (SIG") + abbrev + ")";
    if (core_dumped)
        out += " (core dumped)";
    return out;
}

Result<AstrologEngine> AstrologEngine::create() {
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fail(NimbrelError::file_system("Failed to get executable path: " + ec.message()));
    return create_for_executable(executable);
}

Result<AstrologEngine> AstrologEngine::create_for_executable(const fs::path& executable) {
    logging::debug(log_target, "Executable path: {}", executable.string());
    std::vector<fs::path> candidates;
    auto exe_dir = parent_of(executable);
    if (exe_dir) {
        if (auto contents = parent_of(*exe_dir)) {
            candidates.push_back(*contents / "Resources" / "resources");
            candidates.push_back(*contents / "Resources");
        }
        candidates.push_back(*exe_dir / "resources");
    }
    for (const auto& candidate : candidates) {
        logging::debug(log_target, "Checking production resource directory: {}", candidate.string());
        if (!exists_following_links(candidate) || !exists_following_links(candidate / "bin" / "astrolog"))
            continue;
        logging::info(log_target, "Found production resources at: {}", candidate.string());
        AstrologEngine engine(candidate / "bin" / "astrolog", candidate / "ephemeris",
                              candidate / "config" / "astrolog.as");
        logging::info(log_target, "Astrolog engine paths:");
        logging::info(log_target, "  Binary: {}", engine.binary_path_.string());
        logging::info(log_target, "  Ephemeris: {}", engine.ephemeris_path_.string());
        logging::info(log_target, "  Config: {}", engine.config_path_.string());
        TRY(engine.validate_installation());
        return engine;
    }
    logging::error(log_target, "Production resource directory not found. Checked locations:");
    for (const auto& candidate : candidates)
        logging::error(log_target, "  - {} (exists: {})", candidate.string(), exists_following_links(candidate));
    // No engine anywhere is the engine missing from the installation: the
    // user is told so and how to restore it, not to check permissions.
    logging::error(log_target, "Could not find bundled resources directory. The app may not be properly packaged.");
    return fail(AstrologError::binary_not_found(
        candidates.empty() ? executable.string() : (candidates.back() / "bin" / "astrolog").string()));
}

Result<void> AstrologEngine::validate_installation() const {
    struct stat st {};
    if (::stat(binary_path_.c_str(), &st) != 0) {
        logging::error(log_target, "Astrolog binary not found at: {}", binary_path_.string());
        return fail(AstrologError::binary_not_found("Binary not found at: " + binary_path_.string()));
    }
    if (::stat(binary_path_.c_str(), &st) != 0)
        return fail(NimbrelError::file_system("Cannot read binary metadata: " + errno_text(errno)));
    // An engine that is not an executable file cannot run: for the user it
    // is missing as much as an absent one, with the same remedy.
    if (!S_ISREG(st.st_mode)) {
        logging::error(log_target, "Path is not a file: {}", binary_path_.string());
        return fail(AstrologError::binary_not_found(binary_path_.string()));
    }
    if ((st.st_mode & 0111) == 0) {
        logging::error(log_target, "Binary is not executable: {}", binary_path_.string());
        return fail(AstrologError::binary_not_found(binary_path_.string()));
    }
    if (static_cast<std::uintmax_t>(st.st_size) < small_binary_bytes)
        logging::warn(log_target, "Astrolog binary seems small ({} bytes), may be corrupted", st.st_size);
    logging::info(log_target, "Astrolog binary validated at: {}", binary_path_.string());
    TRY(validate_ephemeris());
    logging::info(log_target, "Astrolog installation validation successful");
    return {};
}

Result<void> AstrologEngine::validate_ephemeris() const {
    if (!exists_following_links(ephemeris_path_)) {
        logging::error(log_target, "Ephemeris directory not found at: {}", ephemeris_path_.string());
        return fail(AstrologError::ephemeris_not_found());
    }
    logging::info(log_target, "Ephemeris directory found at: {}", ephemeris_path_.string());
    for (auto name : ephemeris_files) {
        fs::path file = ephemeris_path_ / name;
        if (!exists_following_links(file)) {
            logging::error(log_target, "Required ephemeris file not found: {}", file.string());
            return fail(AstrologError::ephemeris_not_found());
        }
    }
    logging::info(log_target, "All required ephemeris files found");
    // A damaged file gives charts that look right: each shipped file is
    // held to the size and hash the build recorded.
    TRY(check_ephemeris_files(ephemeris_path_));
    return {};
}

std::string render_command_line(const EngineCommand& command) {
    std::string line = command.program.string() + " ";
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        const std::string& a = command.arguments[i];
        if (i)
            line.push_back(' ');
        if (a.find_first_of(" ,\"'") != std::string::npos) {
            line.push_back('"');
            for (char c : a) {
                if (c == '"')
                    line.push_back('\\');
                line.push_back(c);
            }
            line.push_back('"');
        } else {
            line += a;
        }
    }
    return line;
}

std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::seconds limit) {
    // Limits beyond a century are as good as none and must not overflow.
    limit = std::min(limit, std::chrono::seconds(3'153'600'000ll));
    return run_engine_process(command, std::chrono::steady_clock::now() + limit);
}

std::expected<AstrologCommandOutput, AstrologError> run_engine_process(const EngineCommand& command,
                                                                      std::chrono::steady_clock::time_point deadline) {
    // A budget already spent is a time-out, without starting the process.
    if (deadline <= std::chrono::steady_clock::now())
        return std::unexpected(AstrologError::timeout());
    auto run = run_process(command, deadline);
    if (!run) {
        if (const auto* failure = std::get_if<RunFailure>(&run.error())) {
            if (*failure == RunFailure::Timeout)
                return std::unexpected(AstrologError::timeout());
            if (*failure == RunFailure::ProgramMissing)
                return std::unexpected(AstrologError::binary_not_found(command.program.string()));
            return std::unexpected(AstrologError::invalid_output(
                fmt::format("the engine printed more than {} MiB and was stopped", max_output_bytes >> 20)));
        }
        return std::unexpected(AstrologError::execution_failed(std::get<std::string>(run.error())));
    }
    AstrologCommandOutput output{utils::to_utf8_lossy(run->out), utils::to_utf8_lossy(run->err),
                                 decode_status(run->wait_status)};
    // A signal is the engine's crash (or someone's kill), not an answer
    // about the input: it is told apart from a refusal at once.
    if (output.status.kind == ExitStatus::Kind::Signaled) {
        logging::error(log_target, "The engine was stopped by {}", output.status.to_string());
        return std::unexpected(AstrologError::crashed(output.status.to_string()));
    }
    // A failure status is the caller's to judge; a success must have
    // printed a listing of the run's kind before anything believes it.
    if (output.status.success())
        if (auto fault = listing_fault(command, output.stdout_text)) {
            logging::error(log_target, "The engine's listing is not usable: {}", *fault);
            return std::unexpected(AstrologError::invalid_output(*fault));
        }
    return output;
}

Result<AstrologCommandOutput> AstrologEngine::execute_command(EngineCommand command,
                                                              std::uint64_t timeout_seconds) const {
    // Limits beyond a century are as good as none and must not overflow.
    const auto limit = std::chrono::seconds(std::min<std::uint64_t>(timeout_seconds, 3'153'600'000ull));
    return run_plan::execute(RunContext(*this, limit), command);
}

namespace {

bool is_leap(std::uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::uint32_t month_length(std::uint32_t year, std::uint32_t month) {
    static constexpr std::uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

void clamp_date(std::uint32_t year, std::uint32_t& month, std::uint32_t& day, std::string_view function) {
    if (month < 1 || month > 12) {
        logging::warn(log_target, "Invalid month {} in {}, clamping to valid range", month, function);
        month = month < 1 ? 1 : 12;
    }
    if (day == 0 || day > 31) {
        logging::warn(log_target, "Invalid day {} in {}, clamping to valid range", day, function);
        day = day == 0 ? 1 : month_length(year, month);
    }
}

} // namespace

std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>
AstrologEngine::calculate_previous_day(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    clamp_date(year, month, day, "calculate_previous_day");
    if (day >= 2)
        return {year, month, day - 1};
    if (month > 1)
        return {year, month - 1, month_length(year, month - 1)};
    if (year == 0) {
        logging::error(log_target, "Cannot calculate previous day for year 0");
        return {year, month, day};
    }
    return {year - 1, 12, 31};
}

std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>
AstrologEngine::calculate_next_day(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    clamp_date(year, month, day, "calculate_next_day");
    if (day < month_length(year, month))
        return {year, month, day + 1};
    if (month < 12)
        return {year, month + 1, 1};
    if (year == std::numeric_limits<std::uint32_t>::max()) {
        logging::error(log_target, "Cannot calculate next day for maximum year value");
        return {year, month, day};
    }
    return {year + 1, 1, 1};
}

} // namespace nimbrel_core::astrolog
