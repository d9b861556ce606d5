#pragma once

#include "geometry.h"
#include "mark.h"

#include <QByteArray>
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

/// The user's edits of one image and the options it goes out with.
struct Edits {
    std::optional<QRectF> crop; ///< fractions of the turned image; none: the whole image
    int turns = 0;              ///< clockwise quarter turns, taken modulo 4
    QList<Mark> marks;          ///< edit-space pixels of the turned, uncropped image
    bool enhance = false;       ///< colour correction
    int maxEdge = 0;            ///< bound of the longer side in pixels; 0 or less: no scaling
    bool jpeg = true;           ///< JPEG, else PNG

    friend bool operator==(const Edits&, const Edits&) = default;
};

/// Prepares `source` with `edits` and writes it as a new "snap-" file into `to` (created with
/// its parents when missing). Returns the new file's path; throws Error with a user-facing
/// text, leaving no file behind.
[[nodiscard]] QString process(const QString& source, const Edits& edits, const QString& to);

/// What process() writes: `source` prepared with `edits` and encoded, in memory. Throws
/// Error as process() does.
[[nodiscard]] QByteArray prepared(const QString& source, const Edits& edits);

/// `image` turned clockwise by `turns` modulo 4 quarter turns.
[[nodiscard]] vips::VImage turned(const vips::VImage& image, int turns);

/// "snap-MMdd-HHmmss.jpg" for `n` 1, "snap-MMdd-HHmmss-n.jpg" after, in the local time `time`.
[[nodiscard]] QString snapName(const QDateTime& time, bool jpeg, int n);
