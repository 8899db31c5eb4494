/* A preloaded library that makes file writes fail the way a full or read-only disk does,
   for files under one folder only, so tests drive real failures through the real code.

   SONAVOR_FAIL_WRITES_UNDER  path prefix of the files concerned (nothing happens without it)
   SONAVOR_FAIL_WRITES_MODE   "nospace":  every write fails with ENOSPC
                              "short":    a file's first write stores half the bytes, every
                                          later write fails with ENOSPC (a disk filling up)
                              "readonly": opening for writing or creating fails with EROFS */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxDescriptors = 4096 };
static unsigned char writtenBefore[kMaxDescriptors];

static const char* mode (void)
{
    const char* m = getenv ("SONAVOR_FAIL_WRITES_MODE");
    return m != NULL ? m : "";
}

static int underPrefix (const char* path)
{
    const char* prefix = getenv ("SONAVOR_FAIL_WRITES_UNDER");
    return prefix != NULL && *prefix != 0 && path != NULL && strncmp (path, prefix, strlen (prefix)) == 0;
}

static int descriptorUnderPrefix (int fd)
{
    char link[64], path[4096];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink (link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    return underPrefix (path);
}

ssize_t write (int fd, const void* data, size_t count)
{
    static ssize_t (*real) (int, const void*, size_t) = NULL;
    if (real == NULL)
        real = (ssize_t (*) (int, const void*, size_t)) dlsym (RTLD_NEXT, "write");

    if (count > 0 && fd >= 0 && fd < kMaxDescriptors && descriptorUnderPrefix (fd))
    {
        if (strcmp (mode(), "nospace") == 0 || (strcmp (mode(), "short") == 0 && writtenBefore[fd]))
        {
            errno = ENOSPC;
            return -1;
        }
        if (strcmp (mode(), "short") == 0)
        {
            writtenBefore[fd] = 1;
            return real (fd, data, count > 1 ? count / 2 : count);
        }
    }
    return real (fd, data, count);
}

static int refusedOpen (const char* path, int flags)
{
    return strcmp (mode(), "readonly") == 0 && underPrefix (path)
           && ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0);
}

/* A fresh descriptor starts with no write behind it, whatever its number held before. */
static int opened (int fd)
{
    if (fd >= 0 && fd < kMaxDescriptors)
        writtenBefore[fd] = 0;
    return fd;
}

/* Every open goes through openat: open (path) is openat (AT_FDCWD, path). */
static int guardedOpen (int directory, const char* path, int flags, mode_t permissions)
{
    static int (*real) (int, const char*, int, ...) = NULL;
    if (real == NULL)
        real = (int (*) (int, const char*, int, ...)) dlsym (RTLD_NEXT, "openat");
    if (refusedOpen (path, flags))
    {
        errno = EROFS;
        return -1;
    }
    return opened (real (directory, path, flags, permissions));
}

/* The permissions argument is there only when the call may create the file. */
#define PERMISSIONS_AFTER(flags)                                                       \
    mode_t permissions = 0;                                                            \
    if (((flags) & (O_CREAT | O_TMPFILE)) != 0)                                        \
    {                                                                                  \
        va_list args;                                                                  \
        va_start (args, flags);                                                        \
        permissions = (mode_t) va_arg (args, int);                                     \
        va_end (args);                                                                 \
    }

int open (const char* path, int flags, ...)
{
    PERMISSIONS_AFTER (flags)
    return guardedOpen (AT_FDCWD, path, flags, permissions);
}

int open64 (const char* path, int flags, ...)
{
    PERMISSIONS_AFTER (flags)
    return guardedOpen (AT_FDCWD, path, flags, permissions);
}

int openat (int directory, const char* path, int flags, ...)
{
    PERMISSIONS_AFTER (flags)
    return guardedOpen (directory, path, flags, permissions);
}

int openat64 (int directory, const char* path, int flags, ...)
{
    PERMISSIONS_AFTER (flags)
    return guardedOpen (directory, path, flags, permissions);
}
