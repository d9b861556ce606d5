#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

// The rectangles of an edit and the three spaces the editor canvas meets, as pure functions
// over values. Every space has its origin at the top-left, y downwards:
// - pixels: the image after its quarter turns, uncropped (marks, the shown region);
// - fractions: 0 to 1 of an image or of a region of it (the applied crop, the drawn frame);
// - canvas points: the view the preview is shown in, scaled by k points per pixel.

/// The rectangle `r`, given in fractions of `outer`, as fractions of what `outer` is in.
/// Without `outer`, `r` itself.
[[nodiscard]] QRectF within(QRectF r, std::optional<QRectF> outer);

/// The pixels of a crop: `crop` in fractions of an image of `size` pixels, widened to whole
/// pixels on every side and cut to the image. Empty when nothing of the image is inside.
[[nodiscard]] QRect cropPixels(QRectF crop, QSize size);

/// The size `size` is scaled to so that its longer side is at most `maxEdge` (0 or less: no
/// limit). A downscaled image's longer side is exactly `maxEdge`; its shorter side is rounded
/// down, and at least one pixel.
[[nodiscard]] QSize scaledSize(QSize size, int maxEdge);

/// `r`, in fractions of an image, in fractions of that image turned a quarter turn clockwise.
[[nodiscard]] QRectF turnedFraction(QRectF r);

/// `image` turned clockwise by `turns` quarter turns, taken modulo 4.
[[nodiscard]] QImage turnedImage(const QImage& image, int turns);

/// The pixel rectangle `r` in canvas points, for a canvas showing the pixels `shown` at `k`
/// points per pixel.
[[nodiscard]] QRectF onScreen(QRectF r, QRectF shown, double k);

/// The canvas point `p` in pixels; the inverse of onScreen() for points.
[[nodiscard]] QPointF inImage(QPointF p, QRectF shown, double k);

/// A rectangle in fractions of the shown region (the drawn frame) in canvas points, for a
/// canvas of `size` points.
[[nodiscard]] QRectF onCanvas(QRectF fractions, QSizeF size);
