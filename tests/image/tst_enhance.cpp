#include "engine.h"
#include "enhance.h"
#include "pipeline.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using vips::VImage;

namespace {

using Rgb = std::array<double, 3>;

double toLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double toEncoded(double x) {
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

/// What went wrong when a photo was taken, applied in linear light as a camera would:
/// exposure in stops, a coloured light, light added on top, a flat look; each channel clips.
struct Damage {
    double stops = 0;
    Rgb light{1, 1, 1};
    double haze = 0;
    double contrast = 1;
};

QImage damaged(const QImage& image, const Damage& d) {
    QImage out = image;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            const std::array<int, 3> in = {qRed(p), qGreen(p), qBlue(p)};
            std::array<int, 3> v{};
            for (size_t c = 0; c < 3; ++c) {
                double l = toLinear(in[c] / 255.0) * std::exp2(d.stops) * d.light[c];
                l = l * d.contrast + 0.18 * (1 - d.contrast);
                l = l * (1 - d.haze) + d.haze;
                v[c] = int(std::lround(255 * toEncoded(std::clamp(l, 0.0, 1.0))));
            }
            out.setPixel(x, y, qRgb(v[0], v[1], v[2]));
        }
    return out;
}

VImage rgb(const QImage& image) {
    return fromQImage(image).extract_band(0, VImage::option()->set("n", 3));
}

QImage enhancedOf(const QImage& image) {
    return toQImage(enhanced(rgb(image)));
}

/// A photo-like test card with true black and white and a little grain: a grey ramp over the
/// top half, and shaded patches of brick red, leaf green, sky blue and skin below.
QImage scene() {
    QImage image(256, 128, QImage::Format_RGB32);
    const QList<QColor> patches = {QColor(180, 60, 45), QColor(70, 140, 60), QColor(80, 130, 200),
                                   QColor(225, 175, 150)};
    unsigned noise = 1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            noise = noise * 1103515245 + 12345;
            const int grain = int((noise >> 16) % 5) - 2;
            auto at = [grain](double v) { return std::clamp(int(v) + grain, 0, 255); };
            if (y < 64) {
                image.setPixel(x, y, qRgb(at(x), at(x), at(x)));
                continue;
            }
            const QColor c = patches[x / 64];
            const double shade = 0.45 + 0.55 * (y - 64) / 63.0;
            image.setPixel(x, y,
                           qRgb(at(c.red() * shade), at(c.green() * shade), at(c.blue() * shade)));
        }
    return image;
}

/// A room at night: dark walls, a black corner and one small lamp that reaches white.
QImage nightScene() {
    QImage image(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(x / 5 + y / 8, x / 6 + y / 8, x / 5 + y / 6));
    for (int y = 20; y < 30; ++y)
        for (int x = 200; x < 212; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

/// Sunlit sand: bright mid-tones and nothing clipped; the grain's shadows are warm, its
/// crests near white.
QImage sunlitSand() {
    QImage image(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const double t = 0.5 + 0.5 * std::sin(x * 0.21 + std::sin(y * 0.05) * 3);
            image.setPixel(x, y, qRgb(int(170 + 75 * t), int(150 + 93 * t), int(110 + 130 * t)));
        }
    return image;
}

/// The card small in a black frame: a subject lit against the dark, most of the picture black.
QImage framedScene() {
    QImage image(512, 256, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).drawImage(128, 64, scene());
    return image;
}

/// The card with a white wall along its bottom: one colour fills the brightest share.
QImage sceneWithWall() {
    QImage image = scene();
    for (int y = 120; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

/// The card at a photo's output size, dimmed, with small glints at white (sun on water): its
/// white lies only in spots a few pixels wide.
QImage glintScene() {
    QImage image = scene().scaled(1600, 800);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y, qRgb(qRed(p) * 7 / 10, qGreen(p) * 7 / 10, qBlue(p) * 7 / 10));
        }
    QPainter painter(&image);
    for (int y = 40; y < image.height(); y += 100)
        for (int x = 30; x < image.width(); x += 100)
            painter.fillRect(x, y, 3, 3, Qt::white);
    return image;
}

/// A light window: white page, grey side bar, a blue title bar and lines of dark text; or the
/// same in dark colours. `ink` replaces the text's colour.
QImage screenshot(bool dark, QColor ink = {}) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(dark ? QColor(30, 30, 32) : Qt::white);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y < 24)
                image.setPixelColor(x, y, QColor(40, 90, 170));
            else if (x < 70)
                image.setPixelColor(x, y, dark ? QColor(45, 45, 48) : QColor(238, 240, 243));
            else if (y % 14 < 5 && x % 9 < 6 && x < 300)
                image.setPixelColor(x, y,
                                    ink.isValid() ? ink
                                    : dark        ? QColor(220, 220, 220)
                                                  : QColor(30, 30, 30));
        }
    return image;
}

VImage lab(const QImage& image) {
    return rgb(image).colourspace(VIPS_INTERPRETATION_LAB);
}

double meanDeltaE(const QImage& a, const QImage& b) {
    return lab(a).dE76(lab(b)).avg();
}

/// Mean CIELAB chroma of the card's grey ramp, away from its clipped ends, over its lightness
/// (brightening lifts the chroma of whatever cast is kept): 0 when neutral.
double greyChroma(const QImage& image) {
    const VImage ramp = lab(image).extract_area(60, 4, 150, 56);
    return (ramp[1] * ramp[1] + ramp[2] * ramp[2]).pow(0.5).avg() / std::max(1.0, ramp[0].avg());
}

double meanLuma(const QImage& image) {
    return rgb(image).colourspace(VIPS_INTERPRETATION_B_W).avg();
}

QByteArray saved(const QImage& image, const char* format) {
    void* data = nullptr;
    size_t size = 0;
    rgb(image).write_to_buffer(format, &data, &size, VImage::option()->set("Q", 60));
    QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    g_free(data);
    return bytes;
}

/// Decoded at once: the image would otherwise read `bytes` after they are gone.
VImage loaded(const QByteArray& bytes) {
    return VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "")
        .extract_band(0, VImage::option()->set("n", 3))
        .copy_memory();
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class EnhanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uniformColourKeepsItsHue_data();
    void uniformColourKeepsItsHue();
    void leavesGoodImagesAlone_data();
    void leavesGoodImagesAlone();
    void repairsDamage_data();
    void repairsDamage();
    void jpegAndPngCorrectAlike_data();
    void jpegAndPngCorrectAlike();
    void keepsAlpha();
    void pngOutputHasAlphaOnlyWhenTheSourceHas_data();
    void pngOutputHasAlphaOnlyWhenTheSourceHas();
};

void EnhanceTest::uniformColourKeepsItsHue_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pure blue") << QColor(0, 0, 255);
    QTest::newRow("pure red") << QColor(255, 0, 0);
    QTest::newRow("mid grey") << QColor(128, 128, 128);
    QTest::newRow("orange") << QColor(230, 120, 20);
    QTest::newRow("dark teal") << QColor(20, 70, 80);
    QTest::newRow("pale pink") << QColor(240, 200, 210);
    QTest::newRow("near white") << QColor(250, 250, 250);
}

// Never towards grey, never towards another hue.
void EnhanceTest::uniformColourKeepsItsHue() {
    QFETCH(QColor, colour);
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(colour);
    QCOMPARE(enhancedOf(flat).pixelColor(30, 20), colour);
}

void EnhanceTest::leavesGoodImagesAlone_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<double>("most"); // mean ΔE of the change
    QTest::newRow("full-range scene") << scene() << 1.0;
    QTest::newRow("night scene with a lamp at white") << nightScene() << 1.0;
    QImage sweep(360, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 360; ++x)
            sweep.setPixelColor(x, y, QColor::fromHsv(x, 255, y * 255 / 99));
    QTest::newRow("saturated hues from black to full") << sweep << 1.0;
    // Mostly white with bright mid-tones, as an over-exposed photo is.
    QTest::newRow("light screenshot") << screenshot(false) << 0.5;
    QTest::newRow("dark screenshot") << screenshot(true) << 0.5;
    // Its darkest grey is well off black, as haze would leave it.
    QTest::newRow("light screenshot with grey text")
        << screenshot(false, QColor(110, 110, 110)) << 0.5;
    // Bright mid-tones without clipping are the scene, not over-exposure.
    QTest::newRow("sunlit sand") << sunlitSand() << 1.0;
    QTest::newRow("dim scene with glints at white") << glintScene() << 1.0;
    // Most of it black beside a lit subject that reaches white.
    QTest::newRow("subject against black") << framedScene() << 1.0;
}

void EnhanceTest::leavesGoodImagesAlone() {
    QFETCH(QImage, image);
    QFETCH(double, most);
    const double change = meanDeltaE(image, enhancedOf(image));
    QVERIFY2(change < most, qPrintable(QString::number(change)));
}

void EnhanceTest::repairsDamage_data() {
    QTest::addColumn<QImage>("card");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("brightness"); // which way the repair moves the mean luma: -1, 0, 1
    QTest::addColumn<double>("cast"); // most of the greys' chroma that may remain; 0: not checked
    QTest::addColumn<double>("left"); // most of the damage (mean ΔE) that may remain
    QTest::newRow("under-exposed") << scene() << Damage{-1.7} << 1 << 0.0 << 0.3;
    // Clipped light is lost: only the mid-tones come back.
    QTest::newRow("over-exposed, clipped") << scene() << Damage{2.5} << -1 << 0.0 << 0.9;
    QTest::newRow("haze") << scene() << Damage{0, {1, 1, 1}, 0.25} << -1 << 0.0 << 0.3;
    QTest::newRow("flat") << scene() << Damage{0, {1, 1, 1}, 0, 0.5} << 0 << 0.0 << 0.5;
    // A light that is nearly white is left to the scene, and of a stronger cast only a share
    // is taken off: a scene's own colour (a storm's blue, evening light) looks the same.
    QTest::newRow("warm light") << scene() << Damage{0, {1, 0.84, 0.6}} << 0 << 0.8 << 0.85;
    QTest::newRow("green light") << scene() << Damage{0, {0.8, 1, 0.76}} << 0 << 0.8 << 0.85;
    QTest::newRow("magenta light") << scene() << Damage{0, {1, 0.78, 0.97}} << 0 << 0.8 << 0.85;
    // Blue clips in the highlights, which then look less cool than the rest.
    QTest::newRow("cool light, blue clipping")
        << scene() << Damage{0, {0.74, 0.9, 1.2}} << 0 << 0.8 << 0.85;
    QTest::newRow("dark and warm") << scene() << Damage{-1.5, {1, 0.84, 0.6}} << 1 << 0.7 << 0.5;
    // Not far under: the brightest content still well above mid-grey.
    QTest::newRow("slightly under-exposed") << scene() << Damage{-1.3} << 1 << 0.0 << 0.3;
    // The blocks the image is judged on average the glints away; its white is still theirs.
    QTest::newRow("under-exposed, white only in glints")
        << glintScene() << Damage{-1.7} << 1 << 0.0 << 0.3;
    // Mostly black: its median says night, its white says under-exposure.
    QTest::newRow("under-exposed subject against black")
        << framedScene() << Damage{-1.7} << 1 << 0.0 << 0.3;
    // The wall, darkened and tinted, is the white patch the light is read from; the light
    // it shows is that of a warm room, so less of the cast goes.
    QTest::newRow("dark and warm, white wall")
        << sceneWithWall() << Damage{-1.5, {1, 0.84, 0.6}} << 1 << 0.7 << 0.5;
}

// Closer to the undamaged card than the damage left it, and moved the right way.
void EnhanceTest::repairsDamage() {
    QFETCH(QImage, card);
    QFETCH(Damage, damage);
    QFETCH(int, brightness);
    QFETCH(double, cast);
    QFETCH(double, left);
    const QImage bad = damaged(card, damage);
    const QImage out = enhancedOf(bad);
    const double before = meanDeltaE(card, bad), after = meanDeltaE(card, out);
    QVERIFY2(before > 5, "the fixture is hardly damaged");
    QVERIFY2(after < before * left,
             qPrintable(QString::number(before) + u" → "_s + QString::number(after)));
    const double lumaBefore = meanLuma(bad), lumaAfter = meanLuma(out);
    if (brightness != 0)
        QVERIFY2((lumaAfter - lumaBefore) * brightness > 5,
                 qPrintable(QString::number(lumaBefore) + u" → "_s + QString::number(lumaAfter)));
    if (cast > 0)
        QVERIFY2(greyChroma(out) < cast * greyChroma(bad),
                 qPrintable(QString::number(greyChroma(bad)) + u" → "_s +
                            QString::number(greyChroma(out))));
}

void EnhanceTest::jpegAndPngCorrectAlike_data() {
    QTest::addColumn<Damage>("damage");
    QTest::newRow("good") << Damage{};
    QTest::newRow("dark and warm") << Damage{-1.7, {1, 0.84, 0.6}};
    QTest::newRow("haze and cool") << Damage{0, {0.8, 0.93, 1.15}, 0.25};
    QTest::newRow("over-exposed") << Damage{1.5};
}

// JPEG's ringing and blocks must not move the decision: the table taken from a quality-60 JPEG
// does to the PNG what the PNG's own table does.
void EnhanceTest::jpegAndPngCorrectAlike() {
    QFETCH(Damage, damage);
    const QImage bad = damaged(scene(), damage);
    const VImage png = loaded(saved(bad, ".png"));
    const VImage jpeg = loaded(saved(bad, ".jpg"));
    const VImage lab = png.maplut(enhancement(png)).colourspace(VIPS_INTERPRETATION_LAB);
    const double apart =
        lab.dE76(png.maplut(enhancement(jpeg)).colourspace(VIPS_INTERPRETATION_LAB)).avg();
    QVERIFY2(apart < 1, qPrintable(QString::number(apart)));
}

// A corrected image, so the alpha band goes through the correction's own path.
void EnhanceTest::keepsAlpha() {
    QImage image = damaged(scene(), Damage{-1.7}).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, (image.pixel(x, y) & 0xffffff) | (uint(x) << 24));
    const QImage out = toQImage(enhanced(fromQImage(image)));
    QVERIFY(meanLuma(out) > meanLuma(image) + 5);
    for (int x : {0, 77, 255})
        QCOMPARE(qAlpha(out.pixel(x, 50)), x);
}

void EnhanceTest::pngOutputHasAlphaOnlyWhenTheSourceHas_data() {
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("enhance");
    QTest::newRow("opaque, corrected") << false << true;
    QTest::newRow("opaque, as it is") << false << false;
    QTest::newRow("with alpha, corrected") << true << true;
}

void EnhanceTest::pngOutputHasAlphaOnlyWhenTheSourceHas() {
    QFETCH(bool, alpha);
    QFETCH(bool, enhance);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"source.png"_s);
    VImage image = rgb(damaged(scene(), Damage{-1.0}));
    if (alpha)
        image = image.bandjoin_const({200});
    image.pngsave(source.toUtf8().constData());
    Edits edits;
    edits.enhance = enhance;
    edits.jpeg = false;
    const QByteArray bytes = prepared(source, edits);
    QCOMPARE(VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "").bands(),
             alpha ? 4 : 3);
}

LARKSPINDLE_TEST_MAIN(EnhanceTest)
#include "tst_enhance.moc"
