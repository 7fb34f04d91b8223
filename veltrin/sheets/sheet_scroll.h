#pragma once

// The lists inside a snap sheet share one finger gesture with the sheet:
// pulling down on a list at its top drags the sheet down, pushing up on a
// sheet below its tallest stop raises the sheet first and scrolls the list
// only with what is left, and wheel steps over a list at its top move the
// sheet between its stops. The sheet publishes a source of such positions
// for the scroll controllers below it (`PrimaryScroll.source`).
//
// Deltas given to the model run upward; the list's run downward (its
// contentY), so each is negated.

#include "veltrin/scrolling/scroll_controller.h"
#include "veltrin/sheets/sheet_model.h"

#include <QPointer>

namespace veltrin::sheets {

// The content rests while its sheet settles (told apart by its type).
class SettlingScrollActivity : public scrolling::ScrollActivity {};

class SheetScrollPosition : public scrolling::ScrollPosition {
    Q_OBJECT
public:
    SheetScrollPosition(SheetModel *model, std::shared_ptr<const scrolling::ScrollPhysics> physics,
                        double initialPixels, QObject *parent = nullptr);
    SheetModel *model() const { return model_; }

    void beginActivity(std::unique_ptr<scrolling::ScrollActivity> activity) override;
    std::unique_ptr<scrolling::ScrollDrag> drag() override;
    bool pointerScroll(double delta) override;

private:
    void followSettling();

    QPointer<SheetModel> model_;
};

// One content gesture: the sheet owns it while it grows from below its
// tallest stop or shrinks from a list that was and is at its top; the rest
// goes to the list.
class SheetContentDrag : public scrolling::ScrollDrag {
public:
    explicit SheetContentDrag(SheetScrollPosition *position);
    void update(double delta) override;
    void end(double velocity) override;
    void cancel() override;
    bool sheetDragging() const { return sheetDragging_; }

private:
    QPointer<SheetScrollPosition> position_;
    scrolling::PositionDrag inner_;
    bool startedAtTop_;
    bool sheetDragging_ = false;
};

// The positions of a sheet's lists; the first starts at the sheet's
// initial offset, later ones (pages pushed inside) at 0.
class SheetScrollSource : public scrolling::ScrollPositionSource {
    Q_OBJECT
public:
    SheetScrollSource(SheetModel *model, double initialOffset, QObject *parent = nullptr);
    scrolling::ScrollPosition *createPosition(std::shared_ptr<const scrolling::ScrollPhysics> physics) override;

private:
    QPointer<SheetModel> model_;
    double initialOffset_;
    bool first_ = true;
};

} // namespace veltrin::sheets
