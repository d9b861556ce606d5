#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

/// The editor's preview of the image at `path`: the upright image scaled so that its longer
/// side is at most `edge` pixels, turned `turns` clockwise quarter turns, cut to `crop`
/// (fractions of the turned image, widened to whole pixels as cropPixels() does; a crop with
/// nothing inside leaves the image whole) and, where the cut's longer side exceeds `limit`,
/// scaled down to `limit`. Only the pixels the cut needs are decoded, at the smallest JPEG
/// scale that still holds them, and the turn is made last, on the small result. In the
/// screen's format (screenImage() in engine.h); none when the file cannot be decoded. Any thread
/// may call it.
[[nodiscard]] std::optional<QImage> previewImage(const QString& path, int turns,
                                                 const std::optional<QRectF>& crop, int edge,
                                                 int limit);
