#include "markimage.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QRectF wholeImage(0, 0, 400, 200);

// The layer laid onto a transparent image of the region's full pixel size.
QImage flattened(const MarkLayer& layer, QSize pixels) {
    QImage full(pixels, QImage::Format_RGBA8888);
    full.fill(Qt::transparent);
    QPainter painter(&full);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(layer.at, layer.image);
    return full;
}

// Top and bottom rows holding any ink.
std::pair<int, int> inkRows(const QImage& layer) {
    int top = -1, bottom = -1;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(layer.pixel(x, y)) > 127) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

} // namespace

class MarkImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingToDraw_data();
    void nothingToDraw();
    void ovalIsOutlined();
    void drawsAtReducedScale();
    void textHangsFromItsTopEdge_data();
    void textHangsFromItsTopEdge();
    void colour();
};

void MarkImageTest::nothingToDraw_data() {
    QTest::addColumn<QList<Mark>>("marks");
    QTest::addColumn<QRectF>("part");

    const Mark oval(std::nullopt, QRectF(10, 10, 50, 50), 4);
    QTest::newRow("no marks") << QList<Mark>() << wholeImage;
    QTest::newRow("only empty texts")
        << QList<Mark>{Mark(QString(), QRectF(5, 5, 0, 0), 20), Mark(QString(), {}, 10)}
        << wholeImage;
    QTest::newRow("part half a pixel wide") << QList<Mark>{oval} << QRectF(10, 10, 0.5, 100);
    QTest::newRow("mark outside the part") << QList<Mark>{oval} << QRectF(200, 0, 200, 200);
    QTest::newRow("text beyond int")
        << QList<Mark>{Mark(u"Hi"_s, QRectF(1e300, 1e300, 0, 0), 20)} << wholeImage;
    QTest::newRow("oval beyond negative int")
        << QList<Mark>{Mark(std::nullopt, QRectF(-1e300, -1e300, 1e299, 1e299), 4)} << wholeImage;
}

void MarkImageTest::nothingToDraw() {
    QFETCH(QList<Mark>, marks);
    QFETCH(QRectF, part);
    QVERIFY(!markImage(marks, part).has_value());
}

void MarkImageTest::ovalIsOutlined() {
    const auto layer = markImage({Mark(std::nullopt, QRectF(250, 50, 100, 100), 10)}, wholeImage);
    QVERIFY(layer);
    const QImage full = flattened(*layer, QSize(400, 200));
    QVERIFY(near(full.pixelColor(250, 100), markColor(), 2)); // on the line
    QCOMPARE(qAlpha(full.pixel(300, 100)), 0);                // the centre
    QCOMPARE(qAlpha(full.pixel(100, 100)), 0);                // elsewhere
    // The layer spans the ring, half the line width outside the rect, and little more.
    QVERIFY(QRect(layer->at, layer->image.size()).contains(QRect(245, 45, 110, 110)));
    QVERIFY(QRect(244, 44, 112, 112).contains(QRect(layer->at, layer->image.size())));
}

// A layer for a half-scale decode holds the same drawing at half the coordinates.
void MarkImageTest::drawsAtReducedScale() {
    const auto layer = markImage({Mark(std::nullopt, QRectF(250, 50, 100, 100), 10)},
                                 QRectF(200, 0, 200, 200), QSize(100, 100));
    QVERIFY(layer);
    const QImage full = flattened(*layer, QSize(100, 100));
    QVERIFY(qAlpha(full.pixel(25, 50)) > 200);
    QCOMPARE(qAlpha(full.pixel(50, 50)), 0);
}

void MarkImageTest::textHangsFromItsTopEdge_data() {
    QTest::addColumn<QRectF>("part");
    QTest::newRow("whole image") << wholeImage;
    QTest::newRow("cropped") << QRectF(4, 13, 150, 100);
}

// "H" sits on the baseline, one ascent below the mark's top edge, whatever the crop; a
// glyph with an accent reaches up towards the top edge but never above it.
void MarkImageTest::textHangsFromItsTopEdge() {
    QFETCH(QRectF, part);
    const Mark text(u"H"_s, QRectF(10, 20, 0, 0), 30);
    const auto layer = markImage({text}, part);
    QVERIFY(layer);
    const auto [top, bottom] = inkRows(flattened(*layer, part.size().toSize()));
    const double baseline = 20 + markAscent(30) - part.y();
    QVERIFY2(qAbs(bottom + 1 - baseline) <= 1, qPrintable(QString::number(bottom)));
    QVERIFY(top > 20 - part.y());

    const auto accented = markImage({Mark(u"É"_s, QRectF(10, 20, 0, 0), 30)}, part);
    QVERIFY(accented);
    QVERIFY(inkRows(flattened(*accented, part.size().toSize())).first >= int(20 - part.y()));
}

void MarkImageTest::colour() {
    const QColor c = markColor();
    QVERIFY(qAbs(c.redF() - 0.93) < 1e-3 && qAbs(c.greenF() - 0.11) < 1e-3 &&
            qAbs(c.blueF() - 0.14) < 1e-3 && c.alphaF() == 1);
}

LARKSPINDLE_TEST_MAIN(MarkImageTest)
#include "tst_markimage.moc"
