/*
 * Checks the images meant for the screen: screenImage(), which turns a libvips image into a
 * QImage, and previewImage(), which goes from a file to the finished preview. Both have to deliver
 * premultiplied ARGB, in which each colour value is already multiplied by alpha. The first test
 * compares single pixels with Qt's conversion, the second looks at format, size and placement of
 * the red/blue fixture.
 */
#include "engine.h"
#include "preview.h"
#include "testenv.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class PreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenImage_data();
    void screenImage();
    void previewInScreenFormat_data();
    void previewInScreenFormat();
};

// The pixels are made by libvips; Qt's own conversion of the same straight-alpha pixel is the
// expected value.
void PreviewTest::screenImage_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("grey");

    const auto row = [](const char* name, QColor colour, bool grey = false) {
        QTest::newRow(name) << colour << grey;
    };
    // Three different values, so swapped channels show up.
    row("opaque: red, green and blue in place", QColor(200, 100, 50));
    row("opaque grey", QColor(90, 90, 90), true);
    // Each value is scaled by 128 / 255, so 200, 100 and 50 become about 100, 50 and 25.
    row("half transparent: premultiplied", QColor(200, 100, 50, 128));
    row("almost transparent", QColor(255, 255, 255, 3));
    row("fully transparent: all zero", QColor(10, 200, 30, 0));
}

void PreviewTest::screenImage() {
    QFETCH(QColor, colour);
    QFETCH(bool, grey);

    QImage source(3, 2, QImage::Format_RGBA8888);
    source.fill(colour);
    vips::VImage image = fromQImage(source);
    // The three cases give screenImage() one band, three bands or four bands with alpha. One band
    // is enough for the grey row because its three colour values are equal.
    if (grey)
        image = image.extract_band(0).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    else if (colour.alpha() == 255)
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));

    // The leading :: is needed because inside the class the plain name means the test slot.
    const QImage shown = ::screenImage(image);
    QCOMPARE(shown.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), QSize(3, 2));
    // Every pixel has the same colour; the last one of the last row is read, so a conversion that
    // stops early or misplaces rows can be noticed.
    const QRgb expected = source.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(2, 1);
    const QRgb actual = shown.pixel(2, 1);
    QCOMPARE(qAlpha(actual), qAlpha(expected));
    // Premultiplying may round where Qt truncates, or the other way round.
    QVERIFY2(std::abs(qRed(actual) - qRed(expected)) <= 1 &&
                 std::abs(qGreen(actual) - qGreen(expected)) <= 1 &&
                 std::abs(qBlue(actual) - qBlue(expected)) <= 1,
             qPrintable(u"%1 instead of %2"_s.arg(actual, 8, 16).arg(expected, 8, 16)));
}

void PreviewTest::previewInScreenFormat_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("turns");

    QTest::newRow("PNG as decoded") << u"png"_s << 0;
    QTest::newRow("PNG turned") << u"png"_s << 1;
    QTest::newRow("JPEG as decoded") << u"jpg"_s << 0;
}

// Straight into the screen's format, turned or not: red comes first, then blue.
void PreviewTest::previewInScreenFormat() {
    QFETCH(QString, suffix);
    QFETCH(int, turns);

    // The path lies in the shared temporary directory and depends only on the suffix, so the
    // second PNG row overwrites the first one's file.
    const QString path = QDir::tempPath() + u"/halves."_s + suffix;
    saveFixture(redBlue(QSize(400, 200)), path);
    const std::optional<QImage> image = previewImage(path, turns, std::nullopt, 2400, 2400);
    QVERIFY(image);
    QCOMPARE(image->format(), QImage::Format_ARGB32_Premultiplied);
    // The expected size is the source's own, so the 2400 passed for both limits must not enlarge a
    // small image. An odd number of turns swaps the sides.
    QCOMPARE(image->size(), turns % 2 ? QSize(200, 400) : QSize(400, 200));
    // Turned clockwise, the right half ends up at the bottom. (100, 100) is red either way, so
    // only the blue point moves.
    const QPoint blueAt = turns % 2 ? QPoint(100, 300) : QPoint(300, 100);
    QVERIFY(isRed(image->pixelColor(100, 100)));
    QVERIFY(isBlue(image->pixelColor(blueAt)));
}

LARKSPINDLE_TEST_MAIN(PreviewTest)
#include "tst_preview.moc"
