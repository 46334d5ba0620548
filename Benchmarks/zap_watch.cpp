// Watches the picture of a window for bench_zap_window.sh: sends what the user
// does (a key through XTest, a held key, or a keystroke into a terminal) and
// reads a small patch of the window every ~0.6 ms until it shows the colour of
// the channel that should come, all on one clock.
//
// WINDOW is a window id, or "root" for the whole screen.
//
//   zap_watch WINDOW find RRGGBB
//       prints "X Y" (window coordinates), the centre of the largest run of
//       that colour on the window's middle row and column; "none" if absent
//   zap_watch WINDOW key KEYSYM X Y RRGGBB
//       presses and releases KEYSYM, prints the ms until the patch at X,Y
//       shows RRGGBB (-1 after 20 s)
//   zap_watch WINDOW hold KEYSYM MS X Y COLOURS
//       holds KEYSYM for MS (the server repeats it), releases, and prints
//       "<ms> <RRGGBB>": the ms from the release until the patch first showed
//       the colour it then kept for 1.5 s (one of the comma-separated
//       COLOURS), or "-1 -" when it showed no other colour after the release
//   zap_watch WINDOW type FD TEXT X Y RRGGBB
//       writes TEXT to the descriptor FD (a player's terminal), then as "key"
//   zap_watch WINDOW wait X Y RRGGBB
//       prints the ms until the patch shows RRGGBB, without sending anything
//
// The patch is 6x6 pixels; a colour matches when every channel of its mean is
// within 48 of the wanted one (encoders and scalers blur a solid box a little).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct RGB
{
    int r = 0, g = 0, b = 0;
};

RGB parseColour(const char *text)
{
    const unsigned long v = std::strtoul(text, nullptr, 16);
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

bool near(const RGB &a, const RGB &b)
{
    return std::abs(a.r - b.r) <= 48 && std::abs(a.g - b.g) <= 48 && std::abs(a.b - b.b) <= 48;
}

RGB pixelOf(XImage *image, int x, int y)
{
    const unsigned long p = XGetPixel(image, x, y);
    const auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int(((p >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    return {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

// The mean colour of the 6x6 patch centred at x,y; false when it cannot be read.
bool patch(Display *display, Window window, int x, int y, RGB *out)
{
    XImage *image = XGetImage(display, window, x - 3, y - 3, 6, 6, AllPlanes, ZPixmap);
    if (!image)
        return false;
    long r = 0, g = 0, b = 0;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            const RGB p = pixelOf(image, i, j);
            r += p.r;
            g += p.g;
            b += p.b;
        }
    XDestroyImage(image);
    *out = {int(r / 36), int(g / 36), int(b / 36)};
    return true;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads the patch until it matches `want`; ms since `start`, -1 after 20 s.
double waitFor(Display *display, Window window, int x, int y, const RGB &want, Clock::time_point start)
{
    while (msSince(start) < 20000) {
        RGB now;
        if (patch(display, window, x, y, &now) && near(now, want))
            return msSince(start);
        std::this_thread::sleep_for(std::chrono::microseconds(600));
    }
    return -1;
}

void sendKey(Display *display, KeyCode code, bool press)
{
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    XFlush(display);
}

// A window may go away while it is watched (a player that makes a new one
// for each channel): the read fails and the watch goes on.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

int usage()
{
    std::fprintf(stderr, "usage: see the head of zap_watch.cpp\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zap_watch: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    // "root": the whole screen, for players whose window comes and goes.
    const Window window = std::strcmp(argv[1], "root") == 0 ? DefaultRootWindow(display)
                                                             : Window(std::strtoul(argv[1], nullptr, 0));
    const std::string mode = argv[2];

    if (mode == "find" && argc == 4) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return 1;
        XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return 1;
        const RGB want = parseColour(argv[3]);
        // The longest run of the colour on a line: its middle.
        const auto longestRun = [&](bool horizontal, int fixed, int length) {
            int bestStart = -1, bestLength = 0, runStart = -1;
            for (int i = 0; i <= length; ++i) {
                const bool match = i < length
                    && near(horizontal ? pixelOf(image, i, fixed) : pixelOf(image, fixed, i), want);
                if (match && runStart < 0)
                    runStart = i;
                if (!match && runStart >= 0) {
                    if (i - runStart > bestLength) {
                        bestLength = i - runStart;
                        bestStart = runStart;
                    }
                    runStart = -1;
                }
            }
            return bestLength >= 12 ? bestStart + bestLength / 2 : -1;
        };
        // Scan rows from the middle outwards until one crosses the box.
        int x = -1, y = -1;
        for (int step = 0; step < attributes.height / 2 && x < 0; step += 8)
            for (const int row : {attributes.height / 2 - step, attributes.height / 2 + step})
                if (x < 0 && row >= 0 && row < attributes.height && (x = longestRun(true, row, attributes.width)) >= 0)
                    y = longestRun(false, x, attributes.height);
        XDestroyImage(image);
        if (x < 0 || y < 0)
            std::printf("none\n");
        else
            std::printf("%d %d\n", x, y);
        return 0;
    }
    if (mode == "key" && argc == 7) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[3]));
        const int x = std::atoi(argv[4]), y = std::atoi(argv[5]);
        const RGB want = parseColour(argv[6]);
        const Clock::time_point start = Clock::now();
        sendKey(display, code, true);
        sendKey(display, code, false);
        std::printf("%.1f\n", waitFor(display, window, x, y, want, start));
        return 0;
    }
    if (mode == "wait" && argc == 6) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        std::printf("%.1f\n", waitFor(display, window, x, y, parseColour(argv[5]), Clock::now()));
        return 0;
    }
    if (mode == "type" && argc == 8) {
        const int fd = std::atoi(argv[3]);
        const std::string text = argv[4];
        const int x = std::atoi(argv[5]), y = std::atoi(argv[6]);
        const RGB want = parseColour(argv[7]);
        const Clock::time_point start = Clock::now();
        if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
            std::perror("zap_watch: write");
            return 1;
        }
        std::printf("%.1f\n", waitFor(display, window, x, y, want, start));
        return 0;
    }
    if (mode == "hold" && argc == 8) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[3]));
        const int holdMs = std::atoi(argv[4]);
        const int x = std::atoi(argv[5]), y = std::atoi(argv[6]);
        std::vector<std::pair<std::string, RGB>> colours;
        for (char *token = std::strtok(argv[7], ","); token; token = std::strtok(nullptr, ","))
            colours.emplace_back(token, parseColour(token));
        XAutoRepeatOn(display);
        sendKey(display, code, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        const Clock::time_point release = Clock::now();
        sendKey(display, code, false);
        // Which channel colour the patch shows, -1 for none of them.
        const auto shown = [&]() {
            RGB now;
            if (!patch(display, window, x, y, &now))
                return -1;
            for (size_t i = 0; i < colours.size(); ++i)
                if (near(now, colours[i].second))
                    return int(i);
            return -1;
        };
        const int atRelease = shown();
        int current = atRelease;
        bool changed = false;
        double since = 0;
        Clock::time_point settledFrom = Clock::now();
        while (msSince(release) < 20000) {
            const int now = shown();
            if (now != current) {
                current = now;
                changed = true;
                since = msSince(release);
                settledFrom = Clock::now();
            }
            if (changed && current >= 0 && msSince(settledFrom) > 1500)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(600));
        }
        if (!changed || current < 0)
            std::printf("-1 -\n");
        else
            std::printf("%.1f %s\n", since, colours[size_t(current)].first.c_str());
        return 0;
    }
    return usage();
}
