// Preloaded into a program under measurement (LD_PRELOAD): counts the
// frames it presents (every glXSwapBuffers / eglSwapBuffers) and notes when
// it first maps a window and first presents a frame, in a small file the
// measuring process maps too (ORBELITH_FRAME_PROBE names it). Times are
// CLOCK_MONOTONIC nanoseconds, the same clock in both processes. The
// measured program itself is not changed.
#include "bench/frame_probe.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

FrameProbe *probe() {
    static FrameProbe *const mapped = []() -> FrameProbe * {
        const char *path = std::getenv("ORBELITH_FRAME_PROBE");
        if (!path)
            return nullptr;
        const int fd = ::open(path, O_RDWR);
        if (fd < 0)
            return nullptr;
        void *area = ::mmap(nullptr, sizeof(FrameProbe), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return area == MAP_FAILED ? nullptr : static_cast<FrameProbe *>(area);
    }();
    return mapped;
}

int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void noteFirst(std::atomic<int64_t> &slot) {
    int64_t none = 0;
    slot.compare_exchange_strong(none, nowNs());
}

void noteSwap() {
    if (FrameProbe *p = probe()) {
        noteFirst(p->firstSwapNs);
        p->swaps.fetch_add(1);
    }
}

template <typename F> F next(const char *name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

void glXSwapBuffers(void *display, unsigned long drawable) {
    using Swap = void (*)(void *, unsigned long);
    static const Swap real = next<Swap>("glXSwapBuffers");
    noteSwap();
    real(display, drawable);
}

unsigned int eglSwapBuffers(void *display, void *surface) {
    using Swap = unsigned int (*)(void *, void *);
    static const Swap real = next<Swap>("eglSwapBuffers");
    noteSwap();
    return real(display, surface);
}

// xcb_void_cookie_t is one unsigned int.
unsigned int xcb_map_window(void *connection, uint32_t window) {
    using Map = unsigned int (*)(void *, uint32_t);
    static const Map real = next<Map>("xcb_map_window");
    if (FrameProbe *p = probe())
        noteFirst(p->firstMapNs);
    return real(connection, window);
}
}
