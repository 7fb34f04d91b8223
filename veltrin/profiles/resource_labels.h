#pragma once

// How stored resources (rule providers, scripts) are named when they come
// from a URL or a file, and the checks of the URLs they may come from.

#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {

// One label per URL, in order: the stem of the URL's file made unique
// against `reserved` and the labels given before it ("rules", "rules(1)",
// "rules(2)"), `fallback` for an empty stem.
QStringList labelsForUrls(const QStringList &urls, QStringList reserved, const QString &fallback);
// A script's download address: empty, then anything but an http or https
// URL with a host, refused with the user's text.
std::optional<QString> scriptUrlProblem(const QString &text);

// The text of a new script: a `main` that hands the configuration back.
inline constexpr char kScriptTemplate[] = "const main = (config) => {\n  return config;\n}";

} // namespace veltrin
