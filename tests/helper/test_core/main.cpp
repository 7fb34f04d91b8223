// A small program the helper tests start in place of the core, to see what
// the helper gives a core (argument, working directory, process group,
// standard error) and how it treats one that writes or exits.
//   HELPER_TEST_CORE_REPORT  file to write: argument, cwd, pgid, ppid, one per line
//   HELPER_TEST_CORE_STDERR  file whose bytes are copied to standard error
//   HELPER_TEST_CORE_EXIT    exit with this code afterwards; else wait to be killed
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
    if (const char *report = std::getenv("HELPER_TEST_CORE_REPORT")) {
        char cwd[4096] = {};
        if (!::getcwd(cwd, sizeof cwd))
            cwd[0] = '\0';
        const std::string temp = std::string(report) + ".tmp";
        {
            std::ofstream out(temp);
            out << (argc > 1 ? argv[1] : "") << '\n' << cwd << '\n' << ::getpgrp() << '\n' << ::getppid() << '\n';
        }
        std::rename(temp.c_str(), report);
    }
    if (const char *path = std::getenv("HELPER_TEST_CORE_STDERR")) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    }
    if (const char *code = std::getenv("HELPER_TEST_CORE_EXIT"))
        return std::atoi(code);
    while (true)
        ::pause();
}
