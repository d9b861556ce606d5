#include "thumb.h"

#include "engine.h"
#include "orientation.h"
#include "pipeline.h"

#include <QByteArrayView>
#include <QMutexLocker>

#include <cmath>

using vips::VImage;

namespace {

/// A stored thumbnail declaring more than this on a side is not a thumbnail; refusing it keeps
/// a few hostile bytes from asking for a huge decode.
constexpr int storedThumbnailLimit = 2048;

/// Reads the big- or little-endian integers of a TIFF block, answering 0 outside it.
class Tiff {
public:
    explicit Tiff(QByteArrayView bytes)
        : m_bytes(bytes)
        , m_little(bytes.startsWith("II")) {}

    [[nodiscard]] bool valid() const {
        return m_bytes.size() >= 8 && (m_bytes.startsWith("II*\0") || m_bytes.startsWith("MM\0*"));
    }
    [[nodiscard]] quint32 u16(qsizetype at) const { return read(at, 2); }
    [[nodiscard]] quint32 u32(qsizetype at) const { return read(at, 4); }
    [[nodiscard]] QByteArrayView bytes() const { return m_bytes; }

private:
    [[nodiscard]] quint32 read(qsizetype at, int size) const {
        if (at < 0 || at + size > m_bytes.size())
            return 0;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = quint8(m_bytes[at + (m_little ? size - 1 - i : i)]);
            value = value << 8 | byte;
        }
        return value;
    }

    QByteArrayView m_bytes;
    bool m_little;
};

/// The JPEG stored as the EXIF thumbnail (IFD1) of `exif`, the APP1 payload ("Exif\0\0"
/// followed by a TIFF block); empty when there is none.
QByteArray exifThumbnailBytes(QByteArrayView exif) {
    if (!exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        return {};
    const Tiff tiff(exif.sliced(6));
    if (!tiff.valid())
        return {};
    const quint32 ifd0 = tiff.u32(4);
    const quint32 ifd1 = tiff.u32(qsizetype(ifd0) + 2 + 12 * qsizetype(tiff.u16(ifd0)));
    if (ifd1 == 0)
        return {};
    qsizetype offset = 0, length = 0;
    for (quint32 i = 0, n = tiff.u16(ifd1); i < n; ++i) {
        const qsizetype entry = qsizetype(ifd1) + 2 + 12 * qsizetype(i);
        const quint32 tag = tiff.u16(entry);
        // Writers store these as LONG, a few as SHORT; either sits at the entry's value field.
        const quint32 value = tiff.u16(entry + 2) == 3 ? tiff.u16(entry + 8) : tiff.u32(entry + 8);
        if (tag == 0x0201)
            offset = value;
        else if (tag == 0x0202)
            length = value;
    }
    if (offset <= 0 || length <= 0 || offset + length > tiff.bytes().size())
        return {};
    const QByteArrayView jpeg = tiff.bytes().sliced(offset, length);
    return jpeg.startsWith("\xFF\xD8\xFF") ? jpeg.toByteArray() : QByteArray();
}

/// Whether `thumb` shows the whole of an image of `image` pixels: the sides agree to within a
/// pixel of the thumbnail. Edited photos can keep a stale thumbnail of another shape.
bool sameShape(QSize thumb, QSize image) {
    const double skew =
        std::abs(double(thumb.width()) * image.height() - double(thumb.height()) * image.width());
    return skew <= std::max(image.width(), image.height());
}

/// The largest JPEG decode fraction that still holds every pixel of `out`, so the Lanczos step
/// only ever shrinks.
int shrinkFor(QSize stored, QSize out) {
    for (int f : {8, 4, 2})
        if (stored.width() / f >= out.width() && stored.height() / f >= out.height())
            return f;
    return 1;
}

/// `path`'s EXIF thumbnail scaled to `storedOut`, when it has the image's shape and at least
/// that many pixels, so it can stand in for a decode without blurring.
std::optional<VImage> fromExifThumbnail(const QString& path, QSize stored, QSize storedOut) {
    const VImage header = decodeStored(path);
    if (!header.get_typeof(VIPS_META_EXIF_NAME))
        return std::nullopt;
    size_t size = 0;
    const void* data = header.get_blob(VIPS_META_EXIF_NAME, &size);
    const QByteArray jpeg =
        exifThumbnailBytes(QByteArrayView(static_cast<const char*>(data), qsizetype(size)));
    if (jpeg.isEmpty())
        return std::nullopt;

    // Its pixels are computed here, where any fault in them means: decode the image instead.
    VipsBlob* blob = vips_blob_copy(jpeg.constData(), size_t(jpeg.size()));
    std::optional<VImage> result;
    try {
        const VImage small =
            VImage::jpegload_buffer(blob, VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING));
        const QSize has(small.width(), small.height());
        if (has.width() <= storedThumbnailLimit && has.height() <= storedThumbnailLimit &&
            has.width() >= storedOut.width() && has.height() >= storedOut.height() &&
            sameShape(has, stored))
            result = lanczos(small, storedOut).copy_memory();
    } catch (const vips::VError&) {
        vips_error_clear();
    }
    vips_area_unref(VIPS_AREA(blob));
    return result;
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
        if (!image)
            image = lanczos(decodeStored(path, info.jpeg ? shrinkFor(info.stored, storedOut) : 1),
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
