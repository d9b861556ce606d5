#include "preview.h"

#include "engine.h"
#include "geometry.h"
#include "orientation.h"

#include <QSysInfo>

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
        if (region != QRect(0, 0, image.width(), image.height()))
            image = image.extract_area(region.x(), region.y(), region.width(), region.height());
        image = lanczos(image, storedOut);
        // The decode streams top to bottom and a turn reads across it, so only an image that
        // turns is held in memory first; else the pixels go straight into the result.
        if (orientation.mirrored || orientation.turns != 0)
            image = orientation.apply(image.copy_memory());
        return screenImage(srgb(image));
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

QImage screenImage(const VImage& image) {
    VImage in = image;
    if (in.bands() < 3)
        in = in.colourspace(VIPS_INTERPRETATION_sRGB);
    if (in.format() != VIPS_FORMAT_UCHAR)
        in = in.cast(VIPS_FORMAT_UCHAR);
    const bool alpha = in.has_alpha();
    if (alpha)
        in = in.premultiply().cast(VIPS_FORMAT_UCHAR);
    const VImage a = alpha ? in[in.bands() - 1] : in[0].new_from_image(255);
    // A premultiplied ARGB pixel is the 32-bit word 0xAARRGGBB, so its bytes run the other way
    // round on a little-endian processor.
    const VImage out = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                           ? VImage::bandjoin({in[2], in[1], in[0], a})
                           : VImage::bandjoin({a, in[0], in[1], in[2]});
    size_t size = 0;
    void* data = out.write_to_memory(&size);
    return QImage(
        static_cast<const uchar*>(data), out.width(), out.height(), out.width() * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* p) { g_free(p); }, data);
}
