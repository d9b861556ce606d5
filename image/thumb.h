#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <optional>

/// Up to this size (pixels on the longer side) a thumbnail stored inside the file may stand
/// in for a decode of the image; larger requests are previews and always see the full image.
inline constexpr int storedThumbnailMaxEdge = 256;

/// An upright (orientation tag applied), downscaled decode of the image at `path` in 8-bit
/// sRGB whose longer side is at most `n` pixels; the image is never enlarged. The result is
/// RGBA8888 with straight alpha, its size its pixel size. None when the file is not a PNG,
/// JPEG or HEIC image, is missing, damaged or too large, or `n` is below 1. Decodes only what
/// the size needs (JPEGs at 1/2 to 1/8 scale; for small sizes the thumbnail a JPEG or HEIC
/// stores, when it has the image's shape) and holds no state, so any thread may call it.
[[nodiscard]] std::optional<QImage> thumb(const QString& path, int n);

/// The thumbnail stored inside the HEIC file at `path`, upright, in the screen's format
/// (screenImage() in engine.h), when it shows the whole image; none for other formats and for
/// a file without one or with one of another shape. Never decodes the image itself: a
/// stand-in of a few hundred pixels while a large photo decodes. Any thread may call it.
[[nodiscard]] std::optional<QImage> embeddedThumbnail(const QString& path);

/// Process-wide thumbnails in memory, keyed by text, safe to use from any thread. It never
/// evicts: a list thumbnail is about 25 KB and a run sees a few hundred files, so keeping all
/// of them costs less than decoding one photo again. Nothing is written to disk.
class ThumbCache {
public:
    [[nodiscard]] std::optional<QImage> value(const QString& key) const;
    void insert(const QString& key, const QImage& image);
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] qsizetype size() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QImage> m_images;
};

/// The one cache of list thumbnails, created on first use.
[[nodiscard]] ThumbCache& thumbCache();
