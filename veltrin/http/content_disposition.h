#pragma once

#include <QString>
#include <optional>

namespace veltrin::http {

// The file name a content-disposition header names: the percent-decoded
// (UTF-8) value of "filename*" (after its charset and language tag,
// "UTF-8''x" or "UTF-8'en'x"), else "filename" as written, else nothing.
std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header);

} // namespace veltrin::http
