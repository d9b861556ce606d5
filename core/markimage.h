#pragma once

#include "mark.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

#include <optional>

/// The one colour of every mark, on the canvas and in prepared files (sRGB).
[[nodiscard]] QColor markColor();

/// Draws `marks` into a transparent layer that covers `part`, both in edit-space pixels of the
/// turned, uncropped image. The layer has `pixels` pixels (default: `part`'s size truncated),
/// so it can be drawn at the reduced scale of a shrunk decode. Texts with empty text are
/// skipped. Nothing when nothing would be drawn or the layer would be under one pixel.
/// The result is RGBA8888 with straight alpha.
[[nodiscard]] std::optional<QImage> markImage(const QList<Mark>& marks, QRectF part,
                                              QSize pixels = {});
