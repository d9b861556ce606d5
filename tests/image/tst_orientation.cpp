#include "orientation.h"
#include "pipeline.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

#include <limits>

using vips::VImage;

namespace {

// 7 × 5 pixels, each holding its own stored position, so any misplacement shows.
VImage positions() {
    const VImage xy = VImage::xyz(7, 5);
    return (xy[0] + xy[1] * 100).cast(VIPS_FORMAT_USHORT);
}

bool same(const VImage& a, const VImage& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           (a == b).min() == 255; // vips compares pixel by pixel: 255 where equal
}

} // namespace

class OrientationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesTheDecoder_data();
    void matchesTheDecoder();
    void anyTurnCountIsAQuarterTurn_data();
    void anyTurnCountIsAQuarterTurn();
};

void OrientationTest::matchesTheDecoder_data() {
    QTest::addColumn<int>("exif");
    QTest::addColumn<int>("turns");
    for (int exif = 1; exif <= 8; ++exif)
        for (int turns = 0; turns < 4; ++turns)
            QTest::addRow("EXIF %d, %d turns", exif, turns) << exif << turns;
}

// What the decoder shows upright, turned as the user asked, must be what the orientation
// makes of the stored pixels, and a rectangle of it must map back to the stored pixels it
// shows.
void OrientationTest::matchesTheDecoder() {
    QFETCH(int, exif);
    QFETCH(int, turns);

    VImage stored = positions().copy();
    stored.set(VIPS_META_ORIENTATION, exif);
    const VImage edit = turned(stored.autorot(), turns);
    const Orientation orientation = Orientation::of(exif, turns);
    const QSize size(edit.width(), edit.height());

    QCOMPARE(orientation.editSize(QSize(7, 5)), size);
    QVERIFY(same(orientation.apply(positions()), edit));
    for (const QRect r : {QRect(1, 2, 3, 1), QRect(0, 0, 1, 2), QRect(QPoint(), size)}) {
        const QRect s = orientation.storedRect(r, size);
        QVERIFY(
            same(orientation.apply(positions().extract_area(s.x(), s.y(), s.width(), s.height())),
                 edit.extract_area(r.x(), r.y(), r.width(), r.height())));
    }
}

void OrientationTest::anyTurnCountIsAQuarterTurn_data() {
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("same");
    QTest::newRow("five") << 5 << 1;
    QTest::newRow("minus one") << -1 << 3;
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max() << 3;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << 0;
    QTest::newRow("INT_MIN + 1") << std::numeric_limits<int>::min() + 1 << 1;
}

// Any int reaches here from the command line; the sum with the EXIF turns must not overflow.
void OrientationTest::anyTurnCountIsAQuarterTurn() {
    QFETCH(int, turns);
    QFETCH(int, same);
    for (int exif = 1; exif <= 8; ++exif) {
        const Orientation o = Orientation::of(exif, turns);
        const Orientation expected = Orientation::of(exif, same);
        QCOMPARE(o.mirrored, expected.mirrored);
        QCOMPARE(o.turns, expected.turns);
    }
}

LARKSPINDLE_TEST_MAIN(OrientationTest)
#include "tst_orientation.moc"
