#pragma once

#include "geometry.h"
#include "mark.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <vips/vips8>

#include <optional>

/// JPEG quality of prepared files (0 to 1).
inline constexpr double jpegQuality = 0.8;

/// Prepares `source` with the user's edits and writes it as a new "snap-" file into `to`
/// (created with its parents when missing). Returns the new file's path; throws Error with a
/// user-facing text, leaving no file behind.
///
/// `crop` is in edit-space fractions of the turned image (none: the whole image); `turns` are
/// clockwise quarter turns (modulo 4); `marks` are in edit-space pixels of the turned,
/// uncropped image; `maxEdge` bounds the longer side in pixels (0 or less: no scaling).
[[nodiscard]] QString process(const QString& source, std::optional<QRectF> crop, bool enhance,
                              int maxEdge, bool jpeg, int turns, const QList<Mark>& marks,
                              const QString& to);

/// `image` turned clockwise by `turns` modulo 4 quarter turns.
[[nodiscard]] vips::VImage turned(const vips::VImage& image, int turns);

/// "snap-MMdd-HHmmss.jpg" for `n` 1, "snap-MMdd-HHmmss-n.jpg" after, in the local time `time`.
[[nodiscard]] QString snapName(const QDateTime& time, bool jpeg, int n);
