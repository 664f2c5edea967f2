// LD_PRELOAD shim for bench/xbench.sh. Three jobs, each switched on by an environment variable:
//
// XBENCH_MODEM_LINES=1: the modem-control ioctls (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC) that
//   the kernel refuses with ENOTTY, as it does on a pseudo-terminal, succeed instead (TIOCMGET
//   reports DSR, CTS and carrier up). A terminal program that closes its port when they fail can
//   then run on a pseudo-terminal. Every other ioctl, and these four when the kernel answers them,
//   are the kernel's; reads and writes are never touched.
// XBENCH_UDEV_PTY=1: a udev lookup of a pseudo-terminal's device file that finds nothing answers
//   with the pseudo-terminal multiplexer's device (/dev/ptmx) instead. Other lookups are udev's.
// XBENCH_DENY_PATH=/dev/ttyS0: opening that path fails with EACCES, so a program that ignored the
//   port it was given cannot reach the machine's console. Other opens are the kernel's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

static int denied(const char* path)
{
    const char* deny = getenv("XBENCH_DENY_PATH");
    return deny != NULL && deny[0] != '\0' && path != NULL && strcmp(path, deny) == 0;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    if (real == NULL)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const int result = real(fd, request, arg);
    if (result == -1 && errno == ENOTTY && getenv("XBENCH_MODEM_LINES") != NULL &&
        (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)) {
        if (request == TIOCMGET && arg != NULL)
            *(int*)arg = TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        errno = 0;
        return 0;
    }
    return result;
}

#define OPEN_WRAPPER(name, ...)                                                                    \
    {                                                                                              \
        static int (*real)();                                                                      \
        if (real == NULL)                                                                          \
            real = (int (*)())dlsym(RTLD_NEXT, name);                                              \
        mode_t mode = 0;                                                                           \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                       \
            va_list args;                                                                          \
            va_start(args, flags);                                                                 \
            mode = va_arg(args, mode_t);                                                           \
            va_end(args);                                                                          \
        }                                                                                          \
        if (denied(path)) {                                                                        \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(__VA_ARGS__, flags, mode);                                                     \
    }

int open(const char* path, int flags, ...) OPEN_WRAPPER("open", path)
int open64(const char* path, int flags, ...) OPEN_WRAPPER("open64", path)
int openat(int dir, const char* path, int flags, ...) OPEN_WRAPPER("openat", dir, path)
int openat64(int dir, const char* path, int flags, ...) OPEN_WRAPPER("openat64", dir, path)

// The fortified forms (_FORTIFY_SOURCE) that glibc's headers call when the flags are not constant.
#define OPEN2_WRAPPER(name, ...)                                                                   \
    {                                                                                              \
        static int (*real)();                                                                      \
        if (real == NULL)                                                                          \
            real = (int (*)())dlsym(RTLD_NEXT, name);                                              \
        if (denied(path)) {                                                                        \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(__VA_ARGS__, flags);                                                           \
    }

int __open_2(const char* path, int flags) OPEN2_WRAPPER("__open_2", path)
int __open64_2(const char* path, int flags) OPEN2_WRAPPER("__open64_2", path)
int __openat_2(int dir, const char* path, int flags) OPEN2_WRAPPER("__openat_2", dir, path)
int __openat64_2(int dir, const char* path, int flags) OPEN2_WRAPPER("__openat64_2", dir, path)

// GTKTerm looks its port up in udev (g_udev_client_query_by_device_file) right after opening it
// and closes the port when no device is found; a pseudo-terminal (character major 136 to 143)
// has no entry under /sys/dev/char, so it never is. Any device found keeps the port open; the
// multiplexer's is one that is always there. Declared without gudev's headers, so the
// shim builds without them; a program that does not use gudev never calls this.
void* g_udev_client_query_by_device_file(void* client, const char* file)
{
    static void* (*real)(void*, const char*);
    static void* (*by_name)(void*, const char*, const char*);
    if (real == NULL) {
        real = (void* (*)(void*, const char*))dlsym(RTLD_NEXT, "g_udev_client_query_by_device_file");
        by_name = (void* (*)(void*, const char*, const char*))dlsym(
            RTLD_DEFAULT, "g_udev_client_query_by_subsystem_and_name");
    }
    void* device = real(client, file);
    struct stat st;
    if (device == NULL && by_name != NULL && getenv("XBENCH_UDEV_PTY") != NULL && file != NULL &&
        stat(file, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
        major(st.st_rdev) <= 143)
        device = by_name(client, "tty", "ptmx");
    return device;
}
