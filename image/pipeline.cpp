/*
 * Turns a source image and its edits into encoded bytes, and writes such bytes under a time-based
 * name. Geometry is settled first from the probed header, in the coordinates of the turned image,
 * then carried back to stored coordinates for decoding, cutting and scaling. Turn, colour work,
 * marks and encoding follow on the reduced image.
 */
#include "pipeline.h"

#include "engine.h"
#include "enhance.h"
#include "error.h"
#include "files.h"
#include "geometry.h"
#include "markimage.h"
#include "orientation.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using vips::VError;
using vips::VImage;

namespace {

/// `area` (pixels of a `whole`-sized image) in an image of `scaled` pixels showing the same.
QRect scaledArea(QRect area, QSize whole, QSize scaled) {
    if (whole == scaled)
        return area;
    const double sx = double(scaled.width()) / whole.width();
    const double sy = double(scaled.height()) / whole.height();
    const int left = int(std::lround(area.left() * sx));
    const int top = int(std::lround(area.top() * sy));
    // QRect's right() is the last column inside, so the edge is one further. Columns 100 to 102 of
    // 1000 in a 125-wide decode have edges at 12.5 and 12.875, which both round to 13; max then
    // moves the right edge to 14, so the area does not collapse.
    const int right = std::max(left + 1, int(std::lround((area.right() + 1) * sx)));
    const int bottom = std::max(top + 1, int(std::lround((area.bottom() + 1) * sy)));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(), scaled);
}

} // namespace

QString process(const QString& source, const Edits& edits, const QString& to,
                const QDateTime& now) {
    return writeSnap(prepared(source, edits), edits.jpeg, to, now);
}

QString writeSnap(const QByteArray& bytes, bool jpeg, const QString& to, const QDateTime& now) {
    files::makeFolder(to);
    // The local time is fixed once in the capture, so names for different n differ only in their
    // suffix.
    return files::writeNew(
        bytes, to, [jpeg, local = now.toLocalTime()](int n) { return snapName(local, jpeg, n); });
}

QByteArray prepared(const QString& source, const Edits& edits) {
    // A structured binding needs all members in one class, so each base of Edits is unpacked
    // separately.
    const auto& [crop, turns, marks] = static_cast<const EditRecord&>(edits);
    const auto& [enhance, maxEdge, jpeg] = static_cast<const OutputOptions&>(edits);
    const SourceInfo info = probe(source);
    const Orientation orientation = Orientation::of(info.orientation, turns);
    const QSize whole = orientation.editSize(info.stored);
    const QRect area = crop ? cropPixels(*crop, whole) : QRect(QPoint(), whole);
    if (area.isEmpty())
        throw Error(u"The crop lies outside the image."_s);
    const QSize out = scaledSize(area.size(), maxEdge);

    // The heavy work happens in the file's own orientation, streamed from the decoder:
    // JPEGs decode at a fraction of their size, the crop is cut and scaled there, and only
    // the small result is turned, corrected and marked, at the output's scale.
    const QRect storedArea = orientation.storedRect(area, whole);
    // Scaling happens before the turn: an 800 by 600 result with one or three turns is scaled as
    // 600 by 800.
    const QSize storedOut = orientation.turns % 2 ? out.transposed() : out;
    QByteArray bytes;
    try {
        VImage image =
            decodeStored(source, info.jpeg ? jpegShrink(storedArea.size(), storedOut) : 1);
        const QRect region =
            scaledArea(storedArea, info.stored, QSize(image.width(), image.height()));
        // libvips evaluates lazily; the copy makes the pixels exist here, because a turn reads
        // across rows that the decoder delivers from top to bottom.
        image = lanczos(image.extract_area(region.x(), region.y(), region.width(), region.height()),
                        storedOut)
                    .copy_memory();
        image = srgb(orientation.apply(image));
        if (enhance)
            image = enhanced(image);
        // Marks come after the colour correction, which would otherwise shift their red, and use
        // the unturned-back area because they are stored in turned coordinates.
        if (const auto layer = markImage(marks, QRectF(area), out))
            image = composite(image, layer->image, layer->at);
        bytes = encode(image, jpeg);
    } catch (const VError&) {
        // libvips appends to a shared error buffer, so the handled message is dropped before it
        // can turn up in a later one.
        vips_error_clear();
        throw Error(u"“"_s + QFileInfo(source).fileName() +
                    u"” is damaged or not an image that can be read."_s);
    }
    return bytes;
}

QString snapName(const QDateTime& time, bool jpeg, int n) {
    return u"snap-"_s + time.toString(u"MMdd-HHmmss"_s) +
           (n > 1 ? u'-' + QString::number(n) : QString()) + (jpeg ? u".jpg"_s : u".png"_s);
}
