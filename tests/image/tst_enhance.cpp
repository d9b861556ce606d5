#include "engine.h"
#include "enhance.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

#include <cmath>
#include <functional>

using vips::VImage;

namespace {

using Curve = std::function<QRgb(QRgb)>;
using Rgb = std::array<double, 3>;

VImage rgb(const QImage& image) {
    return fromQImage(image).extract_band(0, VImage::option()->set("n", 3));
}

QImage enhancedOf(const QImage& image) {
    return toQImage(enhanced(rgb(image)));
}

QImage mapped(QImage image, const Curve& curve) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, curve(image.pixel(x, y)));
    return image;
}

/// Each channel times its gain, clipped as a camera clips.
Curve gains(Rgb gain) {
    return [gain](QRgb p) {
        auto g = [](int v, double k) { return std::min(255, int(std::lround(v * k))); };
        return qRgb(g(qRed(p), gain[0]), g(qGreen(p), gain[1]), g(qBlue(p), gain[2]));
    };
}

/// A photo-like test card with true black and white: a grey ramp over the top half, and
/// shaded patches of brick red, leaf green, sky blue and skin below.
QImage scene() {
    QImage image(256, 128, QImage::Format_RGB32);
    const QList<QColor> patches = {QColor(180, 60, 45), QColor(70, 140, 60), QColor(80, 130, 200),
                                   QColor(225, 175, 150)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            if (y < 64) {
                image.setPixel(x, y, qRgb(x, x, x));
                continue;
            }
            const QColor c = patches[x / 64];
            const double shade = 0.45 + 0.55 * (y - 64) / 63.0;
            image.setPixel(
                x, y, qRgb(int(c.red() * shade), int(c.green() * shade), int(c.blue() * shade)));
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

VImage lab(const QImage& image) {
    return rgb(image).colourspace(VIPS_INTERPRETATION_LAB);
}

double meanDeltaE(const QImage& a, const QImage& b) {
    return lab(a).dE76(lab(b)).avg();
}

/// CIELAB chroma at one pixel: 0 for a neutral grey.
double chroma(const QImage& image, QPoint at) {
    const std::vector<double> p = lab(image).getpoint(at.x(), at.y());
    return std::hypot(p[1], p[2]);
}

double meanLuma(const QImage& image) {
    return rgb(image).colourspace(VIPS_INTERPRETATION_B_W).avg();
}

} // namespace

Q_DECLARE_METATYPE(Rgb)

class EnhanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uniformColourKeepsItsHue_data();
    void uniformColourKeepsItsHue();
    void leavesGoodImagesAlone_data();
    void leavesGoodImagesAlone();
    void castComesBackNeutral_data();
    void castComesBackNeutral();
    void brightensOnlyUnderExposure_data();
    void brightensOnlyUnderExposure();
    void stretchesAFlatPhoto();
    void keepsAlpha();
};

void EnhanceTest::uniformColourKeepsItsHue_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pure blue") << QColor(0, 0, 255);
    QTest::newRow("pure red") << QColor(255, 0, 0);
    QTest::newRow("mid grey") << QColor(128, 128, 128);
    QTest::newRow("orange") << QColor(230, 120, 20);
    QTest::newRow("dark teal") << QColor(20, 70, 80);
    QTest::newRow("pale pink") << QColor(240, 200, 210);
}

// Never towards grey, never towards another hue.
void EnhanceTest::uniformColourKeepsItsHue() {
    QFETCH(QColor, colour);
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(colour);
    const QColor out = enhancedOf(flat).pixelColor(30, 20);
    if (colour.hsvSaturation() == 0) {
        QCOMPARE(out.red(), out.green());
        QCOMPARE(out.green(), out.blue());
        return;
    }
    QVERIFY2(qAbs(out.hsvHue() - colour.hsvHue()) <= 4, qPrintable(out.name()));
    QVERIFY2(out.hsvSaturation() >= colour.hsvSaturation() - 2, qPrintable(out.name()));
    if (colour == QColor(0, 0, 255) || colour == QColor(255, 0, 0))
        QCOMPARE(out, colour);
}

void EnhanceTest::leavesGoodImagesAlone_data() {
    QTest::addColumn<QImage>("image");
    QTest::newRow("full-range scene") << scene();
    QTest::newRow("night scene with a lamp at white") << nightScene();
    QImage sweep(360, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 360; ++x)
            sweep.setPixelColor(x, y, QColor::fromHsv(x, 255, y * 255 / 99));
    QTest::newRow("saturated hues from black to full") << sweep;
}

void EnhanceTest::leavesGoodImagesAlone() {
    QFETCH(QImage, image);
    const double change = meanDeltaE(image, enhancedOf(image));
    QVERIFY2(change < 1, qPrintable(QString::number(change)));
}

void EnhanceTest::castComesBackNeutral_data() {
    QTest::addColumn<Rgb>("gain");
    QTest::addColumn<double>("kept"); // most of the greys' chroma that may remain
    QTest::newRow("warm: green and blue down") << Rgb{1, 0.93, 0.72} << 0.1;
    QTest::newRow("cool: red and green down") << Rgb{0.75, 0.9, 1} << 0.1;
    // Red clips in the highlights, which then hide its part of the cast.
    QTest::newRow("warm: red up, clipping, blue down") << Rgb{1.12, 1, 0.78} << 0.4;
}

void EnhanceTest::castComesBackNeutral() {
    QFETCH(Rgb, gain);
    QFETCH(double, kept);
    const QImage cast = mapped(scene(), gains(gain));
    const QImage out = enhancedOf(cast);
    for (const QPoint at : {QPoint(128, 30), QPoint(180, 30), QPoint(230, 30)}) {
        QVERIFY2(chroma(cast, at) > 10, "the fixture has no visible cast");
        QVERIFY2(chroma(out, at) < kept * chroma(cast, at),
                 qPrintable(QString::number(chroma(out, at))));
    }
    QVERIFY(meanDeltaE(scene(), out) < meanDeltaE(scene(), cast) / 2);
}

void EnhanceTest::brightensOnlyUnderExposure_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("brighter");
    // Mid-tones pushed down and the top quarter of the range left empty.
    const QImage under = mapped(scene(), [](QRgb p) {
        auto d = [](int v) { return int(std::lround(191 * std::pow(v / 255.0, 1.8))); };
        return qRgb(d(qRed(p)), d(qGreen(p)), d(qBlue(p)));
    });
    QTest::newRow("under-exposed scene") << under << true;
    QTest::newRow("night scene with a lamp at white") << nightScene() << false;
}

void EnhanceTest::brightensOnlyUnderExposure() {
    QFETCH(QImage, image);
    QFETCH(bool, brighter);
    const double before = meanLuma(image), after = meanLuma(enhancedOf(image));
    const QString detail = QString::number(before) + QStringLiteral(" → ") + QString::number(after);
    if (brighter)
        QVERIFY2(after > before + 25, qPrintable(detail));
    else
        QVERIFY2(qAbs(after - before) < 1, qPrintable(detail));
}

void EnhanceTest::stretchesAFlatPhoto() {
    QImage flat(200, 100, QImage::Format_RGB32);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            flat.setPixel(x, y, qRgb(90 + x / 4, 80 + x / 4, 70 + x / 4));
    const QImage out = enhancedOf(flat);
    const QColor dark = out.pixelColor(0, 50), light = out.pixelColor(199, 50);
    QVERIFY2(light.green() - dark.green() > 49 + 20, qPrintable(dark.name() + light.name()));
}

// A corrected image, so the alpha band goes through the correction's own path.
void EnhanceTest::keepsAlpha() {
    QImage image(200, 100, QImage::Format_ARGB32);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            image.setPixel(x, y, qRgba(90 + x / 4, 80 + x / 4, 70 + x / 4, x));
    const QImage out = toQImage(enhanced(fromQImage(image)));
    QVERIFY(out.pixelColor(0, 50).green() < 80);
    for (int x : {0, 77, 199})
        QCOMPARE(qAlpha(out.pixel(x, 50)), x);
}

LARKSPINDLE_TEST_MAIN(EnhanceTest)
#include "tst_enhance.moc"
