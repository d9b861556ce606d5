#include "engine.h"
#include "enhance.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class EnhanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uniformColourKeepsItsHue_data();
    void uniformColourKeepsItsHue();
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
    const QColor out =
        toQImage(enhanced(fromQImage(flat).extract_band(0, vips::VImage::option()->set("n", 3))))
            .pixelColor(30, 20);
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

void EnhanceTest::stretchesAFlatPhoto() {
    QImage flat(200, 100, QImage::Format_RGB32);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            flat.setPixel(x, y, qRgb(90 + x / 4, 80 + x / 4, 70 + x / 4));
    const QImage out =
        toQImage(enhanced(fromQImage(flat).extract_band(0, vips::VImage::option()->set("n", 3))));
    const QColor dark = out.pixelColor(0, 50), light = out.pixelColor(199, 50);
    QVERIFY2(light.green() - dark.green() > 49 + 20, qPrintable(dark.name() + light.name()));
}

void EnhanceTest::keepsAlpha() {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(QColor(30, 90, 160, 100));
    const QImage out = toQImage(enhanced(fromQImage(image)));
    QCOMPARE(qAlpha(out.pixel(10, 10)), 100);
}

LARKSPINDLE_TEST_MAIN(EnhanceTest)
#include "tst_enhance.moc"
