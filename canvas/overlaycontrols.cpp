/*
 * Paints the widgets that lie over the canvas and animates their coming and going. Panel,
 * RemoveButton and TypingField draw themselves from their own rect(), while Pop is a graphics
 * effect on the widget it shows and hides. Pop's animation writes m_value and asks for a repaint,
 * and draw() derives opacity and scale from that value. TypingField's margins, sizes and painting
 * share the same constants, so they have to change together.
 */
#include "overlaycontrols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The shadow's farthest reach in drawShadow(): 8 points of rings plus the shift of 2 downwards.
// With less room its lower edge would be cut off.
constexpr int shadowRoom = 10;
constexpr int popMs = 200;
constexpr double popScale = 0.85;
/// Between the field's edge and its white: the accent outline, 2 points out, 1 wide.
constexpr int outlineRoom = 3;
/// Where QLineEdit starts its line inside its contents when it has no frame and no padding:
/// its own fixed margins, 2 points across and (aligned to the top) 1 down.
constexpr QPoint lineEditMargins(2, 1);

} // namespace

Panel::Panel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A widget without a cursor of its own shows its parent's, so the panel sets one.
    setCursor(Qt::ArrowCursor);
}

void Panel::centreOn(QPointF c) {
    const QSize size = sizeHint();
    setGeometry(QRect(QPoint(int(std::lround(c.x() - size.width() / 2.0)),
                             int(std::lround(c.y() - size.height() / 2.0))),
                      size));
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point inwards, the 1-wide line lies wholly inside the widget; on the very edge its
    // outer half would be lost.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    // Stands in for a translucent material: the window colour, mostly opaque, and a hairline.
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.82f);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(capsule, radius, radius);
}

RemoveButton::RemoveButton(QWidget* parent)
    : QToolButton(parent)
    , m_icon(QIcon::fromTheme(u"window-close"_s, QIcon::fromTheme(u"edit-delete"_s))) {
    // With auto-raise, QToolButton repaints when the pointer enters or leaves, which keeps the
    // underMouse() rim in paintEvent() current.
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QSize RemoveButton::sizeHint() const {
    return {24, 24};
}

void RemoveButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(255, 255, 255, underMouse() ? 255 : 200), 1.5));
    p.setBrush(QColor(0, 0, 0, int(0.75 * 255)));
    p.drawEllipse(disc);
    const QRectF glyph(disc.center() - QPointF(6, 6), QSizeF(12, 12));
    if (!m_icon.isNull()) {
        // The theme's icon is drawn for a light background; keep its shape, make it white.
        const qreal dpr = devicePixelRatioF();
        QPixmap shape = m_icon.pixmap(QSize(12, 12), dpr);
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), Qt::white);
        tint.end();
        // The source rectangle counts the pixmap's own pixels, which are finer than the glyph's
        // points on a high-density screen.
        p.drawPixmap(glyph, shape, QRectF(shape.rect()));
        return;
    }
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF cross = glyph.adjusted(2.5, 2.5, -2.5, -2.5);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
}

TypingField::TypingField(const QColor& ink, QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    // Aligned to the top, the line sits at the same place whatever the text; centred, it
    // would move with the height of the glyphs typed.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps the text clear of the outline; textOffset() relies on the same margin.
    setTextMargins(outlineRoom, outlineRoom, outlineRoom, outlineRoom);
    setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; border: none; padding: 0; margin: 0; }"_s
            .arg(ink.name()));
}

QPoint TypingField::textOffset() {
    return QPoint(outlineRoom, outlineRoom) + lineEditMargins;
}

// Rounds up before adding the margins, so a fraction is not cut off: 100.2 by 19.5 becomes 101 + 6
// by 20 + 8, or 107 by 28.
QSize TypingField::sizeFor(double width, double lineHeight) {
    return {int(std::ceil(width)) + 2 * outlineRoom,
            int(std::ceil(lineHeight)) + 2 * textOffset().y()};
}

QSize TypingField::sizeAround(QSizeF line) {
    constexpr int cursorRoom = 4;
    return sizeFor(line.width() + 2 * lineEditMargins.x() + cursorRoom, line.height());
}

QRect TypingField::whiteArea() const {
    return rect().adjusted(outlineRoom, outlineRoom, -outlineRoom, -outlineRoom);
}

void TypingField::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLineEdit opens its own, since a widget takes one
        // painter at a time. The white stays visible because the style sheet leaves the line
        // edit's background transparent.
        QPainter p(this);
        p.fillRect(whiteArea(), QColor(255, 255, 255, 217));
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLineEdit::paintEvent(event);
}

Pop::Pop(QWidget* target, bool shadow)
    : QGraphicsEffect(target)
    , m_target(target)
    , m_shadow(shadow) {
    m_value = target->isVisible() ? 1 : 0;
    m_wanted = !target->isHidden();
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        update();
    });
    // A fade-in ends here too, hence the check. A fade-out that setWanted() reversed midway must
    // not hide the widget either.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_wanted)
            m_target->hide();
    });
    target->setGraphicsEffect(this);
}

void Pop::setWanted(bool shown) {
    // Goes on when the widget should be shown already but something else has hidden it.
    if (shown == m_wanted && (!shown || !m_target->isHidden()))
        return;
    m_wanted = shown;
    if (shown && m_target->isHidden()) {
        // Set before show(), so the first paint starts from nothing instead of flashing the last
        // value.
        m_value = 0;
        m_target->show();
    }
    const double to = shown ? 1 : 0;
    m_animation.stop();
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(to);
    // The time shrinks with the way left: turned round at 0.5, the animation takes 100 ms,
    // starting from the current value without a jump.
    m_animation.setDuration(std::max(1, int(popMs * std::abs(to - m_value))));
    m_animation.start();
}

QRectF Pop::boundingRectFor(const QRectF& rect) const {
    return m_shadow ? rect.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom) : rect;
}

void Pop::drawShadow(QPainter* painter, QRectF capsule) const {
    if (!m_shadow)
        return;
    // Rings of one share each: the shadow fades linearly over 8 points, 2 points down.
    constexpr int rings = 8;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, int(0.35 * 255 / rings)));
    const double radius = capsule.height() / 2;
    // The rings overlap and their alpha adds up: just outside the shifted capsule all 8 cover a
    // point, 7.5 points out only the largest does.
    for (int i = rings; i >= 1; --i)
        painter->drawRoundedRect(capsule.translated(0, 2).adjusted(-i, -i, i, i), radius + i,
                                 radius + i);
    painter->restore();
}

void Pop::draw(QPainter* painter) {
    const QRectF capsule = sourceBoundingRect(Qt::LogicalCoordinates);
    // Fully shown, the widget is drawn directly, without the detour through a pixmap and scaling.
    if (m_value >= 1) {
        drawShadow(painter, capsule);
        drawSource(painter);
        return;
    }
    QPoint offset;
    // NoPad keeps the shadow's room out of the pixmap, so area is the widget itself and the scale
    // is about its centre.
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QRectF area(offset, pixmap.deviceIndependentSize());
    const double scale = popScale + (1 - popScale) * m_value;
    painter->save();
    painter->setOpacity(painter->opacity() * m_value);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(area.center());
    painter->scale(scale, scale);
    painter->translate(-area.center());
    // Drawn after the opacity and transform are set, so the shadow fades and scales with the
    // widget.
    drawShadow(painter, capsule);
    painter->drawPixmap(area.topLeft(), pixmap);
    painter->restore();
}
