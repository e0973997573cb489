/*
 * Keeps one placement rule per control and turns it into geometry. Place and SetBounds record a
 * control's unscrolled bounds with the reference size of that moment; a resize of the size source
 * runs Realign through the event filter. Realign first moves each anchored control by
 * AnchoredRect, then lets AlignControls share the align rectangle among the aligned ones. Apply is
 * the only step that sets a geometry, always shifted by the scroll origin, so Bounds adds the
 * origin back for aligned controls.
 */
#include "widgets/AnchorLayout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

TAnchorLayout::TAnchorLayout(QWidget* container, QWidget* sizeSource,
                             std::function<QSize()> referenceSize)
    : QObject(container), container_(container), sizeSource_(sizeSource ? sizeSource : container),
      referenceSize_(std::move(referenceSize)) {
    // Of finds the layout by this object name among the container's direct children, so Ensure
    // makes at most one layout per container.
    setObjectName(QStringLiteral("TAnchorLayout"));
    // The filter only watches; eventFilter returns false, so the size source still gets its own
    // resize events.
    sizeSource_->installEventFilter(this);
}

TAnchorLayout* TAnchorLayout::Of(const QWidget* container) {
    if (!container)
        return nullptr;
    return container->findChild<TAnchorLayout*>(QStringLiteral("TAnchorLayout"),
                                                Qt::FindDirectChildrenOnly);
}

TAnchorLayout& TAnchorLayout::Ensure(QWidget* container) {
    if (TAnchorLayout* layout = Of(container))
        return *layout;
    return *new TAnchorLayout(container);
}

void TAnchorLayout::Place(QWidget* control, QRect bounds, TAnchors anchors, TAlign align) {
    // A control placed again keeps its rule and its position in rules_, and with it its order
    // among same-side controls whose bounds tie.
    if (Rule* rule = FindRule(control)) {
        rule->align = align;
        rule->anchors = anchors;
    } else {
        rules_.push_back({control, align, anchors, bounds, ReferenceSize()});
    }
    SetBounds(control, bounds);
}

void TAnchorLayout::SetBounds(QWidget* control, QRect bounds) {
    Rule* rule = FindRule(control);
    if (!rule)
        return;
    rule->bounds = bounds;
    rule->referenceSize = ReferenceSize();
    // An anchored control moves alone, while an aligned one changes the free room left for the
    // controls after it, so its whole group is laid out again.
    if (rule->align == TAlign::alNone)
        Apply(*rule, bounds);
    else
        AlignControls(ReferenceSize());
    if (OnBoundsChanged)
        OnBoundsChanged();
}

const TAnchorLayout::Rule* TAnchorLayout::RuleOf(const QWidget* control) const {
    auto found = std::find_if(rules_.begin(), rules_.end(),
                              [control](const Rule& rule) { return rule.control == control; });
    return found == rules_.end() ? nullptr : &*found;
}

TAnchorLayout::Rule* TAnchorLayout::FindRule(const QWidget* control) {
    // Shares RuleOf's search; the const_cast is sound because this object is not const.
    return const_cast<Rule*>(std::as_const(*this).RuleOf(control));
}

void TAnchorLayout::SetAlignMargins(QMargins margins) {
    alignMargins_ = margins;
    Realign();
}

void TAnchorLayout::SetOrigin(QPoint origin) {
    // An unchanged origin skips a full relayout.
    if (origin == origin_)
        return;
    origin_ = origin;
    Realign();
}

QSize TAnchorLayout::ReferenceSize() const {
    return referenceSize_ ? referenceSize_() : container_->size();
}

QRect TAnchorLayout::Bounds(const QWidget* control) const {
    const Rule* rule = RuleOf(control);
    if (!rule)
        return control->geometry();
    if (rule->align != TAlign::alNone)
        return control->geometry().translated(origin_);
    return rule->bounds;
}

void TAnchorLayout::Realign() {
    const QSize size = ReferenceSize();
    for (const Rule& rule : rules_)
        if (rule.control && rule.align == TAlign::alNone)
            Apply(rule, AnchoredRect(rule, size));
    AlignControls(size);
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sizeSource_ && event->type() == QEvent::Resize)
        Realign();
    return false;
}

QRect TAnchorLayout::AnchoredRect(const Rule& rule, QSize size) const {
    // Each axis: anchored to both edges stretches, to the far edge only moves with it; anchored
    // to neither keeps the control's centre at the same fraction of the container.
    auto axis = [](int start, int extent, int oldSize, int newSize, bool nearEdge, bool farEdge) {
        const int grown = newSize - oldSize;
        if (nearEdge && farEdge)
            return std::pair{start, extent + grown};
        if (farEdge)
            return std::pair{start + grown, extent};
        // Example: start 100, extent 40, container 400 to 600: the centre 120 becomes 120 * 600 /
        // 400 = 180, so the start is 160. The oldSize > 0 test avoids a division by zero.
        if (!nearEdge && oldSize > 0)
            return std::pair{(start + extent / 2) * newSize / oldSize - extent / 2, extent};
        return std::pair{start, extent};
    };
    const QRect& b = rule.bounds;
    const auto [left, width] = axis(b.left(), b.width(), rule.referenceSize.width(), size.width(),
                                    rule.anchors & akLeft, rule.anchors & akRight);
    const auto [top, height] = axis(b.top(), b.height(), rule.referenceSize.height(), size.height(),
                                    rule.anchors & akTop, rule.anchors & akBottom);
    return QRect(left, top, width, height);
}

void TAnchorLayout::AlignControls(QSize size) {
    QRect free = QRect(QPoint(0, 0), size).marginsRemoved(alignMargins_);
    // One side after the other; controls of one side in the order of their place along it.
    const std::pair<TAlign, std::function<int(const QRect&)>> sides[] = {
        {TAlign::alTop, [](const QRect& r) { return r.top(); }},
        {TAlign::alBottom, [](const QRect& r) { return -(r.top() + r.height()); }},
        {TAlign::alLeft, [](const QRect& r) { return r.left(); }},
        {TAlign::alRight, [](const QRect& r) { return -(r.left() + r.width()); }},
        {TAlign::alClient, [](const QRect&) { return 0; }},
    };
    // Earlier sides take their depth first: a top control spans the full free width, and later
    // left or right controls get only the height left below it.
    for (const auto& sideAndOrder : sides) {
        // Named copies, not a structured binding: clang 14 cannot capture a binding in a lambda.
        const TAlign side = sideAndOrder.first;
        const auto& order = sideAndOrder.second;
        std::vector<const Rule*> aligned;
        for (const Rule& rule : rules_)
            if (rule.control && rule.align == side && !rule.control->isHidden())
                aligned.push_back(&rule);
        // Bottom and right keys are negated far edges, so the control nearest that edge is placed
        // first. All client keys are 0, so the stable sort keeps their rule order, and each fills
        // the same remaining rectangle.
        std::stable_sort(aligned.begin(), aligned.end(), [&order](const Rule* a, const Rule* b) {
            return order(a->bounds) < order(b->bounds);
        });
        for (const Rule* rule : aligned) {
            const QSize wanted = rule->bounds.size();
            QRect rect = free;
            switch (side) {
            case TAlign::alTop:
                rect.setHeight(wanted.height());
                free.setTop(free.top() + wanted.height());
                break;
            case TAlign::alBottom:
                // Example: free top 0, height 300, wanted 30 gives the rect rows 270 to 299; the
                // free height becomes 270.
                rect.setTop(free.top() + free.height() - wanted.height());
                free.setHeight(free.height() - wanted.height());
                break;
            case TAlign::alLeft:
                rect.setWidth(wanted.width());
                free.setLeft(free.left() + wanted.width());
                break;
            case TAlign::alRight:
                rect.setLeft(free.left() + free.width() - wanted.width());
                free.setWidth(free.width() - wanted.width());
                break;
            default:
                break;
            }
            Apply(*rule, rect);
        }
    }
}

void TAnchorLayout::Apply(const Rule& rule, QRect rect) const {
    // Free room can run negative once the sides take more than the container has, so sizes are
    // clamped at 0.
    rect.setWidth(std::max(rect.width(), 0));
    rect.setHeight(std::max(rect.height(), 0));
    rule.control->setGeometry(rect.translated(-origin_));
}
