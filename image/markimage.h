#pragma once

#include "mark.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <optional>

/// The one colour of every mark, on the canvas and in prepared files (sRGB).
[[nodiscard]] QColor markColor();

/// A transparent layer holding drawn marks, to be laid with its top-left corner at `at` over
/// an image's pixels. RGBA8888 with straight alpha.
struct MarkLayer {
    QImage image;
    QPoint at;
};

/// Draws `marks` for the region `part` of the image, both in edit-space pixels of the turned,
/// uncropped image, onto an image of `pixels` pixels showing that region (default: `part`'s
/// size truncated), so marks can be drawn at any scale. The layer covers only the part of the
/// region the marks reach, and is cut at its edges. Texts with empty text are skipped.
/// Nothing when nothing would be drawn, or the region is under one pixel.
[[nodiscard]] std::optional<MarkLayer> markImage(const QList<Mark>& marks, QRectF part,
                                                 QSize pixels = {});
