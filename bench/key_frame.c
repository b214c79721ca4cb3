/* Real keys into the focused window of an X display, each timed from the
 * key to the first change of the screen inside a rectangle (the text box it
 * types into): what a user waits for, painting included. The keys are X
 * key events made by the XTest extension, as xdotool makes them, so the
 * window receives them as it receives a keyboard's. The box's caret must
 * not blink (GTK's gtk-cursor-blink off), or its blinking would count.
 *
 * Usage: key_frame X Y W H KEYS EMPTIES
 * Types KEYS letters one at a time and times each; then EMPTIES times
 * fills the box with a line of text, selects it all (Control+A), and times
 * the Backspace that empties it and the first letter typed after it.
 * Prints "key: N ms", "empty: N ms" and "first key: N ms", each the median,
 * and every time measured on standard error. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* display;
static Window root;
static int box_x, box_y, box_w, box_h;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void pause_ms(int ms) { usleep((useconds_t)ms * 1000); }

// A sum of the box's pixels that any change of one of them alters.
static uint64_t box_sum(void) {
    XImage* image = XGetImage(display, root, box_x, box_y, (unsigned)box_w, (unsigned)box_h, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    uint64_t sum = 1469598103934665603ull;
    for (int y = 0; y < box_h; ++y)
        for (int x = 0; x < box_w; ++x)
            sum = (sum ^ XGetPixel(image, x, y)) * 1099511628211ull;
    XDestroyImage(image);
    return sum;
}

static void press(KeySym sym, int down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
    XFlush(display);
}

static void tap(KeySym sym) {
    press(sym, True);
    press(sym, False);
}

// Milliseconds from the key to the first change in the box; -1 after 3 s.
static double timed_tap(KeySym sym) {
    pause_ms(250);
    const uint64_t before = box_sum();
    const double start = now_ms();
    tap(sym);
    while (now_ms() - start < 3000) {
        if (box_sum() != before)
            return now_ms() - start;
        usleep(300);
    }
    return -1;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void report(const char* what, double* v, int n) {
    fprintf(stderr, "%s:", what);
    for (int i = 0; i < n; ++i)
        fprintf(stderr, " %.1f", v[i]);
    fprintf(stderr, "\n");
    printf("%s: %.1f ms\n", what, median(v, n));
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: key_frame X Y W H KEYS EMPTIES\n");
        return 2;
    }
    box_x = atoi(argv[1]);
    box_y = atoi(argv[2]);
    box_w = atoi(argv[3]);
    box_h = atoi(argv[4]);
    const int keys = atoi(argv[5]), empties = atoi(argv[6]);
    if (box_w <= 0 || box_h <= 0 || keys <= 0 || empties <= 0) {
        fprintf(stderr, "key_frame: the box and the counts must be positive\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "key_frame: no display\n");
        return 1;
    }
    root = DefaultRootWindow(display);
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "key_frame: the display has no XTest\n");
        return 1;
    }

    double* typed = calloc((size_t)keys, sizeof(double));
    double* emptied = calloc((size_t)empties, sizeof(double));
    double* first = calloc((size_t)empties, sizeof(double));
    const KeySym letters[] = {XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j};
    for (int i = 0; i < keys; ++i)
        if ((typed[i] = timed_tap(letters[i % 10])) < 0) {
            fprintf(stderr, "key_frame: key %d never reached the screen\n", i + 1);
            return 1;
        }
    for (int i = 0; i < empties; ++i) {
        // A question's worth of text, the way a user types it.
        for (int k = 0; k < 60; ++k) {
            tap(k % 7 == 6 ? XK_space : letters[k % 10]);
            pause_ms(15);
        }
        pause_ms(400);
        press(XK_Control_L, True);
        tap(XK_a);
        press(XK_Control_L, False);
        if ((emptied[i] = timed_tap(XK_BackSpace)) < 0 || (first[i] = timed_tap(letters[i % 10])) < 0) {
            fprintf(stderr, "key_frame: emptying %d never reached the screen\n", i + 1);
            return 1;
        }
        tap(XK_BackSpace);
    }
    report("key", typed, keys);
    report("empty", emptied, empties);
    report("first key", first, empties);
    XCloseDisplay(display);
    return 0;
}
