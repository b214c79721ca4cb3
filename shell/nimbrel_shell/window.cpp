#include "nimbrel_shell/window.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/json/write.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_shell/assets.hpp"
#include "nimbrel_shell/events.hpp"
#include "nimbrel_shell/http.hpp"
#include "nimbrel_shell/store.hpp"
#include "nimbrel_shell/worker_pool.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace utils = nimbrel_core::utils;
namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_shell::window";
constexpr const char* scheme = "nimbrel";
// The root path: the client router shows the start page there.
constexpr const char* start_uri = "nimbrel://app/";

// The page side of the bridge, injected before any page script runs.
constexpr const char* bridge_script = R"js(
(() => {
  if (window.__NIMBREL__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1, nextListener = 1;
  const valid = (name) => typeof name === 'string' && /^[A-Za-z0-9\-/:_]+$/.test(name);
  window.__NIMBREL__ = Object.freeze({
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        window.webkit.messageHandlers.nimbrel.postMessage(
          JSON.stringify({ id, command: String(command), args: args === undefined ? {} : args }));
      });
    },
    listen(event, handler) {
      if (!valid(event)) return Promise.reject('invalid event name: ' + event);
      const id = nextListener++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) { listeners.delete(id); },
    __reply(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      (ok ? call.resolve : call.reject)(value);
    },
    __event(event, payload) {
      for (const l of listeners.values()) if (l.event === event) l.handler(payload);
    },
  });
})();
)js";

std::string js_string(std::string_view text) {
    std::string out;
    json::append_string_literal(out, text);
    // U+2028 and U+2029 end lines in older JavaScript parsers.
    std::string safe;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 3, "\xE2\x80\xA8") == 0) {
            safe += "\\u2028";
            i += 2;
        } else if (out.compare(i, 3, "\xE2\x80\xA9") == 0) {
            safe += "\\u2029";
            i += 2;
        } else {
            safe.push_back(out[i]);
        }
    }
    return safe;
}

bool allowed_external(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:") ||
           uri.starts_with("tel:");
}

} // namespace

std::string content_security_policy(const std::string& index_html) {
    std::string hashes;
    std::size_t pos = 0;
    while ((pos = index_html.find("<script", pos)) != std::string::npos) {
        std::size_t open_end = index_html.find('>', pos);
        if (open_end == std::string::npos)
            break;
        bool external = index_html.substr(pos, open_end - pos).find("src=") != std::string::npos;
        std::size_t close = index_html.find("</script>", open_end);
        if (close == std::string::npos)
            break;
        if (!external) {
            std::string body = index_html.substr(open_end + 1, close - open_end - 1);
            GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
            g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
            guint8 digest[32];
            gsize length = sizeof digest;
            g_checksum_get_digest(sum, digest, &length);
            g_checksum_free(sum);
            gchar* b64 = g_base64_encode(digest, length);
            hashes += " 'sha256-" + std::string(b64) + "'";
            g_free(b64);
        }
        pos = close;
    }
    return "default-src 'self'; script-src 'self'" + hashes +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
           "object-src 'none'; base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
}

std::string mark_start_page(std::string html, std::string_view marks) {
    std::string clean;
    for (char c : marks)
        if ((c >= 'a' && c <= 'z') || c == '-' || c == ' ')
            clean.push_back(c);
    std::size_t tag = html.find("<html");
    if (clean.empty() || tag == std::string::npos)
        return html;
    html.insert(tag + 5, " data-start=\"" + clean + "\"");
    return html;
}

struct Shell::Impl {
    ShellConfig config;
    Dispatcher dispatcher;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* boot_frame = nullptr; // until the page has painted its own
    bool page_loaded = false;
    std::function<void()> start_hook;
    StoreRegistry stores;
    WorkerPool events_pool{1};
    std::string csp;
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
    // Last, so that its thread is joined before what its jobs use goes away.
    WorkerPool updates_pool{1};

    Impl(ShellConfig c, Dispatcher d) : config(std::move(c)), dispatcher(std::move(d)), stores(config.data_dir) {
        auto index = resolve_asset(embedded_assets(), "/index.html");
        csp = content_security_policy(index ? index->bytes : std::string());
        if (config.updater)
            updates.emplace(*config.updater);
    }

    ~Impl() {
        if (instance_lock >= 0)
            ::close(instance_lock);
        if (boot_frame)
            g_object_remove_weak_pointer(G_OBJECT(boot_frame), reinterpret_cast<gpointer*>(&boot_frame));
    }

    void create_view();
    void remove_boot_frame();
    // The application's "activate": the first makes the window, a later one
    // (another launch on this data folder) raises it.
    void activate(GtkApplication* app);
    int instance_lock = -1;
    int exit_status = 0;
    bool window_closed = false;
    bool activated = false;

    // The updater's commands: check, download, download_and_install and install.
    void updater_command(const std::string& op, const json::Value& args, long long id) {
        if (!updates) {
            reply(id, false, "Updates are not available in this build");
            return;
        }
        if (op == "check") {
            updates_pool.submit([this, id] {
                auto found = updates->check();
                if (!found) {
                    reply(id, false, found.error());
                    return;
                }
                if (!*found) {
                    reply(id, true, "null");
                    return;
                }
                long long rid;
                {
                    std::lock_guard lock(pending_mutex);
                    rid = next_rid++;
                    pending[rid] = {**found, std::nullopt};
                }
                const auto& info = **found;
                json::Writer w;
                w.begin_object();
                w.key("rid");
                w.integer(rid);
                w.key("currentVersion");
                w.string(config.updater->current_version);
                w.key("version");
                w.string(info.version);
                w.key("date");
                info.pub_date.empty() ? w.null() : w.string(info.pub_date);
                w.key("body");
                info.notes.empty() ? w.null() : w.string(info.notes);
                w.end_object();
                reply(id, true, w.take());
            });
            return;
        }
        const json::Value* rid_value = args.find("rid");
        long long rid = 0;
        if (rid_value && rid_value->kind == json::Value::Kind::Unsigned)
            rid = static_cast<long long>(rid_value->unsigned_value);
        else if (rid_value && rid_value->kind == json::Value::Kind::Signed)
            rid = rid_value->signed_value;
        {
            std::lock_guard lock(pending_mutex);
            if (!pending.contains(rid)) {
                reply(id, false, "No update with this handle was found; check for updates again");
                return;
            }
        }
        std::string channel;
        if (const json::Value* c = args.find("onEvent"); c && c->kind == json::Value::Kind::String)
            channel = c->string;
        const bool fetches = op == "download" || op == "download_and_install";
        if (fetches && (channel.empty() || channel.size() > 64 ||
                        channel.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
                            std::string::npos)) {
            reply(id, false, "The progress channel must be letters, digits, '-' or '_'");
            return;
        }
        if (!fetches && op != "install") {
            reply(id, false, "Command plugin:updater|" + op + " not allowed");
            return;
        }
        updates_pool.submit([this, op, rid, id, event = "updater:progress:" + channel] {
            PendingUpdate update;
            {
                std::lock_guard lock(pending_mutex);
                update = pending[rid];
            }
            if (op != "install") {
                auto file = updates->download(update.info, [this, &event](const updater::Progress& p) {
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
                    emit(event, w.take());
                });
                if (!file) {
                    reply(id, false, file.error());
                    return;
                }
                update.file = *file;
                std::lock_guard lock(pending_mutex);
                pending[rid].file = *file;
            }
            if (op == "download") {
                reply(id, true, "null");
                return;
            }
            if (!update.file) {
                reply(id, false, "The update has not been downloaded yet");
                return;
            }
            auto installed = updates->install(*update.file);
            if (!installed) {
                reply(id, false, installed.error());
                return;
            }
            {
                std::lock_guard lock(pending_mutex);
                pending.erase(rid);
            }
            reply(id, true, "null");
        });
    }

    // Runs `script` in the page on the main loop, from any thread.
    void run_in_page(std::string script) {
        struct Job {
            Impl* self;
            std::string script;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Job*>(data);
                if (job->self->view)
                    webkit_web_view_evaluate_javascript(job->self->view, job->script.c_str(),
                                                        static_cast<gssize>(job->script.size()), nullptr, nullptr,
                                                        nullptr, nullptr, nullptr);
                return G_SOURCE_REMOVE;
            },
            new Job{this, std::move(script)}, [](gpointer data) { delete static_cast<Job*>(data); });
    }

    void reply(long long id, bool ok, const std::string& value) {
        run_in_page("window.__NIMBREL__.__reply(" + std::to_string(id) + ", " + (ok ? "true" : "false") + ", " +
                    (ok ? value : js_string(value)) + ");");
    }

    void emit(const std::string& event, const std::string& payload) {
        if (!valid_event_name(event)) {
            log::warn(target, "Event name refused: {}", event);
            return;
        }
        run_in_page("window.__NIMBREL__.__event(" + js_string(event) + ", " + payload + ");");
    }

    // The shell's own commands ("plugin:store|get" ...); false when the name is none of them.
    bool plugin(const std::string& command, const json::Value& args, long long id) {
        auto text = [&](std::string_view key) -> std::string {
            const json::Value* v = args.find(key);
            return v && v->kind == json::Value::Kind::String ? v->string : std::string();
        };
        auto ok = [&](const std::string& value) { reply(id, true, value); };
        auto fail = [&](const std::string& error) { reply(id, false, error); };
        if (command.starts_with("plugin:store|")) {
            auto store = stores.load(text("path").empty() ? text("rid") : text("path"));
            if (!store) {
                fail(store.error());
                return true;
            }
            std::string op = command.substr(13);
            if (op == "load") {
                ok(js_string((*store)->path().filename().string()));
            } else if (op == "get") {
                auto value = (*store)->get(text("key"));
                json::Writer w;
                if (value)
                    json::write(w, *value);
                else
                    w.null();
                ok(w.take());
            } else if (op == "set") {
                const json::Value* v = args.find("value");
                (*store)->set(text("key"), v ? *v : json::Value::null());
                ok("null");
            } else if (op == "kept_aside") {
                // The name of the copy an unreadable file was kept as, or null.
                auto aside = (*store)->kept_aside();
                ok(aside ? js_string(aside->filename().string()) : "null");
            } else if (op == "delete") {
                ok((*store)->remove(text("key")) ? "true" : "false");
            } else if (op == "save") {
                auto saved = (*store)->save();
                saved ? ok("null") : fail(saved.error());
            } else {
                fail("Command " + command + " not allowed");
            }
            return true;
        }
        if (command == "plugin:clipboard|write_text") {
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text("text").c_str(), -1);
            ok("null");
            return true;
        }
        if (command == "plugin:opener|open_url") {
            std::string url = text("url");
            if (!allowed_external(url)) {
                fail("Not allowed to open url " + url);
                return true;
            }
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
                std::string message = error ? error->message : "cannot open";
                g_clear_error(&error);
                fail(message);
                return true;
            }
            ok("null");
            return true;
        }
        if (command == "plugin:app|name") {
            ok(js_string(config.product_name));
            return true;
        }
        if (command == "plugin:app|version") {
            ok(js_string(config.version));
            return true;
        }
        if (command == "plugin:app|identifier") {
            ok(js_string(config.identifier));
            return true;
        }
        if (command == "plugin:event|emit") {
            std::string event = text("event");
            if (!valid_event_name(event)) {
                fail("invalid event name: " + event);
                return true;
            }
            json::Writer w;
            const json::Value* payload = args.find("payload");
            json::write(w, payload ? *payload : json::Value::null());
            // Events reach the page from other threads, as the chat's do.
            events_pool.submit([this, event, body = w.take()] { emit(event, body); });
            ok("null");
            return true;
        }
        if (command == "plugin:http|fetch") {
            HttpRequest request;
            request.url = text("url");
            if (!text("method").empty())
                request.method = text("method");
            request.body = text("body");
            if (const json::Value* h = args.find("headers"); h && h->kind == json::Value::Kind::Object)
                for (const auto& m : h->members)
                    if (m.value.kind == json::Value::Kind::String)
                        request.headers.emplace_back(m.key, m.value.string);
            // Requests run off the main loop; the answer comes back through it.
            events_pool.submit([this, request = std::move(request), id] {
                auto response = fetch(request, config.fetch_origins);
                if (!response) {
                    reply(id, false, response.error());
                    return;
                }
                json::Writer w;
                w.begin_object();
                w.key("status");
                w.integer(response->status);
                w.key("ok");
                w.boolean(response->status >= 200 && response->status < 300);
                w.key("body");
                w.string(nimbrel_core::utils::to_utf8_lossy(response->body));
                w.end_object();
                reply(id, true, w.take());
            });
            return true;
        }
        if (command.starts_with("plugin:updater|")) {
            updater_command(command.substr(15), args, id);
            return true;
        }
        if (command == "plugin:process|restart") {
            // The program resolved at start-up: after an update /proc/self/exe
            // names the replaced copy, so it is no fallback.
            if (config.executable.empty()) {
                fail("Restart failed: the installed program was not found at start-up; please start Nimbrel again");
                return true;
            }
            ok("null");
            g_timeout_add(100, [](gpointer data) -> gboolean {
                auto* self = static_cast<Impl*>(data);
                std::string program = self->config.executable.string();
                char* argv[] = {program.data(), nullptr};
                ::execv(program.c_str(), argv);
                log::error(target, "Restart failed: {}", std::strerror(errno));
                return G_SOURCE_REMOVE;
            }, this);
            return true;
        }
        // A typing test's page waits for the driver's keys: it names the step
        // it is ready for, at once on standard output.
        if (command == "plugin:test|ready" && config.test_script) {
            std::printf("E2E-READY %s\n", text("step").c_str());
            std::fflush(stdout);
            ok("null");
            return true;
        }
        if (command == "plugin:test|report" && config.test_script) {
            std::printf("E2E-RESULT %s\n", text("result").c_str());
            std::fflush(stdout);
            ok("null");
            // Leave time for a screenshot of the window before closing it.
            g_timeout_add(1500, [](gpointer) -> gboolean {
                if (GApplication* app = g_application_get_default())
                    g_application_quit(app);
                return G_SOURCE_REMOVE;
            }, nullptr);
            return true;
        }
        return false;
    }

    // The call id at the head of a message that could not be read as a
    // whole: the page's side writes every call as {"id":<n>,...}, so a fault
    // further on still leaves the id to answer.
    static std::optional<long long> leading_call_id(std::string_view text) {
        constexpr std::string_view head = "{\"id\":";
        if (!text.starts_with(head))
            return std::nullopt;
        std::size_t end = head.size();
        while (end < text.size() && end - head.size() < 15 && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == head.size() || end == text.size() || (text[end] != ',' && text[end] != '}'))
            return std::nullopt;
        auto id = utils::parse_integer<long long>(text.substr(head.size(), end - head.size()));
        return id ? std::optional<long long>(*id) : std::nullopt;
    }

    // Every call the page makes waits for its answer, so one that cannot
    // be read is answered with the reason rather than left hanging.
    void refuse(std::optional<long long> id, const std::string& reason) {
        log::warn(target, "Malformed bridge message: {}", reason);
        if (id)
            reply(*id, false, "Malformed bridge message: " + reason);
    }

    void on_message(const std::string& raw) {
        // Text from a page may hold half of a surrogate pair (half an emoji
        // from a paste); it travels as U+FFFD rather than failing the call.
        const std::string text = utils::is_valid_utf8(raw) ? raw : utils::to_utf8_lossy(raw);
        auto message = json::parse(text, json::Positions::Discard, json::LoneSurrogates::Replace);
        if (!message) {
            refuse(leading_call_id(text), message.error().to_string());
            return;
        }
        if (message->kind != json::Value::Kind::Object) {
            refuse(std::nullopt, "the message is not an object");
            return;
        }
        const json::Value* id_value = message->find("id");
        const json::Value* command_value = message->find("command");
        if (!id_value || id_value->kind != json::Value::Kind::Unsigned) {
            refuse(std::nullopt, "the message carries no call id");
            return;
        }
        long long id = static_cast<long long>(id_value->unsigned_value);
        if (!command_value || command_value->kind != json::Value::Kind::String) {
            refuse(id, "the call names no command");
            return;
        }
        const std::string& command = command_value->string;
        const json::Value* args = message->find("args");
        json::Value arguments = args ? *args : json::Value::object({});
        if (command.starts_with("plugin:")) {
            if (!plugin(command, arguments, id))
                reply(id, false, "Command " + command + " not allowed");
            return;
        }
        bool found = dispatcher(command, std::move(arguments),
                                [this, id](bool ok, const std::string& value) { reply(id, ok, value); });
        if (!found)
            reply(id, false, "Command " + command + " not found");
    }
};

namespace {

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    static_cast<Shell::Impl*>(data)->on_message(text ? text : "");
    g_free(text);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = resolve_asset(embedded_assets(), path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The start page learns what its first screen shows; other addresses
    // that fall back to the same page are other views.
    const std::string_view requested = path ? path : "";
    if (asset->key == "/index.html" && self->config.start_marks &&
        (requested.empty() || requested == "/" || requested == "/index.html"))
        asset->bytes = mark_start_page(std::move(asset->bytes), self->config.start_marks());
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* data_bytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                    [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    const auto size = static_cast<gint64>(g_bytes_get_size(data_bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data_bytes);
    g_bytes_unref(data_bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", self->csp.c_str());
    // With its own header list the response ignores the type set above, so the
    // list carries it too; "nosniff" would otherwise refuse styles and scripts.
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    if (uri.starts_with(std::string(scheme) + "://") && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    // Everything else leaves the application: links go to the system's
    // handler, and the page itself never navigates away.
    webkit_policy_decision_ignore(decision);
    if (allowed_external(uri)) {
        log::info(target, "Opening external link {}", uri);
        g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
    } else if (!uri.starts_with(std::string(scheme) + "://")) {
        log::warn(target, "Navigation refused: {}", uri);
    }
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    if (event == WEBKIT_LOAD_FINISHED && !self->page_loaded) {
        self->page_loaded = true;
        // The page's own frame paints with its first layout, right after the
        // load; the drawn one stays a moment longer so that no blank shows.
        // What the application sets up at start (the engine's pre-warm) waits
        // as long, so that it does not compete with the page's first paint.
        g_timeout_add(150, [](gpointer p) -> gboolean {
            auto* shell = static_cast<Shell::Impl*>(p);
            shell->remove_boot_frame();
            if (auto hook = std::exchange(shell->start_hook, nullptr))
                hook();
            return G_SOURCE_REMOVE;
        }, self);
    }
    if (event == WEBKIT_LOAD_FINISHED && self->config.test_script)
        webkit_web_view_evaluate_javascript(view, self->config.test_script->c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
}

// Whether the desktop asks for dark colours, as the page's theme will.
bool prefers_dark() {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    // GTK_THEME ("Adwaita:dark") overrides the theme without renaming it.
    const char* forced = std::getenv("GTK_THEME");
    auto dark_name = [](const char* name) {
        return name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, ":dark"));
    };
    const bool dark = prefer_dark || dark_name(forced && *forced ? forced : theme);
    g_free(theme);
    return dark;
}

// The page's background under the view, until the view draws one: the web
// view draws nothing before its web process runs.
const GdkRGBA& page_background() {
    static const GdkRGBA light{1, 1, 1, 1}, dark{0x11 / 255.0, 0x18 / 255.0, 0x27 / 255.0, 1};
    return prefers_dark() ? dark : light;
}

gboolean draw_page_background(GtkWidget*, cairo_t* cr, gpointer) {
    gdk_cairo_set_source_rgba(cr, &page_background());
    cairo_paint(cr);
    return FALSE;
}

// The navigation bar's frame as the page draws it (the static frame in
// index.html): its gradient, border and name.
gboolean draw_boot_frame(GtkWidget* widget, cairo_t* cr, gpointer) {
    const double width = gtk_widget_get_allocated_width(widget);
    constexpr double bar = 52;
    // A 135-degree CSS gradient: along the box's diagonal direction, over
    // the length that reaches both far corners.
    const double half = (width + bar) * 0.70710678 / 2;
    const double cx = width / 2, cy = bar / 2, d = 0.70710678 * half;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(cx - d, cy - d, cx + d, cy + d);
    const struct {
        double at;
        unsigned rgb;
    } stops[] = {{0, 0x0a0e1a}, {0.4, 0x121829}, {0.7, 0x1a2340}, {1, 0x0a0e1a}};
    for (const auto& stop : stops)
        cairo_pattern_add_color_stop_rgb(gradient, stop.at, ((stop.rgb >> 16) & 0xff) / 255.0,
                                         ((stop.rgb >> 8) & 0xff) / 255.0, (stop.rgb & 0xff) / 255.0);
    cairo_rectangle(cr, 0, 0, width, bar);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_rectangle(cr, 0, bar, width, 1);
    cairo_set_source_rgb(cr, 0x2a / 255.0, 0x36 / 255.0, 0x54 / 255.0);
    cairo_fill(cr);

    PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
    pango_layout_set_markup(layout,
                            "<span weight='bold' size='15000' foreground='#c9a456'>Nimbrel</span>\n"
                            "<span size='9000' foreground='#e8d5a3'>by Larkspan</span>",
                            -1);
    pango_layout_set_spacing(layout, -2 * PANGO_SCALE);
    int text_width = 0, text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    cairo_move_to(cr, 16, (bar - text_height) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return FALSE;
}

} // namespace

Shell::Shell(ShellConfig config, Dispatcher dispatcher)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(dispatcher))) {}

Shell::~Shell() = default;

void Shell::emit(const std::string& event, const std::string& payload_json) { impl_->emit(event, payload_json); }

// The shell's plugins in the order they are set up; the updater has its
// place but no commands until updates are built.
constexpr std::array<std::string_view, 6> plugins = {"opener", "clipboard", "store", "updater", "process", "http"};

std::string application_id(std::string_view identifier, const std::filesystem::path& data_dir) {
    // FNV-1a over the folder's path: stable from run to run, and a folder of
    // its own (a test's XDG_DATA_HOME) gets an application of its own.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : data_dir.lexically_normal().string()) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char element[24];
    std::snprintf(element, sizeof element, "f%016llx", static_cast<unsigned long long>(hash));
    std::string id = std::string(identifier) + "." + element;
    return g_application_id_is_valid(id.c_str()) ? id : std::string("com.larkspan.nimbrel.") + element;
}

namespace {

// Held for the life of the process: the lock on the data folder's lock file,
// taken by the one process that owns the folder's stores. Where no session
// bus makes the application unique, it is what keeps a second process from
// writing over the first one's files. O_CLOEXEC lets a restart in place
// (exec) take it again.
[[nodiscard]] std::expected<int, std::string> lock_data_folder(const std::filesystem::path& data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    const std::filesystem::path file = data_dir / ".instance.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A folder nobody can write to holds no stores to lose either.
        log::warn(target, "Cannot open the instance lock {}: {}", file.string(), std::strerror(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::unexpected(std::string("another Nimbrel window is already open on this data folder"));
        log::warn(target, "Cannot lock {}: {}", file.string(), std::strerror(error));
        return -1;
    }
    return fd;
}

} // namespace

int Shell::run(const std::function<void()>& hook) {
    for (auto name : plugins)
        log::debug(target, "Plugin registered: {}", name);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "Nimbrel: cannot open a display (is DISPLAY set?)\n");
        return 1;
    }
    Impl& self = *impl_;
    self.start_hook = hook;
    // One process per data folder: a second launch on the same folder finds
    // the first through the session bus, asks it to show its window and
    // ends; the first raises its window.
    const std::string id = application_id(self.config.identifier.empty() ? "com.larkspan.nimbrel"
                                                                          : self.config.identifier,
                                          self.config.data_dir);
    GtkApplication* app = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer p) {
                         static_cast<Impl*>(p)->activate(app);
                     }),
                     &self);
    int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    // A launch that never activated here handed its activation to the
    // process that has the folder.
    if (status == 0 && !self.activated)
        log::info(target, "Nimbrel is already open on this data folder; its window was asked to show itself");
    g_object_unref(app);
    self.view = nullptr;
    return self.exit_status ? self.exit_status : status;
}

void Shell::Impl::activate(GtkApplication* app) {
    activated = true;
    // A launch that arrives while the window closes finds nothing to show.
    if (window_closed)
        return;
    if (window) {
        log::info(target, "Nimbrel was started again on this data folder; showing its window");
        gtk_window_present(GTK_WINDOW(window));
        return;
    }
    if (exit_status)
        return;
    // Without a session bus every launch is the first: the folder's lock
    // file then tells a second process that the folder is taken.
    auto lock = lock_data_folder(config.data_dir);
    if (!lock) {
        std::fprintf(stderr, "Nimbrel: %s (%s); close it, or switch to that window, before starting Nimbrel again\n",
                     lock.error().c_str(), config.data_dir.c_str());
        exit_status = 1;
        return;
    }
    instance_lock = *lock;
    Impl& self = *this;
    self.window = gtk_application_window_new(app);
    g_signal_connect(self.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                         auto* shell = static_cast<Impl*>(p);
                         shell->window = nullptr;
                         shell->window_closed = true;
                     }),
                     &self);
    gtk_window_set_title(GTK_WINDOW(self.window), self.config.product_name.c_str());
    gtk_window_set_default_size(GTK_WINDOW(self.window), self.config.width, self.config.height);
    GdkGeometry geometry{};
    geometry.min_width = self.config.min_width;
    geometry.min_height = self.config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(self.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_move(GTK_WINDOW(self.window), 0, 0);

    // The web view's web process takes a few hundred milliseconds to start,
    // and the page can only load once it runs: the view is made first, so
    // that the process starts with the window. Meanwhile the window shows
    // the navigation bar's frame, drawn here over the top of the view, and
    // the view's background in the page's colour; the frame goes when the
    // page has loaded and painted its own. It covers the bar only, so that
    // whatever the page paints below it shows at once.
    self.overlay = gtk_overlay_new();
    g_signal_connect(self.overlay, "draw", G_CALLBACK(draw_page_background), nullptr);
    gtk_container_add(GTK_CONTAINER(self.window), self.overlay);
    self.boot_frame = gtk_drawing_area_new();
    gtk_widget_set_size_request(self.boot_frame, -1, 53);
    gtk_widget_set_valign(self.boot_frame, GTK_ALIGN_START);
    g_signal_connect(self.boot_frame, "draw", G_CALLBACK(draw_boot_frame), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(self.overlay), self.boot_frame);
    // Cleared when the frame goes, whoever destroys it.
    g_object_add_weak_pointer(G_OBJECT(self.boot_frame), reinterpret_cast<gpointer*>(&self.boot_frame));
    self.create_view();
    gtk_widget_show_all(self.window);
}

void Shell::Impl::create_view() {
    if (view)
        return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::nimbrel", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "nimbrel");
    WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    // The pages are text and a few small animations: painted with damage
    // rectangles they cost little, while the compositing path (software GL
    // where there is no GPU, as under a virtual display) redraws the whole
    // window for every change and kept an idle window busy.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Until the page paints, the view shows the page's own background.
    webkit_web_view_set_background_color(view, &page_background());
    // The page's console goes to standard output when asked for (tests).
    if (const char* console = std::getenv("NIMBREL_WEB_CONSOLE"); console && *console)
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    // A web process that ends before the page has loaded leaves no page
    // to wait for: the drawn frame must not cover the window for good.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
                         log::error(target, "The page's web process ended");
                         static_cast<Impl*>(p)->remove_boot_frame();
                     }),
                     this);
    webkit_web_view_load_uri(view, start_uri);
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
}

void Shell::Impl::remove_boot_frame() {
    if (!boot_frame)
        return;
    gtk_widget_destroy(boot_frame);
    boot_frame = nullptr;
    // The page draws its own background from now on; filling under it would
    // only double every repaint.
    g_signal_handlers_disconnect_by_func(overlay, reinterpret_cast<gpointer>(draw_page_background), nullptr);
}

} // namespace nimbrel_shell
