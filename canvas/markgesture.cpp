/*
 * Turns a pointer drag over a list of marks into values for the caller to apply; nothing here
 * keeps state or alters the list passed in. hit() finds what lies under the pointer for both
 * markPress() and markCursor(), so press and cursor follow one rule. markPress() returns a grab
 * that goes to markDrag() for each move and to markDrop() at the end. Both look the mark up by the
 * grab's id, so its place in the list may change meanwhile.
 */
#include "markgesture.h"

#include "cropgesture.h"
#include "geometry.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

qsizetype indexOf(const QList<Mark>& marks, const QUuid& id) {
    const auto it =
        std::find_if(marks.cbegin(), marks.cend(), [&](const Mark& m) { return m.id == id; });
    return it == marks.cend() ? -1 : it - marks.cbegin();
}

// Scales the oval to a unit circle, takes how far the point misses it, and turns that back into
// pixels with the shorter half-axis. For a 200 by 100 box, size 4 and t 10 the limit is 2 + 15 =
// 17: a point 10 above the top gives 10, a hit; the centre gives 50, a miss.
bool onRing(QPointF p, double t, const Mark& oval) {
    const QRectF b = oval.box();
    // Without width or height the divisions below would be by zero.
    if (!(b.width() > 0 && b.height() > 0))
        return false;
    const double nx = (p.x() - b.center().x()) / (b.width() / 2);
    const double ny = (p.y() - b.center().y()) / (b.height() / 2);
    const double e = std::abs(std::hypot(nx, ny) - 1);
    return oval.size / 2 + 1.5 * t >= std::min(b.width(), b.height()) * e / 2;
}

bool inTextBox(QPointF p, double t, const Mark& text) {
    const QRectF b = text.box().adjusted(-t / 2, -t / 2, t / 2, t / 2);
    return p.x() >= b.left() && p.x() < b.right() && p.y() >= b.top() && p.y() < b.bottom();
}

} // namespace

QList<int> cornersOf(const Mark& mark) {
    return mark.isText() ? QList<int>{3} : QList<int>{0, 1, 2, 3};
}

QPointF cornerOf(QRectF box, int corner) {
    return {corner & 1 ? box.right() : box.left(), corner & 2 ? box.bottom() : box.top()};
}

std::optional<Hit> hit(QPointF p, double t, const QList<Mark>& marks,
                       const std::optional<QUuid>& picked) {
    for (auto it = marks.crbegin(); it != marks.crend(); ++it) {
        const Mark& m = *it;
        // Handles come before the body of the same mark, which they overlap; a mark drawn above
        // still wins, as the loop reaches it first.
        if (picked == m.id) {
            const QRectF b = m.box();
            for (int c : cornersOf(m)) {
                const QPointF d = p - cornerOf(b, c);
                if (std::hypot(d.x(), d.y()) <= 1.3 * t)
                    return Hit{m, {Hold::Kind::corner, c}};
            }
        }
        if (m.isText() ? inTextBox(p, t, m) : onRing(p, t, m))
            return Hit{m, {Hold::Kind::move, 0}};
    }
    return std::nullopt;
}

MarkPress markPress(QPointF p0, double t, Tool tool, const QList<Mark>& marks,
                    const std::optional<QUuid>& picked, bool busy, bool copy, double newLine,
                    double newFont) {
    const std::optional<Hit> h = hit(p0, t, marks, picked);
    const Hold fresh{Hold::Kind::newMark, 0};
    if (!h && tool == Tool::text) {
        const Mark text(u""_s, QRectF(p0, QSizeF(0, 0)), newFont);
        return {{fresh, text, busy, false}, std::nullopt, std::nullopt};
    }
    if (!h) {
        // The oval joins the list at once, still without size, because markDrag() can only reshape
        // a mark it finds there.
        const Mark oval(std::nullopt, QRectF(p0, QSizeF(0, 0)), newLine);
        return {{fresh, oval, busy, false}, marks + QList<Mark>{oval}, oval.id};
    }
    // The copy modifier copies the body only; on a handle it resizes as without it.
    if (copy && h->hold.kind == Hold::Kind::move) {
        // Grab, list and pick all name the copy, so the drag moves it and the original stays put.
        const Mark dup = h->mark.copy();
        return {{h->hold, dup, false, true}, marks + QList<Mark>{dup}, dup.id};
    }
    // The press itself picks the mark, so the grab must remember whether it was picked before;
    // markDrop() needs that.
    return {{h->hold, h->mark, picked == h->mark.id, false}, std::nullopt, h->mark.id};
}

std::optional<QList<Mark>> markDrag(const MarkGrab& grab, QPointF p0, QPointF p1, double k,
                                    const QList<Mark>& marks) {
    const qsizetype i = indexOf(marks, grab.from.id);
    if (i < 0)
        return std::nullopt;
    const QPointF d = p1 - p0;
    const QRectF f = grab.from.rect;
    QList<Mark> result = marks;
    Mark& m = result[i];
    switch (grab.hold.kind) {
    case Hold::Kind::move:
        m.rect.moveTopLeft(f.topLeft() + d);
        break;
    case Hold::Kind::newMark:
        m.rect = QRectF(QPointF(std::min(p0.x(), p1.x()), std::min(p0.y(), p1.y())),
                        QSizeF(std::abs(p1.x() - p0.x()), std::abs(p1.y() - p0.y())));
        break;
    case Hold::Kind::corner:
        if (grab.from.isText()) {
            // Only vertical travel scales a text; its top-left corner stays.
            const double h0 = grab.from.box().height();
            // With h0 = 40, 20 pixels down give a factor of 1.5; far enough up it would turn
            // negative without the lower bound.
            const double factor = std::max(minTextFactor, (h0 + d.y()) / h0);
            m.size = std::max(minTextPoints / k, grab.from.size * factor);
        } else {
            const int c = grab.hold.corner;
            // Only the two edges meeting in corner c follow the pointer. Moving the left edge by
            // 60 in a box from 10 to 50 gives x0 = 70 and x1 = 50, so the box runs from 50 to 70.
            const double x0 = c & 1 ? f.left() : f.left() + d.x();
            const double x1 = c & 1 ? f.right() + d.x() : f.right();
            const double y0 = c & 2 ? f.top() : f.top() + d.y();
            const double y1 = c & 2 ? f.bottom() + d.y() : f.bottom();
            // Across the opposite corner the oval flips instead of inverting.
            m.rect = QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)),
                            QSizeF(std::abs(x1 - x0), std::abs(y1 - y0)));
        }
        break;
    }
    return result;
}

MarkDrop markDrop(const std::optional<MarkGrab>& grab, double travel, double k,
                  const QList<Mark>& marks) {
    MarkDrop drop;
    if (!grab)
        return drop;
    const bool click = travel < clickTravel;
    if (grab->dup) {
        // A copy-click without a drag leaves no copy behind.
        if (click)
            drop.remove = grab->from.id;
    } else if (grab->hold.kind == Hold::Kind::newMark) {
        if (grab->from.isText()) {
            if (click && !grab->busy)
                drop.place = grab->from;
        } else if (const qsizetype i = indexOf(marks, grab->from.id); i >= 0) {
            // The size comes from the list, as the grab still holds the empty rectangle of the
            // press. 10 pixels at k = 0.5 are 5 points, below minOval.
            const QRectF r = marks[i].rect;
            if (r.width() * k < minOval || r.height() * k < minOval)
                drop.remove = grab->from.id;
        }
    } else if (grab->hold.kind == Hold::Kind::move && click && grab->busy && grab->from.isText()) {
        // The first click on a text picks it; a click on the picked text opens it.
        drop.edit = grab->from.id;
    }
    return drop;
}

Qt::CursorShape markCursor(QPointF q, Tool tool, bool copy, const QList<Mark>& marks,
                           const std::optional<QUuid>& picked, QRectF shown, double k) {
    if (hit(inImage(q, shown, k), reach / k, marks, picked))
        return copy ? Qt::DragCopyCursor : Qt::OpenHandCursor;
    return tool == Tool::text ? Qt::IBeamCursor : Qt::CrossCursor;
}
