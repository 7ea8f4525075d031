// WindowProbe.cpp - starts a program and times, from the spawn, when its window titled like the
// given text is mapped and when that window first shows text (dark pixels on a light page)
// below its title row and right of where a sidebar may stand. Used by bench/time-to-window and
// bench/memory-one-note for every program they compare, so that all are measured the same way
// from outside.
//
//   tovra-window-probe TITLE INK -- PROGRAM [ARGUMENTS...]
//
// Prints "<ms to mapped> <ms to text>" and ends the program (SIGTERM, then SIGKILL). Exits 1
// when nothing showed within 60 s. With PROBE_SHOT set, the part of the window that showed the
// text is written to that file (PPM).
//
// With PROBE_TYPE set, the probe also types into the window from the moment it is mapped (one
// "x" through XTest every PROBE_TYPE ms) until the window's title changes, as every editor here
// marks an edited document in its title, and prints a third number: ms to editable, the first
// typed key taken into the document. With PROBE_HOLD=S, it waits S seconds of quiet after the
// text (and the edit) showed, then prints one more number: the proportional set size (PSS, kB)
// summed over the program and every process it started.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string windowName(Display* display, Window window) {
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

// The first viewable window in the tree whose name holds `title`.
std::optional<Window> findWindow(Display* display, Window root, const std::string& title) {
    Window parent, rootReturn, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (windowName(display, children[i]).find(title) != std::string::npos)
            found = children[i];
        else
            found = findWindow(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

/// Below this many pixels from the window's top lie the title row and a tab bar at most.
constexpr int kTitleRows = 120;
/// Left of this share of the window's width a sidebar may stand, whose labels are not the text.
constexpr double kSidebarShare = 1.0 / 3;

// Writes the image as a binary PPM, for a look at what was taken for text.
void save(XImage* image, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                          static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, out);
        }
    }
    std::fclose(out);
}

// The picture of a window's part, taken through shared memory where the server offers it: the
// probe looks every few milliseconds, and copying each picture through the socket took a good
// share of the processors the measured program runs on.
class Grabber {
public:
    explicit Grabber(Display* display) : display_(display), shm_(XShmQueryExtension(display)) {}
    ~Grabber() { release(); }

    // The image stays the grabber's; it is valid until the next grab.
    XImage* grab(Window window, int left, int top, int width, int height) {
        if (!shm_) {
            if (plain_) XDestroyImage(plain_);
            plain_ = XGetImage(display_, window, left, top, width, height, AllPlanes, ZPixmap);
            return plain_;
        }
        if (!image_ || image_->width != width || image_->height != height) {
            release();
            const int screen = DefaultScreen(display_);
            image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                     nullptr, &info_, width, height);
            if (!image_) return nullptr;
            info_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
            info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
            info_.readOnly = False;
            XShmAttach(display_, &info_);
            XSync(display_, False);
            shmctl(info_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        }
        return XShmGetImage(display_, window, image_, left, top, AllPlanes) ? image_ : nullptr;
    }

private:
    void release() {
        if (plain_) XDestroyImage(plain_);
        plain_ = nullptr;
        if (!image_) return;
        XShmDetach(display_, &info_);
        XSync(display_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(info_.shmaddr);
        image_ = nullptr;
    }

    Display* display_;
    bool shm_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    XImage* plain_ = nullptr;
};

// Whether the window shows text below its title row and right of where a sidebar may stand:
// dark pixels (at least `enough` of those sampled) on a painted light page (most samples light;
// a window not painted yet is black).
// Nothing counts while the window is smaller than a document window would open.
bool showsText(Display* display, Grabber& grabber, Window window, int enough) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    const int height = attributes.height - kTitleRows;
    if (attributes.width < 300 || height < 200) return false;
    const int left = static_cast<int>(attributes.width * kSidebarShare);
    const int width = attributes.width - left;
    XImage* image = grabber.grab(window, left, kTitleRows, width, height);
    if (!image) return false;
    // Most servers hand out 32-bit pixels, read in place; anything else through Xlib.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    long dark = 0, light = 0, samples = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            const unsigned long pixel =
                direct ? reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line)[x]
                       : XGetPixel(image, x, y);
            const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            const int luminance = (r * 299 + g * 587 + b * 114) / 1000;
            dark += luminance < 100;
            light += luminance > 200;
            ++samples;
        }
    }
    const bool text = dark >= enough && light * 2 > samples;
    if (text) {
        if (const char* path = std::getenv("PROBE_SHOT")) save(image, path);
    }
    return text;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// One "x" pressed and released, to whichever window has the keyboard focus.
void typeKey(Display* display) {
    static const KeyCode key = XKeysymToKeycode(display, XK_x);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

// The PSS (kB) of `pid` and of every process below it, from /proc.
long treePss(pid_t pid) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t child = std::atoi(entry->d_name);
            if (child <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // The name in parentheses may hold spaces; the parent follows the state after it.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2) children[parent].push_back(child);
        }
        closedir(proc);
    }
    long total = 0;
    std::vector<pid_t> walk{pid};
    while (!walk.empty()) {
        const pid_t next = walk.back();
        walk.pop_back();
        std::ifstream rollup("/proc/" + std::to_string(next) + "/smaps_rollup");
        std::string field;
        long kb = 0;
        while (rollup >> field) {
            if (field == "Pss:" && rollup >> kb) {
                total += kb;
                break;
            }
        }
        for (const pid_t child : children[next]) walk.push_back(child);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s TITLE INK -- PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int enough = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    // Windows come and go while we look at them.
    XSetErrorHandler(ignoreErrors);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[4], nullptr, nullptr, &argv[4], environ) != 0) {
        std::perror("spawn");
        return 2;
    }
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    const char* typeEvery = std::getenv("PROBE_TYPE");
    const double typeInterval = typeEvery ? std::atof(typeEvery) : 0;
    const char* holdFor = std::getenv("PROBE_HOLD");
    std::optional<double> mapped, text, editable, typed;
    std::optional<Window> window;
    std::string firstName;
    const Window root = DefaultRootWindow(display);
    {
        Grabber grabber(display);
        while ((!text || (typeEvery && !editable)) && ms() < 60000) {
            if (!window) {
                window = findWindow(display, root, title);
                if (window) {
                    mapped = ms();
                    firstName = windowName(display, *window);
                }
            }
            if (window && !text && showsText(display, grabber, *window, enough)) text = ms();
            if (window && typeEvery && !editable) {
                // The title before the first key is the unedited one; any later change is the edit.
                if (typed && windowName(display, *window) != firstName)
                    editable = ms();
                else if (!typed || ms() - *typed >= typeInterval) {
                    if (!typed) firstName = windowName(display, *window);
                    typeKey(display);
                    typed = ms();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }
    long pss = 0;
    if (holdFor && text) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(holdFor)));
        pss = treePss(pid);
    }

    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(display);
    if (!mapped || !text || (typeEvery && !editable)) return 1;
    std::printf("%.1f %.1f", *mapped, *text);
    if (typeEvery) std::printf(" %.1f", *editable);
    if (holdFor) std::printf(" %ld", pss);
    std::printf("\n");
    return 0;
}
