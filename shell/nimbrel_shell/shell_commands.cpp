/*
 * Carries out the page's "plugin:" calls: a table maps each command name to a function that reads
 * its arguments and answers through the shell under the call's id. Quick calls answer at once,
 * while stores, HTTP requests and updates are handed to pools and answer from there. Such jobs
 * copy or move what they need out of the call, because the message it refers to is gone by the
 * time they run. Replies and events may come from any of these threads, since the shell queues
 * them for the main loop.
 */
#include "nimbrel_shell/shell_commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <utility>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/json/write.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_shell/events.hpp"
#include "nimbrel_shell/http.hpp"
#include "nimbrel_shell/window_impl.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;

// A missing key and a value of another kind both read as empty text, so a command that must tell
// them apart has to use find.
std::string ShellArgs::text(std::string_view key) const {
    const json::Value* v = args_.find(key);
    return v && v->kind == json::Value::Kind::String ? v->string : std::string();
}

// The parser keeps unsigned and signed numbers as separate kinds, so both are looked at; any other
// kind, or no value, gives 0.
long long ShellArgs::integer(std::string_view key) const {
    const json::Value* v = args_.find(key);
    if (v && v->kind == json::Value::Kind::Unsigned)
        return static_cast<long long>(v->unsigned_value);
    if (v && v->kind == json::Value::Kind::Signed)
        return v->signed_value;
    return 0;
}

void ShellCall::ok(const std::string& json) const { shell.reply(id, true, json); }

void ShellCall::fail(const std::string& error) const { shell.reply(id, false, error); }

// Moves the value out of the call's own message, so a key can be taken only once: the member stays
// behind with a moved-from value. The first member with the key wins, and null stands for a
// missing one.
json::Value ShellCall::take(std::string_view key) const {
    if (arguments.kind == json::Value::Kind::Object)
        for (auto& m : arguments.members)
            if (m.key == key)
                return std::move(m.value);
    return json::Value::null();
}

namespace {

using Impl = Shell::Impl;

// The store a call names by its path (load) or its handle (the others, which
// is the path again).
std::string store_name(const ShellCall& call) {
    // A path wins when both are given. The handle that store_load answers with is the store's file
    // name, which later calls send back as "rid".
    const ShellArgs args = call.args();
    return args.text("path").empty() ? args.text("rid") : args.text("path");
}

// Runs `body` with the call's store on the stores' own thread, in the order
// the calls came, and answers with why the store cannot be had. A people
// file of many megabytes is read, handed over and written there, never on
// the window's main loop.
template <class Body>
void with_store(const ShellCall& call, Body body) {
    Impl& shell = call.shell;
    // The store's name and the call id are copied now, since the call does not outlive this
    // function; the shell is held by reference and must outlive the pool's jobs.
    shell.store_pool.submit([&shell, name = store_name(call), id = call.id, body = std::move(body)]() mutable {
        auto store = shell.stores.load(name);
        if (!store) {
            shell.reply(id, false, store.error());
            return;
        }
        // The body has to call the answer once on each of its paths, or the page's promise stays
        // pending.
        body(**store, [&shell, id](bool ok, const std::string& answer) { shell.reply(id, ok, answer); });
    });
}

using Answer = std::function<void(bool, const std::string&)>;

void store_load(const ShellCall& call) {
    with_store(call, [](Store& store, const Answer& answer) {
        answer(true, js_string(store.path().filename().string()));
    });
}

void store_get(const ShellCall& call) {
    with_store(call, [key = call.args().text("key")](Store& store, const Answer& answer) {
        // The value's own text: the store holds it as JSON already.
        Store::Text text = store.get_text(key);
        // The page gets null for a missing key as well as for a stored null. The text goes out as
        // it is, without being parsed and written again here.
        answer(true, text ? *text : std::string("null"));
    });
}

void store_set(const ShellCall& call) {
    // The value is taken out of the message rather than copied: a list of
    // people is a large tree.
    with_store(call, [key = call.args().text("key"), value = call.take("value")](Store& store,
                                                                                 const Answer& answer) {
        store.set(key, value);
        answer(true, "null");
    });
}

// The name of the copy an unreadable file was kept as, or null.
void store_kept_aside(const ShellCall& call) {
    with_store(call, [](Store& store, const Answer& answer) {
        auto aside = store.kept_aside();
        answer(true, aside ? js_string(aside->filename().string()) : "null");
    });
}

// The values of a readable file that the store kept aside with its copy:
// [{"key", "index" (a list's item, or null), "id", "name", "why"}].
void store_kept_values(const ShellCall& call) {
    with_store(call, [](Store& store, const Answer& answer) {
        json::Writer w;
        w.begin_array();
        for (const auto& kept : store.kept_values()) {
            w.begin_object();
            w.key("key");
            w.string(kept.key);
            w.key("index");
            // The index is tested for presence, not for its value, so item 0 of a list is written
            // as 0 and not as null.
            kept.index ? w.unsigned_integer(*kept.index) : w.null();
            w.key("id");
            w.string(kept.id);
            w.key("name");
            w.string(kept.name);
            w.key("why");
            w.string(kept.why);
            w.end_object();
        }
        w.end_array();
        answer(true, w.take());
    });
}

void store_delete(const ShellCall& call) {
    with_store(call, [key = call.args().text("key")](Store& store, const Answer& answer) {
        // The bare words are valid JSON, so the page receives a boolean that tells whether remove
        // reported a removal.
        answer(true, store.remove(key) ? "true" : "false");
    });
}

void store_save(const ShellCall& call) {
    with_store(call, [](Store& store, const Answer& answer) {
        auto saved = store.save();
        // A failed save rejects the page's promise with the store's own error text.
        saved ? answer(true, "null") : answer(false, saved.error());
    });
}

void clipboard_write_text(const ShellCall& call) {
    // The -1 tells GTK to measure the text up to its terminating NUL. GTK calls belong on the main
    // thread, so this command answers directly and uses no pool.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), call.args().text("text").c_str(), -1);
    call.ok("null");
}

void opener_open_url(const ShellCall& call) {
    const std::string url = call.args().text("url");
    // The check comes before the desktop's launcher sees the URL; a missing "url" argument is
    // checked as empty text.
    if (!allowed_external(url)) {
        call.fail("Not allowed to open url " + url);
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "cannot open";
        g_clear_error(&error);
        call.fail(message);
        return;
    }
    call.ok("null");
}

void app_name(const ShellCall& call) { call.ok(js_string(call.shell.config.product_name)); }
void app_version(const ShellCall& call) { call.ok(js_string(call.shell.config.version)); }
void app_identifier(const ShellCall& call) { call.ok(js_string(call.shell.config.identifier)); }

void event_emit(const ShellCall& call) {
    const std::string event = call.args().text("event");
    // Shell::Impl::emit refuses such a name too, but only writes a log line; checking here lets
    // the page's call fail with a reason.
    if (!valid_event_name(event)) {
        call.fail("invalid event name: " + event);
        return;
    }
    json::Writer w;
    const json::Value* payload = call.args().find("payload");
    // The payload is turned into text before the job is queued, because the arguments belong to
    // the message. A call without a payload sends null.
    json::write(w, payload ? *payload : json::Value::null());
    // Events reach the page from other threads, as the chat's do.
    Impl& shell = call.shell;
    shell.events_pool.submit([&shell, event, body = w.take()] { shell.emit(event, body); });
    // This says that the event was queued, not that a listener has received it.
    call.ok("null");
}

void http_fetch(const ShellCall& call) {
    const ShellArgs args = call.args();
    HttpRequest request;
    request.url = args.text("url");
    // An absent or empty method keeps the request's default, GET.
    if (!args.text("method").empty())
        request.method = args.text("method");
    request.body = args.text("body");
    if (const json::Value* h = args.find("headers"); h && h->kind == json::Value::Kind::Object)
        for (const auto& m : h->members)
            if (m.value.kind == json::Value::Kind::String)
                request.headers.emplace_back(m.key, m.value.string);
    // Requests run off the main loop; the answer comes back through it.
    Impl& shell = call.shell;
    shell.events_pool.submit([&shell, request = std::move(request), id = call.id] {
        // The origin check happens inside fetch, so a refused URL comes back here as an error like
        // a failed transfer. With no timeout given, the default of 30 seconds applies.
        auto response = fetch(request, shell.config.fetch_origins);
        if (!response) {
            shell.reply(id, false, response.error());
            return;
        }
        json::Writer w;
        w.begin_object();
        w.key("status");
        w.integer(response->status);
        w.key("ok");
        // An HTTP error status still resolves the page's promise: 204 gives ok true, 404 gives ok
        // false with its status and body. The promise is rejected only when there is no response
        // at all.
        w.boolean(response->status >= 200 && response->status < 300);
        w.key("body");
        // The body travels as a JSON string, so bytes that are not UTF-8 are replaced; binary
        // content does not arrive unchanged.
        w.string(nimbrel_core::utils::to_utf8_lossy(response->body));
        w.end_object();
        shell.reply(id, true, w.take());
    });
}

// Whether this build can update; answers the call with why not otherwise.
bool updates_available(const ShellCall& call) {
    // On false the call has already been answered, so the caller must return without replying
    // again.
    if (call.shell.updates)
        return true;
    call.fail("Updates are not available in this build");
    return false;
}

void updater_check(const ShellCall& call) {
    if (!updates_available(call))
        return;
    Impl& shell = call.shell;
    shell.updates_pool.submit([&shell, id = call.id] {
        auto found = shell.updates->check();
        // Two layers are taken apart: the outer one holds a failed check, the inner one is empty
        // when the check worked but found no update, which the page sees as null.
        if (!found) {
            shell.reply(id, false, found.error());
            return;
        }
        if (!*found) {
            shell.reply(id, true, "null");
            return;
        }
        long long rid;
        {
            // The lock covers just the handle counter and the table, and is released before the
            // answer is written. Each successful find gets a new handle and an entry without a
            // file, which update looks up by "rid".
            std::lock_guard lock(shell.pending_mutex);
            rid = shell.next_rid++;
            shell.pending[rid] = {**found, std::nullopt};
        }
        const auto& info = **found;
        json::Writer w;
        w.begin_object();
        w.key("rid");
        w.integer(rid);
        w.key("currentVersion");
        w.string(shell.config.updater->current_version);
        w.key("version");
        w.string(info.version);
        w.key("date");
        info.pub_date.empty() ? w.null() : w.string(info.pub_date);
        w.key("body");
        info.notes.empty() ? w.null() : w.string(info.notes);
        w.end_object();
        shell.reply(id, true, w.take());
    });
}

// A download's progress as the page's updater reads it.
std::string progress_json(const updater::Progress& p) {
    // A chunk of 4096 bytes becomes {"event":"Progress","data":{"chunkLength":4096}}. Started has
    // a data object even when the length is unknown, just without contentLength, and Finished has
    // no data at all.
    json::Writer w;
    w.begin_object();
    w.key("event");
    if (p.kind == updater::Progress::Kind::Started) {
        w.string("Started");
        w.key("data");
        w.begin_object();
        if (p.content_length) {
            w.key("contentLength");
            w.integer(static_cast<long long>(*p.content_length));
        }
        w.end_object();
    } else if (p.kind == updater::Progress::Kind::Chunk) {
        w.string("Progress");
        w.key("data");
        w.begin_object();
        w.key("chunkLength");
        w.integer(static_cast<long long>(p.chunk_length));
        w.end_object();
    } else {
        w.string("Finished");
    }
    w.end_object();
    return w.take();
}

enum class UpdateStep { Download, DownloadAndInstall, Install };

// The steps after a check, on the update found by it (its handle "rid").
void update(const ShellCall& call, UpdateStep step) {
    if (!updates_available(call))
        return;
    Impl& shell = call.shell;
    const long long rid = call.args().integer("rid");
    {
        std::lock_guard lock(shell.pending_mutex);
        if (!shell.pending.contains(rid)) {
            call.fail("No update with this handle was found; check for updates again");
            return;
        }
    }
    const std::string channel = call.args().text("onEvent");
    const bool fetches = step != UpdateStep::Install;
    // The channel becomes the tail of an event name, so "dl-7" reports on "updater:progress:dl-7".
    // The characters let through are among those valid_event_name accepts, so emit does not drop
    // the progress. Install reports no progress and needs no channel.
    if (fetches && (channel.empty() || channel.size() > 64 ||
                    channel.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
                        std::string::npos)) {
        call.fail("The progress channel must be letters, digits, '-' or '_'");
        return;
    }
    shell.updates_pool.submit([&shell, step, rid, id = call.id, event = "updater:progress:" + channel] {
        Impl::PendingUpdate pending;
        {
            std::lock_guard lock(shell.pending_mutex);
            pending = shell.pending[rid];
        }
        if (step != UpdateStep::Install) {
            // The download works on a copy of the entry and holds no lock, so other calls can
            // reach the table while it runs. The callback borrows the event name, which lives in
            // this job for the whole download.
            auto file = shell.updates->download(
                pending.info, [&shell, &event](const updater::Progress& p) { shell.emit(event, progress_json(p)); });
            if (!file) {
                shell.reply(id, false, file.error());
                return;
            }
            // The file is recorded twice: in the local copy for an install that follows in this
            // same job, and in the table for a later Install call with the same handle.
            pending.file = *file;
            std::lock_guard lock(shell.pending_mutex);
            shell.pending[rid].file = *file;
        }
        if (step == UpdateStep::Download) {
            shell.reply(id, true, "null");
            return;
        }
        // Reached without a file when Install is called on an update that was checked for but
        // never downloaded.
        if (!pending.file) {
            shell.reply(id, false, "The update has not been downloaded yet");
            return;
        }
        auto installed = shell.updates->install(*pending.file);
        if (!installed) {
            shell.reply(id, false, installed.error());
            return;
        }
        {
            std::lock_guard lock(shell.pending_mutex);
            // The entry goes only after a successful install; after a failed one the handle and
            // its file remain, and the page can try again without another download.
            shell.pending.erase(rid);
        }
        shell.reply(id, true, "null");
    });
}

void process_restart(const ShellCall& call) {
    // The program resolved at start-up: after an update /proc/self/exe
    // names the replaced copy, so it is no fallback.
    if (call.shell.config.executable.empty()) {
        call.fail("Restart failed: the installed program was not found at start-up; please start Nimbrel again");
        return;
    }
    // The answer is sent first and the program replaced 100 ms later: execv ends this process
    // image at once, and the queued reply needs a turn of the main loop to reach the page.
    call.ok("null");
    g_timeout_add(100, [](gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        std::string program = self->config.executable.string();
        // The list is the program's path and the closing null that execv requires, so the
        // arguments of the current run are not passed on.
        char* argv[] = {program.data(), nullptr};
        ::execv(program.c_str(), argv);
        // execv returns only when it fails, so this line is not reached after a restart that
        // worked; the application then keeps running.
        log::error(window_log_target, "Restart failed: {}", std::strerror(errno));
        return G_SOURCE_REMOVE;
    }, &call.shell);
}

// A typing test's page waits for the driver's keys: it names the step it is
// ready for, at once on standard output.
void test_ready(const ShellCall& call) {
    std::printf("E2E-READY %s\n", call.args().text("step").c_str());
    // Standard output is fully buffered when it goes to a pipe, so without the flush the driver
    // would wait for a line still held here.
    std::fflush(stdout);
    call.ok("null");
}

void test_report(const ShellCall& call) {
    std::printf("E2E-RESULT %s\n", call.args().text("result").c_str());
    std::fflush(stdout);
    call.ok("null");
    // Leave time for a screenshot of the window before closing it.
    g_timeout_add(1500, [](gpointer) -> gboolean {
        // Without a default application there is nothing to quit; the timer runs once either way.
        if (GApplication* app = g_application_get_default())
            g_application_quit(app);
        return G_SOURCE_REMOVE;
    }, nullptr);
}

} // namespace

const std::vector<ShellCommand>& shell_command_table() {
    // Built on the first call and never changed, so the row pointers that find_shell_command
    // returns stay valid. A third value of true marks a row for tests only. Calls whose names
    // begin with "plugin:store|" are read on the stores' thread by Shell::Impl::on_message, so a
    // function listed under that prefix must not touch GTK directly.
    static const std::vector<ShellCommand> table = {
        {"plugin:opener|open_url", opener_open_url},
        {"plugin:clipboard|write_text", clipboard_write_text},
        {"plugin:store|load", store_load},
        {"plugin:store|get", store_get},
        {"plugin:store|set", store_set},
        {"plugin:store|kept_aside", store_kept_aside},
        {"plugin:store|kept_values", store_kept_values},
        {"plugin:store|delete", store_delete},
        {"plugin:store|save", store_save},
        {"plugin:updater|check", updater_check},
        {"plugin:updater|download", [](const ShellCall& c) { update(c, UpdateStep::Download); }},
        {"plugin:updater|download_and_install", [](const ShellCall& c) { update(c, UpdateStep::DownloadAndInstall); }},
        {"plugin:updater|install", [](const ShellCall& c) { update(c, UpdateStep::Install); }},
        {"plugin:process|restart", process_restart},
        {"plugin:http|fetch", http_fetch},
        {"plugin:app|name", app_name},
        {"plugin:app|version", app_version},
        {"plugin:app|identifier", app_identifier},
        {"plugin:event|emit", event_emit},
        {"plugin:test|ready", test_ready, true},
        {"plugin:test|report", test_report, true},
    };
    return table;
}

// Names must match in full. Without a test script a tests-only row is passed over, so the page
// gets the same "not allowed" answer as for a name that does not exist.
const ShellCommand* find_shell_command(std::string_view name, bool with_test_script) {
    for (const auto& row : shell_command_table())
        if (row.name == name && (with_test_script || !row.tests_only))
            return &row;
    return nullptr;
}

} // namespace nimbrel_shell
