// Command line of the helper service. Its commands (install, uninstall and
// the service mode) arrive with the service itself; until then it refuses
// every command with a clear message.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: OrbelithHelperService install --owner-pid <pid> | uninstall | --owner-sid <sid>");
        return 0;
    }
    std::fputs("OrbelithHelperService: this build has no service commands yet\n", stderr);
    return 1;
}
