// The frame the window shows before the page paints its own: the page's
// background and the navigation bar, drawn natively.

#include "nimbrel_shell/boot_frame.hpp"

#include <cstdlib>

namespace nimbrel_shell {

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

} // namespace nimbrel_shell
