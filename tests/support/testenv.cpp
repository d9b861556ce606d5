/*
 * Redirects a test process into a throwaway home, then writes and checks image fixtures there. The
 * isolation works through environment variables, so the test main applies it before the engine and
 * the application object start. Images go from QImage through libvips to disk and come back
 * through the engine's decoder, so pixel checks see what the app would see. HEICs with an embedded
 * thumbnail are built with libheif directly.
 */
#include "testenv.h"

#include "engine.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

QString isolateHome() {
    // Static, so the folder is made on the first call and lasts until the process exits; later
    // calls return the same path. It is created before TMPDIR is changed below, so it sits in the
    // real temp folder.
    static QTemporaryDir root(QDir::tempPath() + u"/larkspindle-tests-XXXXXX"_s);
    const QString base = root.path();
    for (const char* sub : {"home", "config", "data", "cache", "tmp", "runtime"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    // Qt expects the runtime folder to be accessible to its owner alone (0700).
    QFile::setPermissions(base + u"/runtime"_s,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + u"/runtime"_s));
    qputenv("HOME", QFile::encodeName(base + u"/home"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + u"/config"_s));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + u"/data"_s));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + u"/cache"_s));
    qputenv("TMPDIR", QFile::encodeName(base + u"/tmp"_s));
    return base;
}

QString downloads() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool setModified(const QString& path, const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    // The first entry is the access time, the second the modification time as seconds plus
    // nanoseconds: 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QString addImage(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).path());
    saveFixture(image, path);
    // Must follow the save, since writing the file sets its time to now.
    if (!setModified(path, QDateTime::currentDateTimeUtc().addSecs(-60)))
        qFatal("cannot date %s", qPrintable(path));
    return path;
}

QImage readBack(const QString& path) {
    return decodeImage(path);
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QImage redBlue(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Odd widths give the spare column to blue: 5 wide is 2 red and 3 blue. The temporary painter
    // ends with this statement, releasing the image before it is returned.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

void saveFixture(const QImage& image, const QString& path, int orientation) {
    loadHeifModule();
    vips::VImage out = fromQImage(image);
    if (!path.endsWith(u".png"_s))
        out = out.extract_band(0, vips::VImage::option()->set("n", 3));
    // Only the tag is written; the pixels are stored unturned.
    if (orientation != 1)
        out.set(VIPS_META_ORIENTATION, orientation);
    out.write_to_file(QFile::encodeName(path).constData());
}

bool isRed(QColor c) {
    return c.red() > 127 && c.blue() < 128;
}
bool isBlue(QColor c) {
    // The gap between 77 and 127 keeps purples out: (100, 0, 200) is neither red nor blue.
    return c.blue() > 127 && c.red() < 77;
}

void saveBlackJpeg(QSize size, const QString& path) {
    vips::VImage::black(size.width(), size.height(), vips::VImage::option()->set("bands", 3))
        .jpegsave(QFile::encodeName(path).constData(), vips::VImage::option()->set("Q", 20));
}

bool writeHeicWithThumbnail(const QString& path, const QImage& image, const QImage& thumbnail,
                            int box, const QByteArray& profile) {
    const auto toHeif = [&profile](const QImage& from) {
        const QImage rgb = from.convertToFormat(QImage::Format_RGB888);
        heif_image* out = nullptr;
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &out);
        heif_image_add_plane(out, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
        // Copied row by row because libheif may pad its rows, making the stride larger than width
        // * 3.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y),
                        size_t(rgb.width()) * 3);
        if (!profile.isEmpty())
            heif_image_set_raw_color_profile(out, "prof", profile.constData(),
                                             size_t(profile.size()));
        return out;
    };
    // Loads the encoder plugins, which nothing may have done yet in this process; never undone,
    // so that libvips keeps them.
    heif_init(nullptr);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* main = toHeif(image);
    heif_image* small = toHeif(thumbnail);
    heif_image_handle* mainHandle = nullptr;
    heif_image_handle* smallHandle = nullptr;
    // Each step runs only if the previous one succeeded. libheif reports success but returns no
    // handle when the thumbnail already fits in `box`, hence the last test: 640x480 with a box of
    // 320 is stored as 320x240, while 300x200 stores none and yields false.
    bool ok = heif_context_encode_image(context, main, encoder, nullptr, &mainHandle).code ==
                  heif_error_Ok &&
              heif_context_encode_thumbnail(context, small, mainHandle, encoder, nullptr, box,
                                            &smallHandle)
                      .code == heif_error_Ok &&
              smallHandle;
    ok = ok && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                   heif_error_Ok;
    // Reached on failure too, as nothing above returns early.
    heif_image_handle_release(smallHandle);
    heif_image_handle_release(mainHandle);
    heif_image_release(small);
    heif_image_release(main);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}
