#pragma once

// The right-hand side of the app bar from data: the page's actions folded
// into at most three slots (a group, single buttons, the overflow button),
// and the bar's spacing rules. Pure functions over IconButtonData.

#include "veltrin/kit/kit_models.h"

#include <QList>
#include <QRectF>
#include <QVariant>
#include <optional>

namespace veltrin::scaffold {

// One entry of the overflow menu: a folded action, or an entry the page
// put in the menu itself (`item`, passed through untouched).
struct BarMenuEntry {
    // The folded action (null for a page's own entry).
    const kit::IconButtonData *action = nullptr;
    QVariant item;

    QString label() const;
    // The action while it can run; none while it is loading.
    QJSValue onPressed() const;
    bool checked() const;
};

struct FoldedActions {
    QList<BarMenuEntry> menu;
    QList<const kit::IconButtonData *> buttons;
};

struct FoldOptions {
    const kit::IconButtonData *primary = nullptr;
    // None: no folding, every button shown.
    std::optional<int> maxButtons = 3;
    const kit::IconButtonData *confirmation = nullptr;
    QVariantList menuItems;
};

// Folds `actions` (after `primary`) into the bar. `reserveOne`: one further
// fixed button outside the list takes a slot (the search button, or the
// compact search's Cancel); `reserved`: slots taken by views outside the
// fold. Actions are kept by identity: an equal but distinct object among
// the folded ones is folded.
FoldedActions foldBarActions(bool reserveOne, const QList<const kit::IconButtonData *> &actions, int reserved,
                             const FoldOptions &options = {});

// Slots the page's selection buttons take: one for up to two (a group),
// one more for each further button.
int selectionSlots(int buttons);

// The edge space after the action row and the leading slot's width.
inline double actionEdgeSpace(bool compact) { return compact ? 16 : 20; }
inline double appBarLeadingWidth(bool compact) { return 44 + 2 * actionEdgeSpace(compact); }

// The width of the bar search's row: `buttons` bar buttons in `entries`
// entries, 8 between entries.
double barSearchRowWidth(int buttons, int entries);

} // namespace veltrin::scaffold

namespace veltrin::scaffold {

// Where the bar search's parts stand in a bar of W x H (the search field
// centred in the last 72 px, every part one button high), start-to-end
// positions mirrored in right-to-left text.
struct BarSearchLayout {
    QRectF field;
    QRectF row;
    QRectF cancel; // empty without a Cancel button
    double endLimit = 0;
};
BarSearchLayout barSearchLayout(double width, double height, bool cancel, double rowWidth, double startInset,
                                double endInset, bool rightToLeft);

} // namespace veltrin::scaffold
