#include "preview.h"

#include "engine.h"
#include "geometry.h"
#include "orientation.h"

#include <cmath>

using vips::VImage;

namespace {

/// `r`, pixels of an image of `from` pixels, in an image of `to` pixels showing the same,
/// widened to whole pixels and kept inside.
QRect rescaled(QRect r, QSize from, QSize to) {
    if (from == to)
        return r;
    const double sx = double(to.width()) / from.width();
    const double sy = double(to.height()) / from.height();
    const int left = int(std::floor(r.left() * sx));
    const int top = int(std::floor(r.top() * sy));
    const int right = std::max(left + 1, int(std::ceil((r.right() + 1) * sx)));
    const int bottom = std::max(top + 1, int(std::ceil((r.bottom() + 1) * sy)));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(), to);
}

} // namespace

std::optional<QImage> previewImage(const QString& path, int turns,
                                   const std::optional<QRectF>& crop, int edge, int limit) {
    try {
        const SourceInfo info = probe(path);
        const Orientation orientation = Orientation::of(info.orientation, turns);
        // The decode thumb(path, edge) would give, in stored and in edit orientation.
        const QSize upright = scaledSize(info.upright(), edge);
        const QSize storedScaled = Orientation::of(info.orientation, 0).editSize(upright);
        const QSize whole = orientation.editSize(storedScaled);
        QRect area = crop ? cropPixels(*crop, whole) : QRect();
        if (area.isEmpty())
            area = QRect(QPoint(), whole);
        const QSize out = scaledSize(area.size(), limit);

        const QRect stored =
            rescaled(orientation.storedRect(area, whole), storedScaled, info.stored);
        const QSize storedOut = orientation.turns % 2 ? out.transposed() : out;
        VImage image = decodeStored(path, info.jpeg ? jpegShrink(stored.size(), storedOut) : 1);
        const QRect region = rescaled(stored, info.stored, QSize(image.width(), image.height()));
        image = lanczos(image.extract_area(region.x(), region.y(), region.width(), region.height()),
                        storedOut)
                    .copy_memory();
        return toQImage(srgb(orientation.apply(image)));
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}
