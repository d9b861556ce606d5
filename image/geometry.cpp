/*
 * Converts rectangles and points between fractions, pixels and canvas points, and works out crop
 * and output sizes. Each function depends on its arguments alone and calls none of the others.
 * Going from pixels to the canvas subtracts the shown corner before scaling by k; the way back
 * divides first.
 */
#include "geometry.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Keeps 0.3 × 1000 = 300.00000000000006 from widening a crop by a whole pixel.
constexpr double pixelSlack = 1e-6;

} // namespace

QRectF within(QRectF r, std::optional<QRectF> outer) {
    if (!outer)
        return r;
    const QRectF& o = *outer;
    return {o.x() + r.x() * o.width(), o.y() + r.y() * o.height(), r.width() * o.width(),
            r.height() * o.height()};
}

QRect cropPixels(QRectF crop, QSize size) {
    const QRectF c = crop.normalized();
    // Saturated within the image before the conversion: a crop of ±1e300 would overflow int,
    // and a NaN edge makes the crop empty.
    auto pixel = [](double v, int limit) {
        return std::isnan(v) ? -1 : int(std::clamp(v, -1.0, double(limit) + 1));
    };
    const int left = pixel(std::floor(c.left() * size.width() + pixelSlack), size.width());
    const int top = pixel(std::floor(c.top() * size.height() + pixelSlack), size.height());
    const int right = pixel(std::ceil(c.right() * size.width() - pixelSlack), size.width());
    const int bottom = pixel(std::ceil(c.bottom() * size.height() - pixelSlack), size.height());
    if (right <= left || bottom <= top)
        return {};
    // The edges may lie one pixel outside the image, at -1 or limit + 1; the intersection cuts
    // that off.
    return QRect(left, top, right - left, bottom - top) & QRect(QPoint(), size);
}

QSize scaledSize(QSize size, int maxEdge) {
    const int longer = std::max(size.width(), size.height());
    if (maxEdge <= 0 || longer <= maxEdge)
        return size;
    const double s = double(maxEdge) / longer;
    // 4000 × 3000 limited to 1000 gives s = 0.25 and a shorter side of 750; for 5000 × 3 limited
    // to 100 the floor gives 0, raised to 1.
    auto shorter = [&](int v) { return std::max(1, int(std::floor(v * s + pixelSlack))); };
    return size.width() >= size.height() ? QSize(maxEdge, shorter(size.height()))
                                         : QSize(shorter(size.width()), maxEdge);
}

QRectF turnedFraction(QRectF r) {
    // The old bottom edge becomes the left one: (0.1, 0.2, 0.3, 0.4) turns into (0.4, 0.1, 0.4,
    // 0.3).
    return {1 - (r.y() + r.height()), r.x(), r.height(), r.width()};
}

QImage turnedImage(const QImage& image, int turns) {
    const int quarter = ((turns % 4) + 4) % 4;
    // C++'s % keeps the sign, so -1 turn becomes 3, a rotation by 270 degrees.
    return quarter ? image.transformed(QTransform().rotate(90.0 * quarter)) : image;
}

QRectF onScreen(QRectF r, QRectF shown, double k) {
    return {(r.x() - shown.x()) * k, (r.y() - shown.y()) * k, r.width() * k, r.height() * k};
}

QPointF inImage(QPointF p, QRectF shown, double k) {
    return {shown.x() + p.x() / k, shown.y() + p.y() / k};
}

QRectF onCanvas(QRectF fractions, QSizeF size) {
    return {fractions.x() * size.width(), fractions.y() * size.height(),
            fractions.width() * size.width(), fractions.height() * size.height()};
}
