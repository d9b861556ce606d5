#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The desktop's shared thumbnail cache (freedesktop Thumbnail Managing Standard): PNG files
// under $XDG_CACHE_HOME/thumbnails/<size>/, named after the MD5 of the source's file URI and
// carrying that URI and the source's modification time, so file managers use ours and we use
// theirs.

/// The two sizes of the cache: the longest side of a thumbnail in its folder.
enum class ThumbnailSize { normal = 128, large = 256 };

/// The cache file for the image at `path` (absolute) and `size`.
[[nodiscard]] QString thumbnailFile(const QString& path, ThumbnailSize size);

/// The cached thumbnail of `path` when there is one for this version of the file: its
/// Thumb::URI names `path` and its Thumb::MTime equals the file's modification time in whole
/// seconds. None for a missing, stale or unreadable entry, and for a source in the private
/// temporary folder, which is never cached.
[[nodiscard]] std::optional<QImage> cachedThumbnail(const QString& path, ThumbnailSize size);

/// Stores `image`, made from `path` as it was at `mtime` (seconds since the epoch, read before
/// the decode started), replacing any entry. Written under a temporary name and renamed, so a
/// reader never sees half a file; nothing is stored for a source in the private temporary
/// folder, and a failure to write is ignored.
void storeThumbnail(const QString& path, qint64 mtime, const QImage& image, ThumbnailSize size);

/// Whether the cache entry `entry` can stand for its image at `edge` pixels on the longer side
/// without blurring: it is that large, or its Thumb::Image::Width and Thumb::Image::Height say
/// it holds the whole image.
[[nodiscard]] bool thumbnailFits(const QImage& entry, int edge);

/// Notes in `thumbnail` the size of the image it was made from, which tells a reader when it
/// holds the whole image, not a reduction.
void setThumbnailSource(QImage& thumbnail, QSize image);

/// The modification time of `path` in whole seconds since the epoch, as the cache keeps it;
/// none when the file cannot be read.
[[nodiscard]] std::optional<qint64> thumbnailMTime(const QString& path);
