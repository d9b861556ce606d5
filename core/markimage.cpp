/*
 * Drops marks with empty text, settles the layer's pixel size, then gives one painter a transform
 * from edit space to layer pixels, so each mark is drawn with its own unscaled numbers.
 */
#include "markimage.h"

#include <QPainter>

QColor markColor() {
    return QColor::fromRgbF(0.93f, 0.11f, 0.14f, 1.0f);
}

std::optional<QImage> markImage(const QList<Mark>& marks, QRectF part, QSize pixels) {
    QList<Mark> drawn;
    for (const Mark& mark : marks)
        if (!mark.text || !mark.text->isEmpty())
            drawn.append(mark);
    if (drawn.isEmpty() || part.width() < 1 || part.height() < 1)
        return std::nullopt;
    if (pixels.isEmpty())
        pixels = QSize(int(part.width()), int(part.height()));
    if (pixels.isEmpty())
        return std::nullopt;

    QImage layer(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (layer.isNull())
        return std::nullopt;
    layer.fill(Qt::transparent);

    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scale is set before translate, so a point first loses the corner of part and is then scaled:
    // with part at (100, 50) sized 200×100 and a 100×50 layer, (150, 70) lands on (25, 10).
    painter.scale(pixels.width() / part.width(), pixels.height() / part.height());
    painter.translate(-part.topLeft());
    for (const Mark& mark : drawn) {
        if (mark.text) {
            painter.fillPath(markTextPath(*mark.text, mark.size).translated(mark.rect.topLeft()),
                             markColor());
        } else {
            painter.setPen(QPen(markColor(), mark.size));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.rect.normalized());
        }
    }
    painter.end();
    return layer.convertToFormat(QImage::Format_RGBA8888);
}
