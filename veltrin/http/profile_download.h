#pragma once

// The download of a subscription profile and the replacement of a profile
// file. update() fetches the profile's URL with the device headers, falls
// back to the provider's replacement hosts when the subscription host fails,
// derives label, interval, quota and kept headers from the answer, and
// saves the body through saveFile: a temporary file beside the profile
// file, the caller's validation, the caller's isCurrent test, one rename.
// The previous file stays untouched on any failure.

#include "veltrin/http/http_types.h"
#include "veltrin/profiles/profile.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin::http {

class Request;

// The update is no longer wanted (the caller's isCurrent said no).
class ProfileUpdateSupersededException : public std::runtime_error {
public:
    ProfileUpdateSupersededException() : std::runtime_error("ProfileUpdateSupersededException") {}
};

// Gives "" when the file at `path` is a valid configuration, else the error
// text shown to the user. It may rewrite the file in place.
using ProfileValidator = std::function<QCoro::Task<QString>(QString path, QString ageSecretKey)>;
using IsCurrentTest = std::function<bool()>;

struct ProfileUpdateOptions {
    ProfileValidator validate;
    IsCurrentTest isCurrent; // empty: always current
    // The device identity's headers ("x-hwid", "x-device-os", "x-ver-os",
    // "x-device-model"); sent only when the profile's sendDeviceHeaders is on.
    HttpHeaders deviceHeaders;
    Request *request = nullptr; // the process-wide one when null
    std::chrono::milliseconds firstTimeout{20000};
    std::chrono::milliseconds fallbackTimeout{10000};
};

QCoro::Task<Profile> updateProfile(Profile profile, ProfileUpdateOptions options);

// Removes what saves cut short by a crash or a kill left in the profiles
// directory: the temporary files "<id>.yaml.<unique>.tmp", as large as a
// profile each. Only for the holder of the single-instance lock: another
// instance's save in progress looks the same. Gives how many were removed.
int removeInterruptedProfileSaves();

// Validates `bytes` as the profile's configuration and replaces the profile
// file (through "<id>.yaml.<unique>.tmp"); the profile with lastUpdateDate
// now.
QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes, ProfileValidator validate,
                                     IsCurrentTest isCurrent = {});

} // namespace veltrin::http
