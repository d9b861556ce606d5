#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <vips/vips8>

#include <cstdint>

// The image engine: libvips behind a few operations that always hand back 8-bit sRGB.
// Every image here is in pixel space with the origin at the top-left, y downwards.

/// Sources declaring more pixels than this are refused before any pixel is decoded. It admits
/// a 108-megapixel phone photo and wide panoramas, and keeps a decoded image below ~800 MB.
inline constexpr std::int64_t maxSourcePixels = 200'000'000;

/// Starts libvips once per process (thread-safe) and fixes the settings the app relies on:
/// no operation cache, so a file rewritten on disk is never served from memory, and no
/// loaders that libvips marks as unsafe for untrusted input. It sets an environment variable,
/// so the first call belongs in main(), before other threads start.
void initEngine();

/// Makes libvips's HEIF loader and saver available; initEngine() leaves them out.
void loadHeifModule();

/// What the header of an image file says, read without decoding pixels.
struct SourceInfo {
    QSize stored;        ///< pixel size as stored, before the orientation tag is applied
    int orientation = 1; ///< EXIF orientation tag, 1 to 8
    bool jpeg = false;   ///< the JPEG decoder applies, so it can decode at 1/2, 1/4 or 1/8

    /// Pixel size with the orientation tag applied.
    [[nodiscard]] QSize upright() const {
        return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
    }
};

/// Reads the header of `path`. Throws Error for a missing, unreadable or empty file, a file
/// that is not a PNG, JPEG or HEIC image, or one larger than maxSourcePixels.
[[nodiscard]] SourceInfo probe(const QString& path);

/// Decodes `path` as stored (orientation tag not applied, colours as in the file) for one
/// top-to-bottom pass: the pixels stream through the following operations without the whole
/// image being held in memory. `shrink` (1, 2, 4 or 8) decodes a JPEG at that fraction of its
/// size; other formats ignore it. Decode errors may surface later, when pixels are computed;
/// a truncated file yields what it holds.
[[nodiscard]] vips::VImage decodeStored(const QString& path, int shrink = 1);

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

/// Encodes as JPEG (quality 80, alpha flattened onto white) or as 8-bit RGBA PNG, sRGB,
/// without any metadata of the source. Throws Error when encoding fails.
[[nodiscard]] QByteArray encode(const vips::VImage& image, bool jpeg);

/// The pixels of `image` as an RGBA8888 QImage (straight alpha); for tests and previews.
[[nodiscard]] QImage toQImage(const vips::VImage& image);

/// A QImage as an engine image (sRGB, straight alpha when it has alpha).
[[nodiscard]] vips::VImage fromQImage(const QImage& image);
