/*
 * Paints vector marks into one transparent layer that a caller can lay over an image. The outlines
 * are collected in edit-space pixels, their joint bounds are mapped to output pixels and cut to
 * the output, and only that area is allocated and filled. The layer's offset tells the caller
 * where the cut piece belongs.
 */
#include "markimage.h"

#include <QPainter>

QColor markColor() {
    return QColor::fromRgbF(0.93f, 0.11f, 0.14f, 1.0f);
}

std::optional<MarkLayer> markImage(const QList<Mark>& marks, QRectF part, QSize pixels) {
    if (part.width() < 1 || part.height() < 1)
        return std::nullopt;
    if (pixels.isEmpty())
        pixels = QSize(int(part.width()), int(part.height()));
    // The shift applies first, then the scale: for a part 200 wide starting at x 100 and shown in
    // 50 pixels, an edit-space x of 140 lands at 10.
    const QTransform toPixels =
        QTransform::fromTranslate(-part.x(), -part.y()) *
        QTransform::fromScale(pixels.width() / part.width(), pixels.height() / part.height());

    QList<QPainterPath> shapes;
    QRectF reach;
    for (const Mark& mark : marks) {
        QPainterPath shape = markShape(mark);
        if (shape.isEmpty())
            continue;
        reach |= shape.boundingRect();
        shapes.append(std::move(shape));
    }
    // One pixel more on every side for the antialiased edge. Cut to the image while still in
    // floating point: a mark far outside it lies beyond what an int holds.
    const QRectF reached = toPixels.mapRect(reach).adjusted(-1, -1, 1, 1);
    const QRect area =
        (reached & QRectF(QPointF(), QSizeF(pixels))).toAlignedRect() & QRect(QPoint(), pixels);
    if (shapes.isEmpty() || area.isEmpty())
        return std::nullopt;

    QImage layer(area.size(), QImage::Format_RGBA8888_Premultiplied);
    if (layer.isNull())
        return std::nullopt;
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toPixels * QTransform::fromTranslate(-area.x(), -area.y()));
    for (const QPainterPath& shape : shapes)
        painter.fillPath(shape, markColor());
    painter.end();
    return MarkLayer{layer.convertToFormat(QImage::Format_RGBA8888), area.topLeft()};
}
