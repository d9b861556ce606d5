/*
 * Supplies the application's small graphics: icons from the desktop theme or drawn by hand, the
 * application icon, a busy ring and a one-line label that shortens its text. The toolbar-sized
 * draw functions take a painter and a colour, so each fits themeIcon's `fallback` parameter, and
 * their coordinates assume a 16 by 16 square. Spinner owns the timing and leaves the drawing to
 * paintSpinner, which keeps no state and works on any painter.
 */
#include "smallwidgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The order of `names` outranks the symbolic form: for {a, b} the tries are a-symbolic, a,
// b-symbolic, b. `fallback` must be callable, and runs twice when no name is found.
QIcon themeIcon(const QStringList& names, const std::function<void(QPainter&, QColor)>& fallback) {
    for (const QString& name : names) {
        // The symbolic forms are the clean, current drawings where a theme has both.
        for (const QString& candidate : {name + u"-symbolic"_s, name}) {
            if (QIcon::hasThemeIcon(candidate))
                return QIcon::fromTheme(candidate);
        }
    }
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        // Set before the painter opens, so the 32-pixel pixmap is still 16 units wide to
        // `fallback` and one set of coordinates serves both scales.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        fallback(p, QColor(0x3a, 0x3a, 0x3a));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void drawRotate(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    // From twelve o'clock anticlockwise to three, leaving the top right quarter open; the head
    // sits at the arc's start and points right.
    p.drawArc(QRectF(2.5, 3.5, 11, 11), 90 * 16, 270 * 16);
    QPainterPath head;
    head.moveTo(8, 0.8);
    head.lineTo(11.5, 4);
    head.lineTo(8, 7.2);
    head.closeSubpath();
    p.fillPath(head, c);
}

void drawCamera(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.4));
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
    p.drawEllipse(QPointF(8, 9), 2.6, 2.6);
    p.drawLine(QPointF(5.5, 4.5), QPointF(6.5, 2.5));
    p.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(10.5, 4.5));
}

void drawFolder(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.4));
    QPainterPath path;
    path.moveTo(1.5, 13.5);
    path.lineTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

void drawGear(QPainter& p, QColor c) {
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 8; ++i) {
        // Teeth stand 45 degrees apart; i = 1 runs from about (11.2, 11.2) to (12.9, 12.9). The
        // ring drawn afterwards covers their inner ends.
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                   QPointF(8 + 7 * std::cos(a), 8 + 7 * std::sin(a)));
    }
    p.setPen(QPen(c, 1.6));
    p.drawEllipse(QPointF(8, 8), 4.2, 4.2);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

void drawCopy(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.4));
    p.drawRoundedRect(QRectF(1.5, 1.5, 9, 10), 1.5, 1.5);
    // The white fill hides the back sheet's lines where the front one overlaps, so the back sheet
    // has to be drawn first.
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(QRectF(5.5, 4.5, 9, 10), 1.5, 1.5);
}

void drawSend(QPainter& p, QColor c) {
    // A window with an arrow leaving it at the top right.
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath frame;
    frame.moveTo(7, 2.5);
    frame.lineTo(2.5, 2.5);
    frame.lineTo(2.5, 13.5);
    frame.lineTo(13.5, 13.5);
    frame.lineTo(13.5, 9);
    p.drawPath(frame);
    p.drawLine(QPointF(7, 9), QPointF(13.5, 2.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(13.5, 2.5));
    p.drawLine(QPointF(13.5, 2.5), QPointF(13.5, 6.5));
}

QIcon appIcon() {
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf1, 0xea));
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    painter.setPen(QPen(QColor::fromRgbF(0.93f, 0.11f, 0.14f), 18));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(52, 78, 152, 100));
    painter.end();
    return QIcon(pixmap);
}

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_turn(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    // The new value is dropped here; paintEvent reads the current one from the animation.
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    // The endless loop would otherwise keep ticking for a hidden widget.
    m_turn->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSpinner(p, rect(), m_turn->currentValue().toDouble(),
                 palette().color(QPalette::WindowText));
}

// `degrees` turns clockwise, hence the negated start angle: 90 puts the arc's leading end at six
// o'clock, with 100 degrees trailing behind it.
void paintSpinner(QPainter& p, const QRectF& box, qreal degrees, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 16-wide box gets a pen of 2, an 8-wide one the floor of 1.5. Insetting by a whole pen
    // keeps the stroke, half of which falls outside the ring, within the box.
    const qreal pen = std::max(1.5, box.width() / 8.0);
    const QRectF ring = box.adjusted(pen, pen, -pen, -pen);
    QColor track = colour;
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, pen));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, anticlockwise from three o'clock.
    p.drawArc(ring, int(-degrees * 16), 100 * 16);
    p.restore();
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode) {
    // With the zero minimum width below, this lets a layout squeeze the label, so a long text
    // never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = contentsRect();
    // Shortened afresh at each paint, so it follows resizing while text() stays whole.
    const QString shown = fontMetrics().elidedText(text(), m_mode, area.width());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
