#include "thumb.h"

#include "engine.h"
#include "orientation.h"
#include "pipeline.h"

#include <QMutexLocker>

#include <libexif/exif-data.h>

#include <cmath>

using vips::VImage;

namespace {

/// A stored thumbnail declaring more than this on a side is not a thumbnail; refusing it keeps
/// a few hostile bytes from asking for a huge decode.
constexpr int storedThumbnailLimit = 2048;

/// The JPEG stored as the EXIF thumbnail of `exif`, the APP1 payload ("Exif\0\0" and a TIFF
/// block) as the JPEG decoder keeps it; empty when there is none.
QByteArray exifThumbnailBytes(const void* exif, size_t size) {
    ExifData* data = exif_data_new_from_data(static_cast<const unsigned char*>(exif),
                                             static_cast<unsigned int>(size));
    if (!data)
        return {};
    QByteArray jpeg;
    if (data->data && data->size > 0)
        jpeg = QByteArray(reinterpret_cast<const char*>(data->data), qsizetype(data->size));
    exif_data_unref(data);
    return jpeg.startsWith("\xFF\xD8\xFF") ? jpeg : QByteArray();
}

/// Whether `thumb` shows the whole of an image of `image` pixels: the sides agree to within a
/// pixel of the thumbnail. Edited photos can keep a stale thumbnail of another shape.
bool sameShape(QSize thumb, QSize image) {
    const double skew =
        std::abs(double(thumb.width()) * image.height() - double(thumb.height()) * image.width());
    return skew <= std::max(image.width(), image.height());
}

/// `small` scaled to `storedOut`, when it has the shape of the image of `stored` pixels (so the
/// same orientation and no crop) and at least that many pixels, so it can stand in for a decode
/// without blurring. Its pixels are computed here, where any fault in them means: decode the
/// image instead.
std::optional<VImage> standInFor(const VImage& small, QSize stored, QSize storedOut) {
    const QSize has(small.width(), small.height());
    if (has.width() > storedThumbnailLimit || has.height() > storedThumbnailLimit ||
        has.width() < storedOut.width() || has.height() < storedOut.height() ||
        !sameShape(has, stored))
        return std::nullopt;
    return lanczos(small, storedOut).copy_memory();
}

/// `path`'s EXIF thumbnail as a stand-in (standInFor()).
std::optional<VImage> fromExifThumbnail(const QString& path, QSize stored, QSize storedOut) {
    const VImage header = decodeStored(path);
    if (!header.get_typeof(VIPS_META_EXIF_NAME))
        return std::nullopt;
    size_t size = 0;
    const void* data = header.get_blob(VIPS_META_EXIF_NAME, &size);
    const QByteArray jpeg = exifThumbnailBytes(data, size);
    if (jpeg.isEmpty())
        return std::nullopt;

    VipsBlob* blob = vips_blob_copy(jpeg.constData(), size_t(jpeg.size()));
    std::optional<VImage> result;
    try {
        result = standInFor(
            VImage::jpegload_buffer(blob, VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING)),
            stored, storedOut);
    } catch (const vips::VError&) {
        vips_error_clear();
    }
    vips_area_unref(VIPS_AREA(blob));
    return result;
}

/// The HEIC file's own thumbnail as a stand-in (standInFor()); phones store one of 320 pixels
/// or so, which saves decoding the whole photo.
std::optional<VImage> fromHeifThumbnail(const QString& path, QSize stored, QSize storedOut) {
    try {
        const std::optional<VImage> small = decodeStoredThumbnail(path);
        return small ? standInFor(*small, stored, storedOut) : std::nullopt;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

} // namespace

std::optional<QImage> thumb(const QString& path, int n) {
    if (n < 1)
        return std::nullopt;
    try {
        const SourceInfo info = probe(path);
        const QSize out = scaledSize(info.upright(), n);
        const Orientation orientation = Orientation::of(info.orientation, 0);
        const QSize storedOut = orientation.editSize(out);

        std::optional<VImage> image;
        if (info.jpeg && n <= storedThumbnailMaxEdge)
            image = fromExifThumbnail(path, info.stored, storedOut);
        else if (info.heif && n <= storedThumbnailMaxEdge)
            image = fromHeifThumbnail(path, info.stored, storedOut);
        if (!image)
            image = lanczos(decodeStored(path, info.jpeg ? jpegShrink(info.stored, storedOut) : 1),
                            storedOut);
        // The decode streams top to bottom and a turn reads across it, so the small image is
        // held in memory first; decode errors surface here too.
        return toQImage(srgb(orientation.apply(image->copy_memory())));
    } catch (const std::exception&) {
        // Error from the engine, vips::VError from a damaged file: either way, no thumbnail.
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<QImage> embeddedThumbnail(const QString& path) {
    try {
        const SourceInfo info = probe(path);
        if (!info.heif)
            return std::nullopt;
        const std::optional<VImage> small = decodeStoredThumbnail(path);
        if (!small || small->width() > storedThumbnailLimit ||
            small->height() > storedThumbnailLimit ||
            !sameShape(QSize(small->width(), small->height()), info.stored))
            return std::nullopt;
        return screenImage(srgb(Orientation::of(info.orientation, 0).apply(small->copy_memory())));
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<QImage> ThumbCache::value(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    const auto it = m_images.constFind(key);
    return it == m_images.cend() ? std::nullopt : std::optional<QImage>(*it);
}

void ThumbCache::insert(const QString& key, const QImage& image) {
    const QMutexLocker lock(&m_mutex);
    m_images.insert(key, image);
}

bool ThumbCache::contains(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    return m_images.contains(key);
}

qsizetype ThumbCache::size() const {
    const QMutexLocker lock(&m_mutex);
    return m_images.size();
}

ThumbCache& thumbCache() {
    static ThumbCache cache;
    return cache;
}
