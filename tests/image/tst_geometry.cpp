/*
 * Checks the arithmetic that relates crop fractions, image pixels and screen points. Each test
 * takes its rows from the _data method of the same name: Qt Test runs that first, then calls the
 * test once per row, and QFETCH finds the values by column name. Most rows cover one function
 * alone, while the image-turning test also ties turnedImage to turnedFraction and cropPixels, so
 * that the three must agree on direction. The mapping test runs its rows both ways, from pixels to
 * points and back.
 */
#include "geometry.h"

#include <QTest>

class GeometryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withinOuter_data();
    void withinOuter();
    void cropPixelsWidens_data();
    void cropPixelsWidens();
    void scaledSizeLongerSide_data();
    void scaledSizeLongerSide();
    void turnedFraction_data();
    void turnedFraction();
    void turnedImageFollowsTheFractions_data();
    void turnedImageFollowsTheFractions();
    void canvasMapping_data();
    void canvasMapping();
};

void GeometryTest::withinOuter_data() {
    QTest::addColumn<QRectF>("r");
    QTest::addColumn<std::optional<QRectF>>("outer");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("no outer") << QRectF(0.1, 0.2, 0.3, 0.4) << std::optional<QRectF>()
                              << QRectF(0.1, 0.2, 0.3, 0.4);
    // `r` is a fraction of `outer`: x is 0.5 + 0.5 * 0.5 = 0.75 and the width is 0.5 * 0.5 = 0.25.
    QTest::newRow("right half") << QRectF(0.5, 0.5, 0.5, 0.5)
                                << std::optional(QRectF(0.5, 0, 0.5, 1))
                                << QRectF(0.75, 0.5, 0.25, 0.5);
    QTest::newRow("whole of outer")
        << QRectF(0, 0, 1, 1) << std::optional(QRectF(0.2, 0.3, 0.4, 0.5))
        << QRectF(0.2, 0.3, 0.4, 0.5);
}

void GeometryTest::withinOuter() {
    QFETCH(QRectF, r);
    QFETCH(std::optional<QRectF>, outer);
    QFETCH(QRectF, expected);
    QCOMPARE(within(r, outer), expected);
}

void GeometryTest::cropPixelsWidens_data() {
    QTest::addColumn<QRectF>("crop");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    // The edges fall at 33.3 and 133.2; the left one rounds down to 33 and the right one up to
    // 134, which makes 101 pixels.
    QTest::newRow("between pixels widens")
        << QRectF(0.1, 0.1, 0.3, 0.3) << QSize(333, 333) << QRect(33, 33, 101, 101);
    // The edges come to 300 and 700 apart from rounding error, which must not pull in a further
    // pixel column.
    QTest::newRow("float noise is no pixel")
        << QRectF(0.3, 0, 0.4, 1) << QSize(1000, 10) << QRect(300, 0, 400, 10);
    QTest::newRow("cut to the image")
        << QRectF(0.8, 0.8, 0.5, 0.5) << QSize(100, 100) << QRect(80, 80, 20, 20);
    QTest::newRow("outside") << QRectF(1.2, 0, 0.1, 1) << QSize(100, 100) << QRect();
    // The edges lie near -1e302 and 1e302 pixels, far outside int, and have to be limited before
    // they are converted.
    QTest::newRow("beyond int saturates")
        << QRectF(-1e300, -1e300, 2e300, 2e300) << QSize(100, 50) << QRect(0, 0, 100, 50);
    // The right edge is still about -9e299, so limiting the values must not bring the crop into
    // the image.
    QTest::newRow("far left stays outside")
        << QRectF(-1e300, 0, 1e299, 1) << QSize(100, 100) << QRect();
    QTest::newRow("not a number is empty")
        << QRectF(qQNaN(), 0, 1, 1) << QSize(100, 100) << QRect();
    QTest::newRow("infinite width reaches the edge")
        << QRectF(0.5, 0, qInf(), 1) << QSize(100, 100) << QRect(50, 0, 50, 100);
}

void GeometryTest::cropPixelsWidens() {
    QFETCH(QRectF, crop);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    // QRect compares exactly, so an empty result has to equal a default QRect(), not merely have
    // no area.
    QCOMPARE(cropPixels(crop, size), expected);
}

void GeometryTest::scaledSizeLongerSide_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("expected");
    // A maxEdge of 0 means no limit.
    QTest::newRow("no limit") << QSize(5000, 3000) << 0 << QSize(5000, 3000);
    QTest::newRow("smaller stays") << QSize(800, 600) << 1024 << QSize(800, 600);
    QTest::newRow("landscape") << QSize(4000, 3000) << 1600 << QSize(1600, 1200);
    // 1000 * 1024 / 3001 is about 341.2, which becomes 341.
    QTest::newRow("portrait rounds down") << QSize(1000, 3001) << 1024 << QSize(341, 1024);
    // 2 * 100 / 10000 is 0.02 and would round to nothing; a side never goes below one pixel.
    QTest::newRow("sliver keeps a pixel") << QSize(10000, 2) << 100 << QSize(100, 1);
}

void GeometryTest::scaledSizeLongerSide() {
    QFETCH(QSize, size);
    QFETCH(int, maxEdge);
    QFETCH(QSize, expected);
    QCOMPARE(scaledSize(size, maxEdge), expected);
}

void GeometryTest::turnedFraction_data() {
    QTest::addColumn<QRectF>("r");
    QTest::addColumn<QRectF>("expected");
    // A quarter turn clockwise takes the top-left corner to the top-right.
    QTest::newRow("top-left quarter") << QRectF(0, 0, 0.5, 0.5) << QRectF(0.5, 0, 0.5, 0.5);
    // A turn maps (x, y, w, h) to (1 - y - h, x, h, w), so the bottom strip becomes the left one:
    // x is 1 - 0.9 - 0.1 = 0.
    QTest::newRow("bottom strip") << QRectF(0, 0.9, 1, 0.1) << QRectF(0, 0, 0.1, 1);
    QTest::newRow("whole") << QRectF(0, 0, 1, 1) << QRectF(0, 0, 1, 1);
}

void GeometryTest::turnedFraction() {
    QFETCH(QRectF, r);
    QFETCH(QRectF, expected);
    // The leading :: is needed because the test method has the same name and would hide the
    // function under test.
    QCOMPARE(::turnedFraction(r), expected);
    QRectF four = r;
    for (int i = 0; i < 4; ++i)
        four = ::turnedFraction(four);
    QCOMPARE(four, r);
}

void GeometryTest::turnedImageFollowsTheFractions_data() {
    QTest::addColumn<int>("turns");
    // The size after turning: an odd number of turns swaps 3x2 to 2x3.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("red"); // where the top-left pixel ends up
    QTest::newRow("none") << 0 << QSize(3, 2) << QPoint(0, 0);
    QTest::newRow("one") << 1 << QSize(2, 3) << QPoint(1, 0);
    QTest::newRow("two") << 2 << QSize(3, 2) << QPoint(2, 1);
    QTest::newRow("three") << 3 << QSize(2, 3) << QPoint(0, 2);
    QTest::newRow("four is none") << 4 << QSize(3, 2) << QPoint(0, 0);
    QTest::newRow("five is one") << 5 << QSize(2, 3) << QPoint(1, 0);
    QTest::newRow("minus one is three") << -1 << QSize(2, 3) << QPoint(0, 2);
}

// The pixels turn the way the crop's fractions do, so a crop stays on what it framed.
void GeometryTest::turnedImageFollowsTheFractions() {
    QFETCH(int, turns);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage turned = turnedImage(image, turns);
    QCOMPARE(turned.size(), size);
    QCOMPARE(turned.pixel(red), qRgb(255, 0, 0));

    // The red pixel as a fraction of the unturned 3x2 image: a third of the width and half of the
    // height.
    QRectF fraction(0, 0, 1.0 / 3, 0.5);
    // % keeps the sign in C++, so -1 % 4 is -1; adding 4 and reducing again gives 3 turns, while 5
    // gives 1.
    for (int i = 0; i < ((turns % 4) + 4) % 4; ++i)
        fraction = ::turnedFraction(fraction);
    // After one turn the fraction is (0.5, 0, 0.5, 1/3), which on 2x3 pixels is exactly the pixel
    // at (1, 0).
    QCOMPARE(cropPixels(fraction, size), QRect(red, QSize(1, 1)));
}

void GeometryTest::canvasMapping_data() {
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<double>("k");
    QTest::addColumn<QRectF>("pixels");
    QTest::addColumn<QRectF>("points");
    QTest::newRow("whole image, half size")
        << QRectF(0, 0, 2000, 1000) << 0.5 << QRectF(100, 200, 400, 100)
        << QRectF(50, 100, 200, 50);
    // A point is (pixel - shown origin) * k: (310 - 300) * 4 = 40 and (420 - 400) * 4 = 80, while
    // sizes are only multiplied by k.
    QTest::newRow("cropped, enlarged")
        << QRectF(300, 400, 100, 50) << 4.0 << QRectF(310, 420, 10, 5) << QRectF(40, 80, 40, 20);
    // (290 - 300) * 2 = -20: what lies outside the shown region keeps its negative position and is
    // not clipped.
    QTest::newRow("left of the shown region")
        << QRectF(300, 400, 100, 50) << 2.0 << QRectF(290, 400, 5, 5) << QRectF(-20, 0, 10, 10);
}

void GeometryTest::canvasMapping() {
    QFETCH(QRectF, shown);
    QFETCH(double, k);
    QFETCH(QRectF, pixels);
    QFETCH(QRectF, points);
    QCOMPARE(onScreen(pixels, shown, k), points);
    // The inverse, checked at two opposite corners so that both the offset and the scale count: 40
    // / 4 + 300 = 310.
    QCOMPARE(inImage(points.topLeft(), shown, k), pixels.topLeft());
    QCOMPARE(inImage(points.bottomRight(), shown, k), pixels.bottomRight());
}

// No application object is created; rectangles, sizes and a QImage do without one.
QTEST_APPLESS_MAIN(GeometryTest)
#include "tst_geometry.moc"
