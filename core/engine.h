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
/// loaders that libvips marks as unsafe for untrusted input.
void initEngine();

/// What the header of an image file says, read without decoding pixels.
struct SourceInfo {
    QSize upright;     ///< pixel size with the stored orientation applied
    bool jpeg = false; ///< the JPEG loader applies, so it can decode at 1/2, 1/4 or 1/8
};

/// Reads the header of `path`. Throws Error for a missing, unreadable or empty file, a file
/// that is not a PNG, JPEG or HEIC image, or one larger than maxSourcePixels.
[[nodiscard]] SourceInfo probe(const QString& path);

/// Decodes `path` upright (stored orientation applied and dropped), converted to 8-bit sRGB
/// with an alpha band only where the source has one. `shrink` (1, 2, 4 or 8) decodes a JPEG at
/// that fraction of its size; other formats ignore it. Pixels are computed lazily, so decode
/// errors may surface later, when the image is written; a truncated file yields what it holds.
[[nodiscard]] vips::VImage decodeUpright(const QString& path, int shrink = 1);

/// Lanczos (lanczos3) resampling to exactly `size`; alpha is premultiplied while resampling.
[[nodiscard]] vips::VImage lanczos(const vips::VImage& image, QSize size);

/// `layer` (straight alpha) laid over `image` source-over with its top-left corner at `at`.
[[nodiscard]] vips::VImage composite(const vips::VImage& image, const QImage& layer, QPoint at);

/// Encodes as JPEG (quality 80, alpha flattened onto white) or as 8-bit RGBA PNG, sRGB,
/// without any metadata of the source. Throws Error when encoding fails.
[[nodiscard]] QByteArray encode(const vips::VImage& image, bool jpeg);

/// The pixels of `image` as an RGBA8888 QImage (straight alpha); for tests and previews.
[[nodiscard]] QImage toQImage(const vips::VImage& image);

/// A QImage as an engine image (sRGB, straight alpha when it has alpha).
[[nodiscard]] vips::VImage fromQImage(const QImage& image);
