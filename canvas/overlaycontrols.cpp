#include "overlaycontrols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int shadowRoom = 10;
constexpr int popMs = 200;
constexpr double popScale = 0.85;

} // namespace

Panel::Panel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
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
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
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
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_wanted)
            m_target->hide();
    });
    target->setGraphicsEffect(this);
}

void Pop::setWanted(bool shown) {
    if (shown == m_wanted && (!shown || !m_target->isHidden()))
        return;
    m_wanted = shown;
    if (shown && m_target->isHidden()) {
        m_value = 0;
        m_target->show();
    }
    const double to = shown ? 1 : 0;
    m_animation.stop();
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(to);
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
    for (int i = rings; i >= 1; --i)
        painter->drawRoundedRect(capsule.translated(0, 2).adjusted(-i, -i, i, i), radius + i,
                                 radius + i);
    painter->restore();
}

void Pop::draw(QPainter* painter) {
    const QRectF capsule = sourceBoundingRect(Qt::LogicalCoordinates);
    if (m_value >= 1) {
        drawShadow(painter, capsule);
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QRectF area(offset, pixmap.deviceIndependentSize());
    const double scale = popScale + (1 - popScale) * m_value;
    painter->save();
    painter->setOpacity(painter->opacity() * m_value);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(area.center());
    painter->scale(scale, scale);
    painter->translate(-area.center());
    drawShadow(painter, capsule);
    painter->drawPixmap(area.topLeft(), pixmap);
    painter->restore();
}
