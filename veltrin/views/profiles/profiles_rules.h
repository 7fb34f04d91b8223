#pragma once

// The profiles screens' decisions as pure functions: the grid's columns,
// spacing and card height, the scroll that brings the current card into
// view, the card's texts and menu, the link test of the add dialog.

#include "veltrin/enum/enums.h"
#include "veltrin/profiles/profile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin::views {

// floor((W - 32 + s) / (300k + s)) clamped to 1..3, k the adaptive text
// scale (the spacing s is cardSpacing's).
int profilesColumns(double width, double textScale, double spacing);
// One headline line + 4 + one footnote line + 20.
double profileItemHeight(double headlineLine, double footnoteLine);

// Where the grid jumps so that the card in `row` stands between the insets:
// nothing when it is in view already.
struct RevealGeometry {
    int row = 0;
    double itemHeight = 0;
    double spacing = 0;
    double topInset = 0;
    double bottomInset = 0;
    double viewport = 0;
    double offset = 0;
    double minOffset = 0;
    double maxOffset = 0;
};
std::optional<double> revealOffset(const RevealGeometry &at);

// The card's subtitle: "used / total" of a subscription with a quota, else
// the type's name.
QString profileSubtitle(const Profile &profile);
// The expiry a card shows (a subscription with an expiry), else nothing.
std::optional<DateTime> profileExpiry(const Profile &profile);

// One entry of a card's menu: its id (what it does), its text key and
// whether it is drawn as destructive; "more" has children.
struct ProfileMenuEntry {
    QString id;
    QString textKey;
    bool destructive = false;
    QList<ProfileMenuEntry> children;

    bool operator==(const ProfileMenuEntry &) const = default;
};
QList<ProfileMenuEntry> profileMenuEntries(ProfileType type, bool simple, bool current);

// A web address (http, https or ftp with a host) or one proxy share link.
bool isProfileLink(const QString &text);

} // namespace veltrin::views
