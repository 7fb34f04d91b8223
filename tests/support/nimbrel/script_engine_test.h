#pragma once

// The native library loaded once for the process, and the fixture of the
// script evaluation tests (the bridge's and the files area's): the library
// loaded, and the engine's time limit set for a test.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"

#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace veltrin::test {

// The process-wide bridge, initialised once from the real libnimbrel.so
// beside the test executable.
inline void ensureNimbrelInitialized() {
    if (!isNimbrelLibInitialized())
        await(NimbrelLib::instance().init());
}

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ensureNimbrelInitialized(); }

    // The engine's time limit, in milliseconds, until set again.
    static void setTimeLimit(std::int64_t ms) {
        void *lib = ::dlopen(NimbrelLib::instance().libraryPath().toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr);
        auto set = reinterpret_cast<void (*)(std::int64_t)>(::dlsym(lib, "nimbrel_set_script_time_limit_for_testing"));
        ASSERT_NE(set, nullptr);
        set(ms);
        ::dlclose(lib);
    }
};

} // namespace veltrin::test
