/* Starts a program and prints, in milliseconds, how long after its launch
 * one pixel of the X display first shows the navigation bar's dark blue,
 * and then how long until a second pixel shows a given colour (something
 * only the page itself draws). Reading one pixel every few milliseconds
 * costs the display next to nothing, so the measurement does not slow the
 * start it measures.
 *
 * Usage: first_frame [-m X3 Y3 RRGGBB] [-k HOLD_MS] X Y X2 Y2 RRGGBB TIMEOUT_MS
 *                    program [args...]
 * Prints "first frame: N ms after launch" and "page painted: N ms after
 * launch" and leaves the program running; its process id is written to
 * standard error as "pid: N".
 * With -m it also watches a third pixel for a colour that marks a later
 * stage (the application's own navigation bar, say) and prints "marker
 * painted: N ms after launch" when it shows; with -k it goes on watching
 * the second pixel for HOLD_MS after both have shown and prints "page lost:
 * N ms after launch" if the pixel ever leaves its colour (a blank frame). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void channels(unsigned long pixel, const Visual* visual, unsigned rgb[3]) {
    rgb[0] = (pixel & visual->red_mask) >> __builtin_ctzl(visual->red_mask);
    rgb[1] = (pixel & visual->green_mask) >> __builtin_ctzl(visual->green_mask);
    rgb[2] = (pixel & visual->blue_mask) >> __builtin_ctzl(visual->blue_mask);
}

static int navigation_blue(const unsigned c[3]) { return c[2] > c[0] + 15 && c[2] < 140 && c[1] < 110; }

static int close_to(const unsigned c[3], unsigned long want) {
    for (int i = 0; i < 3; ++i) {
        int w = (int)((want >> (16 - 8 * i)) & 0xff);
        if (abs((int)c[i] - w) > 6)
            return 0;
    }
    return 1;
}

static int read_pixel(Display* display, Window root, const Visual* visual, int x, int y, unsigned c[3]) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    channels(XGetPixel(image, 0, 0), visual, c);
    XDestroyImage(image);
    return 1;
}

// Xlib waits without end for a display that accepted the connection but
// does not answer (a virtual display still starting, or stuck), both while
// connecting and in each pixel read. An alarm bounds those waits: the
// watcher ends with a message instead of hanging the bench.
static const char* stuck_at = "connecting to the display";
static void give_up(int signal) {
    (void)signal;
    static const char prefix[] = "the display did not answer while ";
    (void)!write(2, prefix, sizeof prefix - 1);
    for (const char* c = stuck_at; *c; ++c)
        (void)!write(2, c, 1);
    (void)!write(2, "\n", 1);
    _exit(3);
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv) {
    int mx = -1, my = -1;
    unsigned long marker_colour = 0;
    double hold = -1;
    int at = 1;
    while (at < argc && argv[at][0] == '-') {
        if (argv[at][1] == 'm' && at + 3 < argc) {
            mx = atoi(argv[at + 1]);
            my = atoi(argv[at + 2]);
            marker_colour = strtoul(argv[at + 3], NULL, 16);
            at += 4;
        } else if (argv[at][1] == 'k' && at + 1 < argc) {
            hold = atof(argv[at + 1]);
            at += 2;
        } else {
            break;
        }
    }
    if (argc - at < 7) {
        fprintf(stderr, "usage: %s [-m X3 Y3 RRGGBB] [-k HOLD_MS] X Y X2 Y2 RRGGBB TIMEOUT_MS program [args...]\n",
                argv[0]);
        return 2;
    }
    argv += at - 1;
    int x = atoi(argv[1]), y = atoi(argv[2]), x2 = atoi(argv[3]), y2 = atoi(argv[4]);
    unsigned long page_colour = strtoul(argv[5], NULL, 16);
    double timeout = atof(argv[6]);
    signal(SIGALRM, give_up);
    alarm(10);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // The watch itself ends at `timeout`; a read stuck past it ends here.
    stuck_at = "reading the screen";
    alarm((unsigned)(timeout / 1000) + 10);
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));

    double launch = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[7], argv + 7);
        _exit(127);
    }
    fprintf(stderr, "pid: %d\n", (int)pid);
    int framed = 0, painted = 0, marked = mx < 0;
    double both = 0;
    unsigned c[3];
    while (now_ms() - launch < timeout) {
        if (!framed && read_pixel(display, root, visual, x, y, c) && navigation_blue(c)) {
            printf("first frame: %.0f ms after launch\n", now_ms() - launch);
            fflush(stdout);
            framed = 1;
        }
        if (framed && !marked && read_pixel(display, root, visual, mx, my, c) && close_to(c, marker_colour)) {
            printf("marker painted: %.0f ms after launch\n", now_ms() - launch);
            fflush(stdout);
            marked = 1;
        }
        if (framed && read_pixel(display, root, visual, x2, y2, c)) {
            const int page = close_to(c, page_colour);
            if (!painted && page) {
                printf("page painted: %.0f ms after launch\n", now_ms() - launch);
                fflush(stdout);
                painted = 1;
            } else if (painted && !page) {
                printf("page lost: %.0f ms after launch\n", now_ms() - launch);
                return 1;
            }
        }
        if (painted && marked) {
            if (both == 0)
                both = now_ms();
            if (hold < 0 || now_ms() - both >= hold)
                return 0;
        }
        usleep(2000);
    }
    printf(!framed ? "the window never painted its navigation bar\n"
           : !painted ? "the page never painted\n"
                      : "the marker never painted\n");
    return 1;
}
