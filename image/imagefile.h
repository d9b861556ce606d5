#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

// The image engine's face towards the rest of the application: starting it, reading a file's
// header, and whole images in and out as QImage or encoded bytes, without a libvips type.

/// Sources declaring more pixels than this are refused before any pixel is decoded. It admits
/// a 108-megapixel phone photo and wide panoramas, and keeps a decoded image below ~800 MB.
inline constexpr std::int64_t maxSourcePixels = 200'000'000;

/// Starts libvips once per process (thread-safe) and fixes the settings the app relies on:
/// no operation cache, so a file rewritten on disk is never served from memory, no loaders
/// that libvips marks as unsafe for untrusted input, and at most two malloc arenas. It sets an
/// environment variable, so the first call belongs in main(), before other threads start.
void initEngine();

/// Makes libvips's HEIF loader and saver available; initEngine() leaves them out.
void loadHeifModule();

/// What the header of an image file says, read without decoding pixels.
struct SourceInfo {
    QSize stored;        ///< pixel size as stored, before the orientation tag is applied
    int orientation = 1; ///< EXIF orientation tag, 1 to 8
    bool jpeg = false;   ///< the JPEG decoder applies, so it can decode at 1/2, 1/4 or 1/8
    bool heif = false;   ///< a HEIC (HEIF) file, which may hold a thumbnail of its own

    /// Pixel size with the orientation tag applied.
    [[nodiscard]] QSize upright() const {
        return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
    }
};

/// Reads the header of `path`. Throws Error for a missing, unreadable or empty file, a file
/// that is not a PNG, JPEG or HEIC image, or one larger than maxSourcePixels.
[[nodiscard]] SourceInfo probe(const QString& path);

/// `path` decoded upright (orientation applied) in 8-bit sRGB as RGBA8888 with straight alpha.
/// Throws Error as probe() does, or when the pixels cannot be decoded.
[[nodiscard]] QImage decodeImage(const QString& path);

/// `image` encoded as engine.h's encode() does. Throws Error when encoding fails.
[[nodiscard]] QByteArray encodeImage(const QImage& image, bool jpeg);

/// The file at `path` decoded upright and encoded again, as decodeImage() and encodeImage()
/// would, without a copy into a QImage on the way.
[[nodiscard]] QByteArray reencodeImage(const QString& path, bool jpeg);
