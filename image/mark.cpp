/*
 * Measures, turns, compares and outlines marks, which are either a text or an ellipse. Text sizes
 * and outlines come from one shared reference font and are scaled by the same factor, so the box
 * from markTextSize() and the path from markTextPath() stay in step at fractional sizes. Equality
 * and hashing both work on the normalized rectangle.
 */
#include "mark.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPathStroker>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Outlines and metrics are taken once at this size and scaled: QFont only has whole pixel
// sizes, marks have fractional ones, and unhinted metrics scale linearly.
constexpr int referencePixels = 256;

QString markFamily() {
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        const int id = QFontDatabase::addApplicationFont(u":/fonts/DejaVuSans-Bold.ttf"_s);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A font that fails to load has no families, so the name of an installed one is used
        // instead.
        family = families.isEmpty() ? u"DejaVu Sans"_s : families.first();
    });
    return family;
}

QFont fontAt(int pixels) {
    QFont font(markFamily());
    font.setBold(true);
    font.setPixelSize(std::max(1, pixels));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    // Grey antialiasing only, so a mark's pixels are the same on every screen and in the file.
    // Glyphs the face lacks (CJK, emoji) still come from the system's fonts, not as boxes.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

const QFont& referenceFont() {
    static const QFont font = fontAt(referencePixels);
    return font;
}

double plusZero(double v) {
    return v + 0.0;
} // -0.0 hashes like 0.0

} // namespace

QRectF Mark::box() const {
    if (!text)
        return rect;
    // An empty text is measured as a single space, which keeps its box from having no width.
    return {rect.topLeft(), markTextSize(text->isEmpty() ? u" "_s : *text, size)};
}

Mark Mark::turned(QSizeF before) const {
    const double h = before.height();
    const QRectF b = box();
    Mark result = *this;
    if (!text) {
        // A clockwise turn sends (x, y) to (h - y, x): with h = 100, the rectangle (10, 20, 40,
        // 10) becomes (70, 10, 10, 40).
        result.rect = QRectF(h - b.bottom(), b.left(), b.height(), b.width());
    } else {
        // Text stays horizontal, so just its centre turns: with h = 100, a 40 × 10 box at (10, 20)
        // has its centre moved from (30, 25) to (75, 30), which puts its top-left at (55, 25).
        const QPointF centre = b.center();
        result.rect.moveTopLeft(
            QPointF(h - centre.y() - b.width() / 2, centre.x() - b.height() / 2));
    }
    return result;
}

bool operator==(const Mark& a, const Mark& b) {
    const QRectF ra = a.rect.normalized();
    const QRectF rb = b.rect.normalized();
    return a.id == b.id && a.text == b.text && ra.x() == rb.x() && ra.y() == rb.y() &&
           ra.width() == rb.width() && ra.height() == rb.height() && a.size == b.size;
}

// Has to cover the same normalized values as operator==, since equal marks must hash alike.
// Hashing has_value() as well tells an empty text from no text.
size_t qHash(const Mark& mark, size_t seed) {
    const QRectF r = mark.rect.normalized();
    return qHashMulti(seed, mark.id, mark.text.has_value(), mark.text.value_or(QString()),
                      plusZero(r.x()), plusZero(r.y()), plusZero(r.width()), plusZero(r.height()),
                      plusZero(mark.size));
}

QFont markFont(double size) {
    return fontAt(qRound(size));
}

QSizeF markTextSize(const QString& text, double size) {
    const QFontMetricsF metrics(referenceFont());
    const double scale = size / referencePixels;
    return {metrics.horizontalAdvance(text) * scale,
            (metrics.ascent() + metrics.descent()) * scale};
}

double markAscent(double size) {
    return QFontMetricsF(referenceFont()).ascent() * size / referencePixels;
}

QPainterPath markTextPath(const QString& text, double size) {
    QPainterPath path;
    // addText() places the baseline, so it is lowered by the ascent to put the top of the line at
    // y = 0, where the box starts.
    path.addText(QPointF(0, QFontMetricsF(referenceFont()).ascent()), referenceFont(), text);
    const double scale = size / referencePixels;
    return QTransform::fromScale(scale, scale).map(path);
}

QPainterPath markShape(const Mark& mark) {
    if (mark.text)
        return mark.text->isEmpty()
                   ? QPainterPath()
                   : markTextPath(*mark.text, mark.size).translated(mark.rect.topLeft());
    QPainterPath ellipse;
    ellipse.addEllipse(mark.rect.normalized());
    QPainterPathStroker stroker;
    stroker.setWidth(mark.size);
    // The stroke's outline is a ring to be filled, reaching half of mark.size to either side of
    // the ellipse.
    return stroker.createStroke(ellipse);
}
