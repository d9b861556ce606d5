#pragma once

#include "imagefile.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <vips/vips8>

#include <optional>

// The image engine: libvips behind a few operations that always hand back 8-bit sRGB.
// Every image here is in pixel space with the origin at the top-left, y downwards.

/// Decodes `path` as stored (orientation tag not applied, colours as in the file) for one
/// top-to-bottom pass: the pixels stream through the following operations without the whole
/// image being held in memory. `shrink` (1, 2, 4 or 8) decodes a JPEG at that fraction of its
/// size; other formats ignore it. Decode errors may surface later, when pixels are computed;
/// a truncated file yields what it holds.
[[nodiscard]] vips::VImage decodeStored(const QString& path, int shrink = 1);

/// The first thumbnail stored inside the HEIC file `path`, decoded as stored like
/// decodeStored(); none when the file holds none. Throws as decodeStored() does.
[[nodiscard]] std::optional<vips::VImage> decodeStoredThumbnail(const QString& path);

/// The largest JPEG decode fraction (8, 4 or 2; else 1) at which `area` still holds every
/// pixel of `out`, so the Lanczos step after it only ever shrinks.
[[nodiscard]] int jpegShrink(QSize area, QSize out);

/// Decodes `path` upright (orientation applied and dropped) in 8-bit sRGB, for any access.
[[nodiscard]] vips::VImage decodeUpright(const QString& path, int shrink = 1);

/// `image` in 8-bit sRGB: an embedded ICC profile (a phone's Display P3, say) is converted,
/// grey, 16-bit and CMYK images are brought over; an alpha band is kept.
[[nodiscard]] vips::VImage srgb(const vips::VImage& image);

/// Lanczos (lanczos3) resampling to exactly `size`, keeping the band format; alpha is
/// premultiplied while resampling.
[[nodiscard]] vips::VImage lanczos(const vips::VImage& image, QSize size);

/// `layer` (straight alpha) laid over `image` (8-bit sRGB) source-over with its top-left
/// corner at `at`; what falls outside `image` is cut off.
[[nodiscard]] vips::VImage composite(const vips::VImage& image, const QImage& layer, QPoint at);

/// Encodes as JPEG (quality 80, alpha flattened onto white) or as 8-bit PNG (RGBA only when
/// the image has alpha), sRGB, without any metadata of the source. Throws Error when encoding
/// fails.
[[nodiscard]] QByteArray encode(const vips::VImage& image, bool jpeg);

/// The pixels of `image` as an RGBA8888 QImage (straight alpha); for tests and previews.
[[nodiscard]] QImage toQImage(const vips::VImage& image);

/// `image`, 8-bit sRGB with or without alpha, in the format the screen draws without
/// converting: ARGB32_Premultiplied. The byte order and the premultiplying are done while the
/// pixels are computed, on libvips's threads, not in a pass over the result afterwards.
[[nodiscard]] QImage screenImage(const vips::VImage& image);

/// A QImage as an engine image (sRGB, straight alpha when it has alpha).
[[nodiscard]] vips::VImage fromQImage(const QImage& image);
