#include "engine.h"

#include "error.h"

#include <QFile>
#include <QFileInfo>

#include <gmodule.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using vips::VError;
using vips::VImage;

namespace {

enum class Format { Jpeg, Png, Heif };

QString quoted(const QString& path) {
    return u"“"_s + QFileInfo(path).fileName() + u"”"_s;
}

QString damaged(const QString& path) {
    return quoted(path) + u" is damaged or not an image that can be read."_s;
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notAFile(const QString& path, mode_t mode) {
    const QString kind = S_ISFIFO(mode)                   ? u"a named pipe"_s
                         : S_ISSOCK(mode)                 ? u"a socket"_s
                         : S_ISCHR(mode) || S_ISBLK(mode) ? u"a device"_s
                                                          : u"not a regular file"_s;
    return quoted(path) + u" is "_s + kind + u", not an image."_s;
}

void discardLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Chosen by content, not by name: a download called .png may hold anything. Only these
// three formats are opened, so no other decoder ever sees a hostile file.
Format sniff(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(name.constData(), &link) != 0)
            throw Error(quoted(path) + u" does not exist."_s);
        throw Error(quoted(path) + u" cannot be read: "_s + reason(error) + u'.');
    }
    if (S_ISDIR(st.st_mode))
        throw Error(quoted(path) + u" is a folder, not an image."_s);
    // Opening a named pipe waits for a writer and a device may act on being opened, so only
    // regular files are opened at all; O_NONBLOCK and the second look cover a swap meanwhile.
    if (!S_ISREG(st.st_mode))
        throw Error(notAFile(path, st.st_mode));
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Error(quoted(path) + u" cannot be read: "_s + reason(errno) + u'.');
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(quoted(path) + u" cannot be read: "_s + file.errorString() + u'.');
    }
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode))
        throw Error(notAFile(path, st.st_mode));
    const QByteArray head = file.read(16);
    if (head.isEmpty())
        throw Error(quoted(path) + u" is empty."_s);
    if (head.startsWith("\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Format::Png;
    static const QByteArrayList heifBrands = {"heic", "heix", "hevc", "hevx", "heim",
                                              "heis", "mif1", "msf1", "avif", "avis"};
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp" && heifBrands.contains(head.mid(8, 4)))
        return Format::Heif;
    throw Error(quoted(path) + u" is not a PNG, JPEG or HEIC image."_s);
}

// libvips 8.14's HEIF loader keeps the ICC profile in memory that goes with the loader's own
// image, while every image made from it refers to those bytes: once a pipeline drops the
// loader (a copy into memory, say), the profile is read after it was freed. A copy of the
// image holding its own copy of the bytes keeps the profile alive as long as any image using it.
VImage withOwnProfile(const VImage& image) {
    if (!image.get_typeof(VIPS_META_ICC_NAME))
        return image;
    size_t size = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
    VImage out = image.copy();
    vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, data, size);
    return out;
}

// The loaders are called by name with the path as a plain property, so a file name with
// brackets is never read as loader options.
VImage open(const QString& path, Format format, int shrink, VipsAccess access) {
    const QByteArray name = QFile::encodeName(path);
    try {
        auto* options = VImage::option()->set("access", access);
        switch (format) {
        case Format::Jpeg:
            return VImage::jpegload(name.constData(),
                                    shrink > 1 ? options->set("shrink", shrink) : options);
        case Format::Png:
            return VImage::pngload(name.constData(), options);
        case Format::Heif:
            loadHeifModule();
            return withOwnProfile(VImage::heifload(name.constData(), options));
        }
    } catch (const VError&) {
        vips_error_clear();
    }
    throw Error(damaged(path));
}

struct Opened {
    VImage image;
    Format format;
};

/// Opens `path` after checking its declared size (a shrink only counts for JPEG).
Opened checkedOpen(const QString& path, int shrink, VipsAccess access) {
    initEngine();
    const Format format = sniff(path);
    const int scale = format == Format::Jpeg ? shrink : 1;
    const VImage image = open(path, format, scale, access);
    const QSize declared = QSize(image.width(), image.height()) * scale;
    if (std::int64_t(declared.width()) * declared.height() > maxSourcePixels)
        throw Error(quoted(path) + u" is too large to open: "_s +
                    QString::number(declared.width()) + u" × "_s +
                    QString::number(declared.height()) + u" pixels, above the limit of "_s +
                    QString::number(maxSourcePixels / 1'000'000) + u" megapixels."_s);
    return {image, format};
}

bool hasAlpha(const VImage& image) {
    return image.has_alpha();
}

VImage exactSize(VImage image, QSize size) {
    if (image.width() > size.width() || image.height() > size.height())
        image = image.extract_area(0, 0, std::min(image.width(), size.width()),
                                   std::min(image.height(), size.height()));
    if (image.width() < size.width() || image.height() < size.height())
        image = image.embed(0, 0, size.width(), size.height(),
                            VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return image;
}

} // namespace

void initEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        // glibc gives each thread that allocates its own arena, up to eight per core; decodes
        // on libvips's and the workers' threads then leave freed pixels scattered over many
        // arenas that are never handed back. Two arenas keep resident memory level, no slower.
        mallopt(M_ARENA_MAX, 2);
        // libvips loads all its optional loader modules at start-up (ImageMagick, PDF, slide
        // scanners…): 40 ms of libraries for formats the app refuses anyway. A prefix without
        // modules skips them; the HEIF module is loaded when a HEIC file first needs it.
        qputenv("VIPSHOME", "/nonexistent");
        if (VIPS_INIT("larkspindle") != 0)
            throw Error(u"The image engine could not be started."_s);
        vips_cache_set_max(0);
        vips_block_untrusted_set(TRUE);
        // Damaged downloads are normal; libvips's warnings about them are not for the user.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, discardLog, nullptr);
    });
}

void loadHeifModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Registers the loader as libvips would have at start-up; the module stays loaded.
        g_module_open(LARKSPINDLE_VIPS_MODULES "/vips-heif.so", G_MODULE_BIND_LAZY);
    });
}

SourceInfo probe(const QString& path) {
    const auto [image, format] = checkedOpen(path, 1, VIPS_ACCESS_SEQUENTIAL);
    const int orientation =
        image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
    return {QSize(image.width(), image.height()), std::clamp(orientation, 1, 8),
            format == Format::Jpeg, format == Format::Heif};
}

int jpegShrink(QSize area, QSize out) {
    for (int f : {8, 4, 2})
        if (area.width() / f >= out.width() && area.height() / f >= out.height())
            return f;
    return 1;
}

VImage decodeStored(const QString& path, int shrink) {
    return checkedOpen(path, shrink, VIPS_ACCESS_SEQUENTIAL).image;
}

std::optional<VImage> decodeStoredThumbnail(const QString& path) {
    initEngine();
    if (sniff(path) != Format::Heif)
        return std::nullopt;
    loadHeifModule();
    const QByteArray name = QFile::encodeName(path);
    try {
        // Without a thumbnail libvips hands back the primary image, told apart by its size.
        const VImage image = withOwnProfile(VImage::heifload(
            name.constData(),
            VImage::option()->set("thumbnail", true)->set("access", VIPS_ACCESS_SEQUENTIAL)));
        const VImage primary = VImage::heifload(
            name.constData(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        if (image.width() == primary.width() && image.height() == primary.height())
            return std::nullopt;
        return image;
    } catch (const VError&) {
        vips_error_clear();
    }
    throw Error(damaged(path));
}

VImage decodeUpright(const QString& path, int shrink) {
    try {
        return srgb(checkedOpen(path, shrink, VIPS_ACCESS_RANDOM).image.autorot());
    } catch (const VError&) {
        vips_error_clear();
        throw Error(damaged(path));
    }
}

VImage srgb(const VImage& image) {
    VImage out = image;
    if (out.get_typeof(VIPS_META_ICC_NAME)) {
        try {
            out = out.icc_transform("srgb", VImage::option()
                                                ->set("embedded", true)
                                                ->set("depth", 8)
                                                ->set("intent", VIPS_INTENT_RELATIVE));
        } catch (const VError&) {
            // A broken profile: the numbers are read as sRGB.
            vips_error_clear();
        }
    }
    if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.format() != VIPS_FORMAT_UCHAR)
        out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    if (out.format() != VIPS_FORMAT_UCHAR)
        out = out.cast(VIPS_FORMAT_UCHAR);
    return out;
}

VImage lanczos(const VImage& image, QSize size) {
    if (size == QSize(image.width(), image.height()))
        return image;
    const bool alpha = hasAlpha(image);
    const VImage in = alpha ? image.premultiply() : image;
    VImage out = in.resize(double(size.width()) / image.width(),
                           VImage::option()
                               ->set("vscale", double(size.height()) / image.height())
                               ->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (alpha)
        out = out.unpremultiply();
    if (out.format() != image.format())
        out = out.cast(image.format());
    return exactSize(out, size);
}

VImage composite(const VImage& image, const QImage& layer, QPoint at) {
    // Blending runs in floating point, so only the patch under the layer goes through it.
    const QRect patch = QRect(at, layer.size()) & QRect(0, 0, image.width(), image.height());
    if (patch.isEmpty())
        return image;
    const VImage overlay = fromQImage(layer).extract_area(patch.x() - at.x(), patch.y() - at.y(),
                                                          patch.width(), patch.height());
    VImage blended = image.extract_area(patch.x(), patch.y(), patch.width(), patch.height())
                         .composite2(overlay, VIPS_BLEND_MODE_OVER)
                         .cast(VIPS_FORMAT_UCHAR);
    if (!hasAlpha(image))
        blended = blended.extract_band(0, VImage::option()->set("n", image.bands()));
    return image.insert(blended, patch.x(), patch.y())
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray encode(const VImage& image, bool jpeg) {
    try {
        VImage out = image;
        if (jpeg && hasAlpha(out))
            out = out.flatten(
                VImage::option()->set("background", std::vector<double>{255, 255, 255}));
        if (out.format() != VIPS_FORMAT_UCHAR)
            out = out.cast(VIPS_FORMAT_UCHAR);
        out = out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));

        void* data = nullptr;
        size_t size = 0;
        if (jpeg)
            out.write_to_buffer(".jpg", &data, &size,
                                VImage::option()->set("Q", 80)->set("strip", true));
        else
            out.write_to_buffer(".png", &data, &size, VImage::option()->set("strip", true));
        QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
        g_free(data);
        return bytes;
    } catch (const VError& e) {
        vips_error_clear();
        throw Error(u"The image could not be encoded: "_s +
                    QString::fromUtf8(e.what()).section(u'\n', 0, 0).trimmed());
    }
}

QImage toQImage(const VImage& image) {
    VImage rgba = image;
    if (rgba.bands() < 3)
        rgba = rgba.colourspace(VIPS_INTERPRETATION_sRGB);
    if (!hasAlpha(rgba))
        rgba = rgba.bandjoin_const({255});
    if (rgba.format() != VIPS_FORMAT_UCHAR)
        rgba = rgba.cast(VIPS_FORMAT_UCHAR);
    size_t size = 0;
    void* data = rgba.write_to_memory(&size);
    QImage result(
        static_cast<const uchar*>(data), rgba.width(), rgba.height(), rgba.width() * 4,
        QImage::Format_RGBA8888, [](void* p) { g_free(p); }, data);
    return result;
}

VImage fromQImage(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    VipsImage* copy =
        vips_image_new_from_memory_copy(rgba.constBits(), size_t(rgba.sizeInBytes()), rgba.width(),
                                        rgba.height(), 4, VIPS_FORMAT_UCHAR);
    if (!copy)
        throw VError();
    return VImage(copy).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QImage decodeImage(const QString& path) {
    return toQImage(decodeUpright(path));
}

QByteArray encodeImage(const QImage& image, bool jpeg) {
    return encode(fromQImage(image), jpeg);
}

QByteArray reencodeImage(const QString& path, bool jpeg) {
    return encode(decodeUpright(path), jpeg);
}
