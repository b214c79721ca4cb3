#pragma once

// The frame the window shows while the web view's process starts and the
// page loads.

#include <gtk/gtk.h>

namespace nimbrel_shell {

// Whether the desktop asks for dark colours, as the page's theme will.
bool prefers_dark();

// The page's background under the view, until the view draws one.
const GdkRGBA& page_background();

// "draw" handlers: the page's background over the whole widget, and the
// navigation bar's frame as the page draws it.
gboolean draw_page_background(GtkWidget* widget, cairo_t* cr, gpointer data);
gboolean draw_boot_frame(GtkWidget* widget, cairo_t* cr, gpointer data);

} // namespace nimbrel_shell
