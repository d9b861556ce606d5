// Writes the seed corpus of fuzz_image into the folder given: small PNG, JPEG and HEIC images
// of the kinds the app meets (alpha, grey, 16-bit, palette, EXIF orientation, ICC profile),
// plus a few cut short.
#include "engine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using vips::VImage;

namespace {

// Red rises from left to right and green from top to bottom, while blue is a flat 128 and the
// fourth band, when asked for, a flat 200. Multiplying by 0 yields a constant band of the right
// size. At width 48 the last column has red 47 * 255 / 48, just under 250.
VImage gradient(int w, int h, int bands) {
    VImage xy = VImage::xyz(w, h);
    VImage image = (xy[0] * 255 / w).bandjoin(xy[1] * 255 / h);
    image = image.bandjoin(xy[0] * 0 + 128);
    if (bands == 4)
        image = image.bandjoin(xy[0] * 0 + 200);
    // The copy changes only the tag, not the pixels: main's colourspace conversions start from
    // what it says.
    return image.cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void save(const QString& dir, const char* name, const QByteArray& bytes) {
    QFile file(dir + u'/' + QString::fromLatin1(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The suffix picks the encoder. The buffer belongs to GLib's allocator, so its bytes are copied
// out before g_free; a failed encode throws before that.
QByteArray bytesOf(const VImage& image, const char* suffix, vips::VOption* options = nullptr) {
    void* data = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &data, &size, options ? options : VImage::option());
    QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    g_free(data);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    initEngine();
    // initEngine keeps libvips from loading its optional modules, so this one is loaded by hand,
    // after it, for the HEIC seed.
    loadHeifModule();
    const QString dir = QFile::decodeName(argv[1]);
    QDir().mkpath(dir);

    const VImage rgb = gradient(48, 32, 3);
    const VImage rgba = gradient(40, 30, 4);
    save(dir, "rgb.png", bytesOf(rgb, ".png"));
    save(dir, "rgba.png", bytesOf(rgba, ".png"));
    save(dir, "grey.png", bytesOf(rgb.colourspace(VIPS_INTERPRETATION_B_W), ".png"));
    save(dir, "deep.png", bytesOf(rgb.colourspace(VIPS_INTERPRETATION_RGB16), ".png"));
    save(dir, "palette.png",
         bytesOf(rgb, ".png", VImage::option()->set("palette", true)->set("bitdepth", 4)));
    save(dir, "photo.jpg", bytesOf(rgb, ".jpg"));
    save(dir, "progressive.jpg",
         bytesOf(rgb, ".jpg", VImage::option()->set("interlace", true)->set("Q", 40)));
    // The tag goes on a copy, so rgb stays untagged for the seeds after it. Orientation 6 makes
    // the stored 48×32 pixels display as 32×48.
    VImage turned = rgb.copy();
    turned.set(VIPS_META_ORIENTATION, 6);
    save(dir, "turned.jpg", bytesOf(turned, ".jpg"));
    save(dir, "cmyk.jpg",
         bytesOf(rgb.colourspace(VIPS_INTERPRETATION_CMYK), ".jpg",
                 VImage::option()->set("strip", true)));
    const VImage profiled = rgb.icc_export(VImage::option()->set("output_profile", "srgb"));
    save(dir, "profiled.jpg", bytesOf(profiled, ".jpg"));
    // An encoder for HEIC is optional, so its absence costs one seed and not the run.
    try {
        save(dir, "photo.heic", bytesOf(rgb, ".heic", VImage::option()->set("Q", 30)));
    } catch (const vips::VError&) {
        std::fprintf(stderr, "fuzz_seeds: no HEIC encoder, no HEIC seed\n");
    }
    // Reads the saved files back, so a missing photo.heic is passed over. Keeping the first half,
    // 500 bytes of 1001, leaves the signature whole: the cut files still pass the content check
    // and fail later, in decoding.
    for (const char* name : {"rgb.png", "photo.jpg", "photo.heic"}) {
        QFile file(dir + u'/' + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        save(dir, (QByteArray("cut-") + name).constData(), bytes.left(bytes.size() / 2));
    }
    return 0;
}
