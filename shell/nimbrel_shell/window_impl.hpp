#pragma once

// The window's state, shared by the files that each do one of its jobs:
// the window and its view (window.cpp), the bridge to the page
// (bridge.cpp), the shell's own commands (shell_commands.cpp), the pages
// served on the scheme (pages.cpp), the frame drawn before the page paints
// (boot_frame.cpp) and the one window per data folder (instance.cpp).
// Not for users of the shell: they see window.hpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_shell/store.hpp"
#include "nimbrel_shell/updater.hpp"
#include "nimbrel_shell/window.hpp"
#include "nimbrel_shell/worker_pool.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_shell {

// The log target of everything the window does.
inline constexpr std::string_view window_log_target = "nimbrel_shell::window";
// The scheme the embedded pages are served on.
inline constexpr const char* page_scheme = "nimbrel";

// The page side of the bridge, injected before any page script runs.
extern const char* const page_bridge_script;

// `text` as a JavaScript string literal, safe to put into a script.
std::string js_string(std::string_view text);

// Addresses the system's handler may open: web pages, mail and phone links.
bool allowed_external(std::string_view uri);

// Answers the view's request for a page or a file on the scheme (`data`:
// the Shell::Impl).
void serve_page_request(WebKitURISchemeRequest* request, gpointer data);

struct Shell::Impl {
    ShellConfig config;
    Dispatcher dispatcher;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool view_in_window = false; // the window took the view in, and destroys it
    GtkWidget* overlay = nullptr;
    GtkWidget* boot_frame = nullptr; // until the page has painted its own
    bool page_loaded = false;
    std::function<void()> start_hook;
    StoreRegistry stores;
    // The store calls, one at a time in the order they came; after `stores`,
    // so that its thread is joined before the stores go.
    WorkerPool store_pool{1};
    WorkerPool events_pool{1};
    // The pages' policy as the start page carries it in its head, and as
    // the scheme's responses carry it in their header.
    std::string page_policy;
    std::string csp;
    // What system-ui stands for, looked up on its own thread from the
    // moment the shell is made: fontconfig reads its configuration and font
    // lists first (a few milliseconds), which is done while the toolkit
    // starts rather than after it, when the page is made.
    std::shared_future<std::string> ui_font_lookup;
    const std::string& interface_font() const { return ui_font_lookup.get(); }
    // The application's page (index.html, as embedded) as it goes to the
    // view: told its interface font and, when it is the start page
    // (`start`), what its first screen shows.
    std::string index_page(std::string html, bool start) const;
    // Updates run one at a time on their own thread: a check or a download
    // can take long and must not hold up the pages' other requests.
    std::optional<updater::Updater> updates;
    struct PendingUpdate {
        updater::UpdateInfo info;
        std::optional<std::filesystem::path> file; // downloaded and verified
    };
    std::mutex pending_mutex;
    std::map<long long, PendingUpdate> pending;
    long long next_rid = 1;
    nimbrel_core::base::Fd instance_lock;
    int exit_status = 0;
    bool window_closed = false;
    bool activated = false;
    // The page's calls that came before the window had the data folder.
    std::vector<std::string> held_messages;
    // Last, so that its thread is joined before what its jobs use goes away.
    WorkerPool updates_pool{1};

    Impl(ShellConfig c, Dispatcher d);
    ~Impl();

    // The application's "activate": the first makes the window, a later one
    // (another launch on this data folder) raises it.
    void activate(GtkApplication* app);
    void create_view();
    void drop_view();
    void remove_boot_frame();

    // The bridge: a message from the page, and the answers and events back.
    void on_message(const std::string& raw);
    void read_message(const std::string& raw);
    void reply(long long id, bool ok, const std::string& value);
    void emit(const std::string& event, const std::string& payload);
    // Runs `script` in the page on the main loop, from any thread.
    void run_in_page(std::string script);
};

} // namespace nimbrel_shell
