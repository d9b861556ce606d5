/*
 * Turns pointer positions over a canvas into crop frames, the frames kept as fractions of the
 * canvas and the pointer in points. A press is matched against the current frame to give a Grab,
 * which also picks the cursor, and each drag step turns that Grab and the total pointer travel
 * into a new frame. Nothing is stored here: a step returns its Grab, to be passed into the next
 * one.
 */
#include "cropgesture.h"

#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace {

/// `v` points without the rounding noise of a trip through fractions: a frame drawn to 700
/// points on a 774-point canvas comes back at 700.0000000000001, which the exact reach of an
/// edge would tell from 700. A millionth of a point is far below any pointer position.
double snapped(double v) {
    constexpr double grid = 1e6;
    return std::round(v * grid) / grid;
}

} // namespace

Grab hold(QPointF p, QSizeF size, const std::optional<QRectF>& selection) {
    if (!selection)
        return {};
    const QRectF c = onCanvas(*selection, size);
    const QRectF s = QRectF(QPointF(snapped(c.left()), snapped(c.top())),
                            QPointF(snapped(c.right()), snapped(c.bottom())));
    // Half-open, unlike QRectF::contains().
    const bool inside = p.x() >= s.left() - reach && p.x() < s.right() + reach &&
                        p.y() >= s.top() - reach && p.y() < s.bottom() + reach;
    if (!inside)
        return {};
    Grab g;
    // The left and top edges are tested first and win, so on a frame narrower than the reach of
    // both sides opposite edges are never held together.
    g.l = std::abs(p.x() - s.left()) <= reach;
    g.r = !g.l && std::abs(p.x() - s.right()) <= reach;
    g.t = std::abs(p.y() - s.top()) <= reach;
    g.b = !g.t && std::abs(p.y() - s.bottom()) <= reach;
    g.move = !g.edges();
    g.from = *selection;
    return g;
}

Qt::CursorShape cursor(const Grab& grab) {
    if (grab.move)
        return Qt::OpenHandCursor;
    const bool horizontal = grab.l || grab.r;
    const bool vertical = grab.t || grab.b;
    // Equal flags mean top-left (both true) or bottom-right (both false); top-right and
    // bottom-left differ and take the other diagonal.
    if (horizontal && vertical)
        return (grab.l == grab.t) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::CrossCursor;
}

double handleArm(QRectF r) {
    // A quarter of the shorter side keeps the brackets of a small frame apart: 40 by 100 gives
    // arms of 10, and from 56 points up they stay at 14.
    return std::min({r.width() / 4, r.height() / 4, 14.0});
}

QPainterPath handles(QRectF r) {
    const double a = handleArm(r);
    const double midX = r.center().x();
    const double midY = r.center().y();
    QPainterPath path;
    auto bracket = [&](QPointF corner, double dx, double dy) {
        path.moveTo(corner + QPointF(dx, 0));
        path.lineTo(corner);
        path.lineTo(corner + QPointF(0, dy));
    };
    auto line = [&](QPointF from, QPointF to) {
        path.moveTo(from);
        path.lineTo(to);
    };
    bracket(r.topLeft(), a, a);
    bracket(r.bottomLeft(), a, -a);
    if (r.height() > tickLength)
        line({r.left(), midY - a / 2}, {r.left(), midY + a / 2});
    bracket(r.topRight(), -a, a);
    bracket(r.bottomRight(), -a, -a);
    if (r.height() > tickLength)
        line({r.right(), midY - a / 2}, {r.right(), midY + a / 2});
    if (r.width() > tickLength) {
        line({midX - a / 2, r.top()}, {midX + a / 2, r.top()});
        line({midX - a / 2, r.bottom()}, {midX + a / 2, r.bottom()});
    }
    return path;
}

CropStep cropDrag(const std::optional<Grab>& grab, QPointF start, QPointF loc, QSizeF size,
                  const std::optional<QRectF>& selection) {
    // Only a step without a Grab tests the press point. Later steps reuse the frame held at the
    // press, because dx and dy are measured from there; adding them to the already moved selection
    // would count the travel twice.
    const Grab g = grab.value_or(hold(start, size, selection));
    const double w = size.width();
    const double h = size.height();
    const QRectF f = g.from;
    const double dx = (loc.x() - start.x()) / w;
    const double dy = (loc.y() - start.y()) / h;

    if (g.move) {
        // Limits the shift, not the edges, so the size is kept: a frame from 0.2 to 0.7 dragged by
        // 0.5 moves 0.3 and stops at 1.
        const double mx = std::min(1 - f.right(), std::max(dx, -f.left()));
        const double my = std::min(1 - f.bottom(), std::max(dy, -f.top()));
        return {g, f.translated(mx, my)};
    }
    if (g.edges()) {
        // The minimum size wins over the border: a frame narrower than it near the border
        // grows past the border rather than inverting.
        const double mw = minFrame / w;
        const double mh = minFrame / h;
        const double minX = g.l ? std::min(f.right() - mw, std::max(0.0, f.left() + dx)) : f.left();
        const double maxX = g.r ? std::max(minX + mw, std::min(1.0, f.right() + dx)) : f.right();
        const double minY = g.t ? std::min(f.bottom() - mh, std::max(0.0, f.top() + dy)) : f.top();
        const double maxY = g.b ? std::max(minY + mh, std::min(1.0, f.bottom() + dy)) : f.bottom();
        return {g, QRectF(minX, minY, maxX - minX, maxY - minY)};
    }
    // Measured in points: 774 × (304/774 − 300/774) is less than 4.
    const double x0 = std::max(0.0, std::min(start.x(), loc.x()));
    // Ordering the two points lets a drag run in any direction, and the canvas cuts it off: from
    // 300 to 900 on 774 points gives 300 to 774.
    const double x1 = std::min(w, std::max(start.x(), loc.x()));
    const double y0 = std::max(0.0, std::min(start.y(), loc.y()));
    const double y1 = std::min(h, std::max(start.y(), loc.y()));
    // One short side is enough to give no frame, however long the other is.
    if (x1 - x0 < minNewFrame || y1 - y0 < minNewFrame)
        return {g, std::nullopt};
    return {g, QRectF(x0 / w, y0 / h, (x1 - x0) / w, (y1 - y0) / h)};
}
