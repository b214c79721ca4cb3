/* The least WebKitGTK window, the floor the application's first content is
 * held against: one top-level window of the application's size and place,
 * one web view with hardware acceleration off (as the application has it)
 * and one inline page, with no script, that draws the navigation bar's blue
 * and a button in the home page's blue where the application draws its
 * "Enter Birth Data" button. bench/window_idle.sh times both the same way.
 * With "typing" the page is one text box instead, focused (still without
 * script), which bench/window_typing.sh types into as it types into the
 * application's.
 *
 * Usage: least_webview [typing] */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>Nimbrel</title></head>"
    "<body style='margin:0;background:#fff;font-family:sans-serif'>"
    "<div style='height:52px;background:#1a2340'></div>"
    "<button style='position:absolute;left:640px;top:287px;width:160px;height:33px;border:0;"
    "border-radius:6px;background:#2563eb;color:#fff;font-size:15px'>Enter Birth Data</button>"
    "</body></html>";

// The text box at 40,100, 320 by 36 pixels, in the chat box's font.
static const char typing_page[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>Nimbrel</title></head>"
    "<body style='margin:0;background:#fff;font-family:sans-serif'>"
    "<textarea autofocus rows='1' style='position:absolute;left:40px;top:100px;width:320px;height:36px;"
    "box-sizing:border-box;resize:none;font-size:14px;line-height:24px;padding:5px 8px;"
    "border:1px solid #d1d5db;border-radius:8px'></textarea>"
    "</body></html>";

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Nimbrel");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const gboolean typing = argc > 1 && g_strcmp0(argv[1], "typing") == 0;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), typing ? typing_page : page, NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_grab_focus(view);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
