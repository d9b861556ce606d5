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

#include <optional>

/// JPEG quality of prepared files (0 to 1).
inline constexpr double jpegQuality = 0.8;

/// What the user drew on one image: kept per image while another one is current.
struct EditRecord {
    std::optional<QRectF> crop; ///< fractions of the turned image; none: the whole image
    int turns = 0;              ///< clockwise quarter turns, taken modulo 4
    QList<Mark> marks;          ///< edit-space pixels of the turned, uncropped image, in order

    friend bool operator==(const EditRecord&, const EditRecord&) = default;
};

/// What an image goes out as.
struct OutputOptions {
    bool enhance = false; ///< colour correction
    int maxEdge = 0;      ///< bound of the longer side in pixels; 0 or less: no scaling
    bool jpeg = true;     ///< JPEG, else PNG

    friend bool operator==(const OutputOptions&, const OutputOptions&) = default;
};

/// The user's edits of one image and the options it goes out with.
struct Edits : EditRecord, OutputOptions {
    friend bool operator==(const Edits&, const Edits&) = default;
};

/// Prepares `source` with `edits` and writes it as a new "snap-" file into `to` (created with
/// its parents when missing), named after `now` in local time. Returns the new file's path;
/// throws Error with a user-facing text, leaving no file behind.
[[nodiscard]] QString process(const QString& source, const Edits& edits, const QString& to,
                              const QDateTime& now);

/// Writes `bytes`, a prepared image, as a new "snap-" file into `to` as process() does;
/// returns its path or throws Error, leaving no file behind.
[[nodiscard]] QString writeSnap(const QByteArray& bytes, bool jpeg, const QString& to,
                                const QDateTime& now);

/// What process() writes: `source` prepared with `edits` and encoded, in memory. Throws
/// Error as process() does.
[[nodiscard]] QByteArray prepared(const QString& source, const Edits& edits);

/// "snap-MMdd-HHmmss.jpg" for `n` 1, "snap-MMdd-HHmmss-n.jpg" after, in the local time `time`.
[[nodiscard]] QString snapName(const QDateTime& time, bool jpeg, int n);
