#pragma once

// The record the frame probe (frame_probe.cpp, preloaded into a measured
// program) keeps in a file shared with the measuring process.
#include <atomic>
#include <cstdint>

struct FrameProbe {
    std::atomic<int64_t> swaps;
    // CLOCK_MONOTONIC nanoseconds; 0 until it happened.
    std::atomic<int64_t> firstMapNs;
    std::atomic<int64_t> firstSwapNs;
};
