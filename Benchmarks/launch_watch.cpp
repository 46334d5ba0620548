// Starts a program and watches its main window come up, for bench_launch.sh:
// when the window is mapped, and when it first shows anything drawn (its
// pixels first differ from what the screen showed at its place before it was
// mapped), all on the wall clock so the bench can compare with its own times.
//
//   launch_watch TITLE PROGRAM [ARGS...]
//
// Prints, one per line as they happen: "pid N", "start MS", "mapped MS",
// "drawn MS" (milliseconds since the epoch), then exits and leaves the program
// running (its output goes to /dev/null). The window is the first top-level window of that process whose
// name holds TITLE. Exits 1 (with "timeout") when nothing is drawn within 60 s,
// or when the program ends first.
//
// The pixels are read in nine 4x4 patches (a 3x3 grid over the window) about
// every millisecond, against a magenta backdrop the watcher lays under the
// program's windows; LAUNCH_WATCH_SHOT=FILE.ppm also writes the window as it
// was when it counted as drawn. The window's place is known from its creation, before it
// is mapped, so the screen there is read first.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr int kPatch = 4;

struct Place
{
    int x = 0, y = 0, width = 0, height = 0;
};

std::array<std::pair<int, int>, 9> patchesOf(const Place &p)
{
    std::array<std::pair<int, int>, 9> points;
    int k = 0;
    for (const int fy : {1, 3, 5})
        for (const int fx : {1, 3, 5})
            points[size_t(k++)] = {p.width * fx / 6, p.height * fy / 6};
    return points;
}

// The patches' pixels of `drawable`, at the points given in its coordinates.
std::vector<unsigned long> read(Display *display, Drawable drawable, const std::array<std::pair<int, int>, 9> &points,
                                int dx, int dy)
{
    std::vector<unsigned long> pixels;
    for (const auto &[x, y] : points) {
        XImage *image = XGetImage(display, drawable, x + dx, y + dy, kPatch, kPatch, AllPlanes, ZPixmap);
        if (!image)
            return {};
        for (int j = 0; j < kPatch; ++j)
            for (int i = 0; i < kPatch; ++i)
                pixels.push_back(XGetPixel(image, i, j) & 0xffffff);
        XDestroyImage(image);
    }
    return pixels;
}

pid_t pidOf(Display *display, Window window)
{
    const Atom atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = pid_t(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// The window's title: _NET_WM_NAME (UTF-8, which Qt sets), else WM_NAME.
std::string nameOf(Display *display, Window window)
{
    const Atom atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string result;
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data && format == 8)
        result.assign(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    if (!result.empty())
        return result;
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// The window as it is now, as a binary PPM (to look at what counted as drawn).
void writeShot(Display *display, Window window, const Place &place, const char *path)
{
    XImage *image = XGetImage(display, window, 0, 0, unsigned(place.width), unsigned(place.height), AllPlanes, ZPixmap);
    FILE *file = image ? std::fopen(path, "wb") : nullptr;
    if (file) {
        std::fprintf(file, "P6\n%d %d\n255\n", place.width, place.height);
        for (int y = 0; y < place.height; ++y)
            for (int x = 0; x < place.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
                std::fwrite(rgb, 1, 3, file);
            }
        std::fclose(file);
    }
    if (image)
        XDestroyImage(image);
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // a window that went away between the event and the read
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch_watch TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "launch_watch: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    // A magenta backdrop under everything that comes: until the program draws,
    // its window shows the backdrop (a window without a background of its
    // own), whatever colour the program then draws, black included.
    XSetWindowAttributes backdrop{};
    backdrop.override_redirect = True;
    backdrop.background_pixel = 0xff00ff;
    const Window under = XCreateWindow(display, root, 0, 0, unsigned(DisplayWidth(display, DefaultScreen(display))),
                                       unsigned(DisplayHeight(display, DefaultScreen(display))), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &backdrop);
    XMapWindow(display, under);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    XEvent skipped;
    while (XCheckWindowEvent(display, root, SubstructureNotifyMask, &skipped)) {
    }

    const long long start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        // The program's own output is not wanted, and must not hold the
        // caller's pipe open after this watcher has ended.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::printf("pid %d\nstart %lld\n", int(child), start);
    std::fflush(stdout);

    // Where each new top-level window will show, and what the screen held there.
    struct Candidate
    {
        Window window;
        Place place;
        std::vector<unsigned long> before;
    };
    std::vector<Candidate> created;
    Window mapped = None;
    Place place;
    std::vector<unsigned long> before;
    const auto deadline = nowMs() + 60000;
    while (mapped == None) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect && event.xcreatewindow.window != under) {
                const XCreateWindowEvent &c = event.xcreatewindow;
                Candidate candidate{c.window, {c.x, c.y, c.width, c.height}, {}};
                candidate.before = read(display, root, patchesOf(candidate.place), c.x, c.y);
                created.push_back(candidate);
            } else if (event.type == ConfigureNotify) {
                // Qt places and sizes its window after creating it, before mapping.
                for (Candidate &candidate : created) {
                    if (candidate.window != event.xconfigure.window)
                        continue;
                    const XConfigureEvent &c = event.xconfigure;
                    candidate.place = {c.x, c.y, c.width, c.height};
                    candidate.before = read(display, root, patchesOf(candidate.place), c.x, c.y);
                }
            } else if (event.type == MapNotify) {
                for (const Candidate &candidate : created) {
                    if (candidate.window != event.xmap.window || pidOf(display, candidate.window) != child
                        || nameOf(display, candidate.window).find(title) == std::string::npos)
                        continue;
                    mapped = candidate.window;
                    place = candidate.place;
                    before = candidate.before;
                }
            }
        }
        if (mapped != None)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child || nowMs() > deadline) {
            std::printf("timeout\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::printf("mapped %lld\n", nowMs());
    std::fflush(stdout);

    const auto points = patchesOf(place);
    while (nowMs() < deadline) {
        const std::vector<unsigned long> now = read(display, mapped, points, 0, 0);
        if (!now.empty() && now != before) {
            std::printf("drawn %lld\n", nowMs());
            std::fflush(stdout);
            if (const char *shot = std::getenv("LAUNCH_WATCH_SHOT"))
                writeShot(display, mapped, place, shot);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("timeout\n");
    return 1;
}
