#include "veltrin/sheets/sheet_scroll.h"

#include <typeinfo>

namespace veltrin::sheets {

using scrolling::IdleScrollActivity;
using scrolling::ScrollActivity;

namespace {

bool isPlainIdle(const ScrollActivity *activity) { return activity && typeid(*activity) == typeid(IdleScrollActivity); }

} // namespace

SheetScrollPosition::SheetScrollPosition(SheetModel *model, std::shared_ptr<const scrolling::ScrollPhysics> physics,
                                         double initialPixels, QObject *parent)
    : ScrollPosition(std::move(physics), initialPixels, parent), model_(model) {
    if (model_) {
        connect(model_, &SheetModel::settlingChanged, this, &SheetScrollPosition::followSettling);
    }
}

void SheetScrollPosition::beginActivity(std::unique_ptr<ScrollActivity> activity) {
    if (isPlainIdle(activity.get()) && model_ && model_->settling()) {
        activity = std::make_unique<SettlingScrollActivity>();
    }
    ScrollPosition::beginActivity(std::move(activity));
}

void SheetScrollPosition::followSettling() {
    if (!model_) {
        return;
    }
    if (model_->settling() && isPlainIdle(activity())) {
        goIdle();
    } else if (!model_->settling() && dynamic_cast<SettlingScrollActivity *>(activity())) {
        ScrollPosition::beginActivity(std::make_unique<IdleScrollActivity>());
    }
}

std::unique_ptr<scrolling::ScrollDrag> SheetScrollPosition::drag() {
    auto drag = std::make_unique<SheetContentDrag>(this);
    ScrollPosition::drag(); // the drag activity; the plain drag object is not used
    return drag;
}

bool SheetScrollPosition::pointerScroll(double delta) {
    if (!model_) {
        return ScrollPosition::pointerScroll(delta);
    }
    if (model_->settling() && !model_->isOpen()) {
        return true; // a burst while the sheet settles moves nothing
    }
    if (delta != 0 && !scrubbing() && !metrics().scrolled() && (delta < 0 || !model_->isOpen())) {
        // At its top the list hands the step to the sheet: up lowers the
        // sheet one stop, down raises it while it is below its tallest.
        model_->settleTowards(delta);
        return true;
    }
    return ScrollPosition::pointerScroll(delta);
}

SheetContentDrag::SheetContentDrag(SheetScrollPosition *position)
    : position_(position), inner_(position), startedAtTop_(!position->metrics().scrolled()) {}

void SheetContentDrag::update(double delta) {
    SheetModel *model = position_ ? position_->model() : nullptr;
    if (!position_ || !model || delta == 0 || position_->scrubbing()) {
        inner_.update(delta);
        return;
    }
    const double a = -delta; // positive when the finger moves up
    const bool atTop = !position_->metrics().scrolled();
    if (a > 0 && (sheetDragging_ || (atTop && !model->isOpen()))) {
        sheetDragging_ = true;
        const double consumed = model->dragBy(a);
        if (a - consumed <= 1e-10) {
            return;
        }
        // The sheet reached its tallest stop: the rest scrolls the list.
        // A drag in progress is never cut off, also when the list now fits.
        sheetDragging_ = false;
        position_->applyUserOffset(-(a - consumed));
        return;
    }
    if (a < 0 && (sheetDragging_ || (startedAtTop_ && atTop))) {
        sheetDragging_ = true;
        model->dragBy(a);
        return;
    }
    position_->applyUserOffset(delta);
}

void SheetContentDrag::end(double velocity) {
    SheetModel *model = position_ ? position_->model() : nullptr;
    if (sheetDragging_) {
        // The sheet flings; the list must not.
        inner_.end(0);
        if (model) {
            model->dragEnd(-velocity);
        }
        return;
    }
    inner_.end(velocity);
    if (model) {
        model->dragEnd(0);
    }
}

void SheetContentDrag::cancel() {
    inner_.cancel();
    if (SheetModel *model = position_ ? position_->model() : nullptr) {
        model->dragEnd(0);
    }
}

SheetScrollSource::SheetScrollSource(SheetModel *model, double initialOffset, QObject *parent)
    : ScrollPositionSource(parent), model_(model), initialOffset_(initialOffset) {}

scrolling::ScrollPosition *SheetScrollSource::createPosition(std::shared_ptr<const scrolling::ScrollPhysics> physics) {
    const double offset = first_ ? initialOffset_ : 0;
    first_ = false;
    return new SheetScrollPosition(model_, std::move(physics), offset);
}

} // namespace veltrin::sheets
