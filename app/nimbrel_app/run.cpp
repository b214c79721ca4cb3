/*
 * Starts the application and keeps it running until the shell's loop ends. Logging and the
 * environment are settled first, then the data folder is checked, the shell's configuration is
 * built on a separate thread, and the shell is created with a dispatcher for page calls. The
 * dispatcher looks a command up by name and runs it either at once or on the task pool, and each
 * command found sends its answer through the reply it was given. Commands reach the shell's events
 * through the AppHandle.
 */
#include "nimbrel_app/run.hpp"

#include <pthread.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/home/start_screen.hpp"
#include "nimbrel_app/shared/utils/environment.hpp"
#include "nimbrel_app/shared/utils/persistence.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_shell/instance.hpp"
#include "nimbrel_shell/window.hpp"
#include "nimbrel_shell/worker_pool.hpp"

#ifndef NIMBREL_REMOTE_ENGINE_ORIGIN
// A build can replace each of these defaults by defining the macro beforehand.
#define NIMBREL_REMOTE_ENGINE_ORIGIN "https://engine.larkspan.com"
#endif
#ifndef NIMBREL_BACKEND_ORIGIN
#define NIMBREL_BACKEND_ORIGIN "https://api.larkspan.com"
#endif
#ifndef NIMBREL_UPDATE_ORIGIN
#define NIMBREL_UPDATE_ORIGIN "https://updates.larkspan.com"
#endif
#ifndef NIMBREL_UPDATE_PUBKEY
#define NIMBREL_UPDATE_PUBKEY ""
#endif
#ifndef NIMBREL_IDENTIFIER
// Selects the data folder, both in the early check in run() and in build_context(), so the two
// look in the same place.
#define NIMBREL_IDENTIFIER "com.larkspan.nimbrel"
#endif

namespace nimbrel_app_lib {

namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_app_lib";

namespace {

// A variable that is set but empty counts as unset, so the built-in value is used for it.
std::string setting(const char* variable, const char* built_in) {
    const char* value = std::getenv(variable);
    return value && *value ? value : built_in;
}

// Gathers all the shell needs to start. The order matters: the updater's settings copy the
// version, data folder and executable path, so those fields must be filled before them. Throws
// when the data folder cannot be found; build_context_on_large_stack carries that to its caller's
// thread.
nimbrel_shell::ShellConfig build_context(std::string_view version) {
    nimbrel_shell::ShellConfig config;
    config.version = std::string(version);
    config.identifier = NIMBREL_IDENTIFIER;
    auto dir = shared::utils::persistence::app_data_dir(config.identifier);
    if (!dir)
        throw std::runtime_error(dir.error());
    config.data_dir = *dir;
    // The pages may fetch from the remote engine and the hosted backend;
    // NIMBREL_FETCH_ORIGINS (space separated) adds origins for tests.
    config.fetch_origins = {NIMBREL_REMOTE_ENGINE_ORIGIN, NIMBREL_BACKEND_ORIGIN};
    if (const char* extra = std::getenv("NIMBREL_FETCH_ORIGINS"); extra && *extra) {
        std::istringstream words(extra);
        // Extraction skips runs of whitespace, so doubled or trailing spaces add no empty origins.
        for (std::string origin; words >> origin;)
            config.fetch_origins.push_back(origin);
    }
    // The installed program as it is now: after an update has swapped the
    // folders, /proc/self/exe names the replaced copy.
    std::error_code ec;
    config.executable = std::filesystem::canonical("/proc/self/exe", ec);
    nimbrel_shell::updater::UpdaterConfig updates;
    updates.host = setting("NIMBREL_UPDATE_URL", NIMBREL_UPDATE_ORIGIN);
    updates.public_key = setting("NIMBREL_UPDATE_PUBKEY", NIMBREL_UPDATE_PUBKEY);
    updates.current_version = config.version;
    struct utsname machine{};
    // The machine name comes from the running kernel; the fixed text is used only if uname fails.
    updates.arch = ::uname(&machine) == 0 ? machine.machine : "x86_64";
    updates.data_dir = config.data_dir;
    updates.executable = config.executable;
    updates.install_dir = config.executable.parent_path();
    config.updater = std::move(updates);
    // The folder is captured by copy because this config is moved on and the callback may run
    // after it is gone.
    config.start_marks = [data_dir = config.data_dir] { return features::home::start_screen_marks(data_dir); };
    // End-to-end tests hand the page a script to run after it loads.
    if (const char* script = std::getenv("NIMBREL_E2E_SCRIPT"); script && *script) {
        std::ifstream in(script);
        std::stringstream ss;
        ss << in.rdbuf();
        config.test_script = ss.str();
    }
    return config;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
nimbrel_shell::ShellConfig build_context_on_large_stack(std::string_view version) {
    // Carries the input to the thread and the result or exception back. It lives in this
    // function's frame, so the thread must be joined before the function returns.
    struct Job {
        std::string_view version;
        nimbrel_shell::ShellConfig config;
        std::exception_ptr error;
    } job{version, {}, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            try {
                j->config = build_context(j->version);
            } catch (...) {
                // An exception must not leave the thread's entry function, as that would end the
                // process; it is stored and rethrown after the join.
                j->error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code directly and does not set errno. Without a thread
    // there is nothing to join, so this test has to come before pthread_join.
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        std::exit(101);
    }
    pthread_join(thread, nullptr);
    if (job.error) {
        try {
            std::rethrow_exception(job.error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the generated application context failed during creation: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "the generated application context failed during creation\n");
        }
        std::exit(101);
    }
    return job.config;
}

// Creates an engine once and drops it again; a failure is only logged, since commands create their
// own.
void prewarm() {
    log::info(target, "Pre-warming Astrolog engine\u2026");
    auto engine = nimbrel_core::astrolog::AstrologEngine::create();
    if (engine)
        log::info(target, "Astrolog engine pre-warm complete");
    else
        log::warn(target, "Astrolog engine pre-warm failed (will retry on first invoke): {}", engine.error().to_string());
}

} // namespace

int run(std::string_view version) {
    log::init_from_env();
    // Before any thread, the toolkit or the web view reads the environment.
    shared::utils::environment::settle();
    log::info(target, "Starting Nimbrel application");
    // Without a data folder nothing can be kept; the user is told why
    // rather than seeing nothing at all.
    if (auto dir = shared::utils::persistence::app_data_dir(NIMBREL_IDENTIFIER); !dir) {
        nimbrel_shell::show_start_failure(dir.error());
        return 101;
    }
    nimbrel_shell::ShellConfig config = build_context_on_large_stack(version);
    // Copied now, because config is moved into the shell below while the handle and the setup
    // callback still need the path.
    const std::filesystem::path data_dir = config.data_dir;

    nimbrel_shell::TaskPool pool;
    // Captured by reference in the handle, so the assignment after the shell is constructed
    // becomes visible to it. Events emitted before then are dropped.
    nimbrel_shell::Shell* shell_ptr = nullptr;
    AppHandle app{data_dir, [&shell_ptr](const std::string& name, const std::string& payload) {
                      if (shell_ptr)
                          shell_ptr->emit(name, payload);
                  }};

    // Returns false for an unknown name without using the reply, and true once the command has
    // been run or queued.
    auto dispatch = [&pool, &app](const std::string& name, std::optional<nimbrel_core::json::Value> args,
                                  nimbrel_shell::Reply reply) {
        const Command* command = find_command(name);
        if (!command)
            return false;
        // The arguments and the reply are moved into the closure, because a queued command runs
        // after dispatch has returned.
        auto call = [command, &app, invocation = Invocation{name, std::move(args)}, reply = std::move(reply)] {
            Answer result;
            try {
                result = command->body(invocation, app);
            } catch (const std::exception& e) {
                // A body that throws still answers its call.
                log::error(target, "Command {} failed: {}", invocation.command, e.what());
                result = std::unexpected(std::string("An internal error occurred. Please try again."));
            }
            // Stands outside the try block, so one call gives one reply whether the body returned
            // a value, returned an error or threw a standard exception.
            reply(result.has_value(), result ? *result : result.error());
        };
        // A synchronous command runs on the calling thread and has replied before dispatch
        // returns, so a slow body would hold that thread up.
        if (command->mode == Mode::Synchronous)
            call();
        else
            pool.submit(std::move(call), command->urgent);
        return true;
    };

    nimbrel_shell::Shell shell(std::move(config), dispatch);
    shell_ptr = &shell;
    return shell.run([data_dir, &shell] {
        log::info(target, "Setting up Nimbrel application");
        // Another process's file is never ours to remove: without the data
        // folder's lock, a window on another machine may be saving there.
        if (shell.holds_data_folder_lock())
            shared::utils::persistence::remove_stale_temporary_files(data_dir);
        else
            log::warn(target, "The data folder is not locked; leftover temporary files are kept");
        // Detached so that setup does not wait for the engine; the thread uses none of this
        // function's locals.
        std::thread(prewarm).detach();
        log::info(target, "Application setup completed");
    });
}

} // namespace nimbrel_app_lib
