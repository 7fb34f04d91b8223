#pragma once

// The helper's port, published for the owner's application in
// <runtime directory>/port: the decimal port and a line feed, written
// atomically, root-owned (the helper's owner), mode 0644. The directory is
// /run/<service name>; the environment variable ORBELITH_HELPER_RUNTIME_DIR
// (tests only) puts it elsewhere.
#include <cstdint>
#include <optional>
#include <string>

namespace orbelith::helper {

std::string helperRuntimeDirectory();

class PortFile {
public:
    explicit PortFile(std::string directory) : directory_(std::move(directory)) {}

    // Raises HelperFailure with the system error.
    void publish(std::uint16_t port);
    // Removes the file; failures are ignored.
    void remove() const;
    std::string path() const { return directory_ + "/port"; }

private:
    std::string directory_;
};

// The port published in `directory`, trusted only when the file (and its
// directory) belong to root and nobody else may write them.
std::optional<std::uint16_t> readTrustedPort(const std::string &directory);

} // namespace orbelith::helper
