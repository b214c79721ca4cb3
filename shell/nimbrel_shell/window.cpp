// The window and its web view: the application that owns the window, the
// view and what it may navigate to, and the hand-over from the drawn first
// frame to the page.

#include "nimbrel_shell/window.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_shell/assets.hpp"
#include "nimbrel_shell/boot_frame.hpp"
#include "nimbrel_shell/instance.hpp"
#include "nimbrel_shell/window_impl.hpp"

namespace nimbrel_shell {

namespace log = nimbrel_core::logging;

bool allowed_external(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:") ||
           uri.starts_with("tel:");
}

namespace {

constexpr std::string_view target = window_log_target;
constexpr const char* scheme = page_scheme;
// The root path: the client router shows the start page there.
constexpr const char* start_uri = "nimbrel://app/";

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    static_cast<Shell::Impl*>(data)->on_message(text ? text : "");
    g_free(text);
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
            // Before the window has the data folder the set-up waits for it.
            if (shell->instance_lock)
                if (auto hook = std::exchange(shell->start_hook, nullptr))
                    hook();
            return G_SOURCE_REMOVE;
        }, self);
    }
    if (event == WEBKIT_LOAD_FINISHED && self->config.test_script)
        webkit_web_view_evaluate_javascript(view, self->config.test_script->c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
}

} // namespace

Shell::Impl::Impl(ShellConfig c, Dispatcher d) : config(std::move(c)), dispatcher(std::move(d)), stores(config.data_dir) {
    auto index = resolve_asset(embedded_assets(), "/index.html");
    page_policy = document_security_policy(index ? index->bytes : std::string());
    csp = header_security_policy(page_policy);
    ui_font_lookup = std::async(std::launch::async, interface_font_family).share();
    if (config.updater)
        updates.emplace(*config.updater);
}

Shell::Impl::~Impl() {
    if (boot_frame)
        g_object_remove_weak_pointer(G_OBJECT(boot_frame), reinterpret_cast<gpointer*>(&boot_frame));
}

Shell::Shell(ShellConfig config, Dispatcher dispatcher)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(dispatcher))) {}

Shell::~Shell() = default;

void Shell::emit(const std::string& event, const std::string& payload_json) { impl_->emit(event, payload_json); }

bool Shell::holds_data_folder_lock() const { return bool(impl_->instance_lock); }

// The shell's plugins in the order they are set up; the updater has its
// place but no commands until updates are built.
constexpr std::array<std::string_view, 6> plugins = {"opener", "clipboard", "store", "updater", "process", "http"};

int Shell::run(const std::function<void()>& hook) {
    for (auto name : plugins)
        log::debug(target, "Plugin registered: {}", name);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "Nimbrel: cannot open a display (is DISPLAY set?)\n");
        return 1;
    }
    Impl& self = *impl_;
    self.start_hook = hook;
    // The web process is the longest step of a start (150 ms and more
    // before it asks for the page), so the view is made and starts loading
    // before the application registers on the session bus and makes its
    // window, which then takes the view in. A launch that hands over to the
    // process that has the folder, or is refused, drops the view unshown.
    self.create_view();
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
    self.drop_view();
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
        // The page never shows here, and must not run against a folder
        // that another window has.
        drop_view();
        refuse_second_launch(app, lock.error(), config.data_dir);
        exit_status = 1;
        return;
    }
    instance_lock = std::move(*lock);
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
    // A page that has already loaded paints its own frame at once.
    if (!self.page_loaded) {
        self.boot_frame = gtk_drawing_area_new();
        gtk_widget_set_size_request(self.boot_frame, -1, 53);
        gtk_widget_set_valign(self.boot_frame, GTK_ALIGN_START);
        g_signal_connect(self.boot_frame, "draw", G_CALLBACK(draw_boot_frame), nullptr);
        gtk_overlay_add_overlay(GTK_OVERLAY(self.overlay), self.boot_frame);
        // Cleared when the frame goes, whoever destroys it.
        g_object_add_weak_pointer(G_OBJECT(self.boot_frame), reinterpret_cast<gpointer*>(&self.boot_frame));
    }
    gtk_container_add(GTK_CONTAINER(self.overlay), GTK_WIDGET(self.view));
    self.view_in_window = true;
    gtk_widget_show_all(self.window);
    // What the page asked before the window had the folder is answered now.
    for (auto& message : std::exchange(self.held_messages, {}))
        self.on_message(message);
    if (self.page_loaded)
        if (auto hook = std::exchange(self.start_hook, nullptr))
            hook();
}

void Shell::Impl::create_view() {
    if (view)
        return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme, serve_page_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::nimbrel", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "nimbrel");
    WebKitUserScript* script = webkit_user_script_new(page_bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    // Owned here until the window takes it in, and after the window goes.
    g_object_ref_sink(view);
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
    // The start page goes to the view with the request to load it, as the
    // scheme would serve it: answering its request through the scheme takes
    // the webview longer than anything else the first paint waits for. Its
    // policy is in its head, the only place such a document has for it; a
    // page that cannot carry it comes through the scheme, with the header.
    // Other addresses, and a reload, come through the scheme too.
    std::optional<std::string> page;
    if (auto index = resolve_asset(embedded_assets(), "/index.html")) {
        page = with_document_policy(index_page(std::move(index->bytes), true), page_policy);
    }
    if (page)
        webkit_web_view_load_html(view, page->c_str(), start_uri);
    else
        webkit_web_view_load_uri(view, start_uri);
}

void Shell::Impl::drop_view() {
    if (!view)
        return;
    // Destroyed at once if no window took it in (which ends its web
    // process); a window destroys its own.
    if (!view_in_window)
        gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    view = nullptr;
    held_messages.clear();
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
