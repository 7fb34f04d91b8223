#pragma once

// What every part of the helper shares: its service name (chosen by the
// executable's own name), the owner account's SID text and the account of
// a process. On Linux an account is a uid, written as the pseudo-SID
// "S-1-22-1-<uid>" so that the SID grammar and its texts hold unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orbelith::helper {

inline constexpr const char *kServiceName = "OrbelithHelperService";
inline constexpr const char *kPreServiceName = "OrbelithPreHelperService";

// True when the file stem of `executablePath` is "OrbelithPreHelperService"
// ignoring ASCII letter case.
bool isPreServiceStem(const std::string &executablePath);
// The Pre flag of this process: computed once, from the running executable.
bool isPreServiceName();
// "OrbelithPreHelperService" when the Pre flag is set, else "OrbelithHelperService".
std::string serviceName();

// The full path of the running executable, also after it was replaced on
// disk; raises HelperFailure.
std::string currentExecutablePath();

// "S-1-" followed by 1 to 16 groups of ASCII digits separated by single "-".
bool isOwnerSid(std::string_view text);
std::string sidOfUid(uid_t uid);
// The uid of a pseudo-SID "S-1-22-1-<uid>"; absent for any other SID.
std::optional<uid_t> uidOfSid(std::string_view sid);
// The SID text of the account (effective uid) that process `pid` runs
// under; raises HelperFailure with the system error when it cannot be read.
std::string accountSidOfProcess(std::uint32_t pid);

// ASCII case-insensitive equality.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace orbelith::helper
