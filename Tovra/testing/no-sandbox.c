/* no-sandbox.c - preloaded into a program under test, hides /.flatpak-info, so that GTK runs as
 * on an ordinary desktop: its own print dialog rather than a desktop portal's, which a test
 * machine built like a sandbox has not got. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

static int hidden(const char *path) { return path && strcmp(path, "/.flatpak-info") == 0; }

int access(const char *path, int mode) {
    static int (*real)(const char *, int);
    if (hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    if (!real) real = (int (*)(const char *, int))dlsym(RTLD_NEXT, "access");
    return real(path, mode);
}

int faccessat(int folder, const char *path, int mode, int flags) {
    static int (*real)(int, const char *, int, int);
    if (hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    if (!real) real = (int (*)(int, const char *, int, int))dlsym(RTLD_NEXT, "faccessat");
    return real(folder, path, mode, flags);
}
