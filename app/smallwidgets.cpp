#include "smallwidgets.h"

#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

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

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_turn(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, m_side / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, pen));
    p.drawEllipse(box);
    p.setPen(QPen(palette().color(QPalette::WindowText), pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, anticlockwise from three o'clock.
    p.drawArc(box, int(-m_turn->currentValue().toDouble() * 16), 100 * 16);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode) {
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
    const QString shown = fontMetrics().elidedText(text(), m_mode, area.width());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
