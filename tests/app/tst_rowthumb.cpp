#include "rowthumb.h"
#include "testenv.h"
#include "thumb.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Lets every queued decode finish and hand its result back, so "nothing arrived" is final.
void settle() {
    RowThumb::decoders()->waitForDone();
    QCoreApplication::processEvents();
}

QDateTime utc(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2024, 7, 3), QTime(h, m, s, ms), QTimeZone::utc());
}

QColor colourOf(const std::optional<QImage>& image, QPoint at) {
    return image ? image->pixelColor(at) : QColor();
}

} // namespace

class RowThumbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void keyFormat_data();
    void keyFormat();
    void showingFetchesAndCaches();
    void brokenFileKeepsPlaceholderAndRetries_data();
    void brokenFileKeepsPlaceholderAndRetries();
    void rowsOfOneFileShareOneEntry();
    void newKeyFetchesSameSecondDoesNot();
    void keyChangedDuringDecode();
    void destroyedDuringDecode();
    void drawsFittedAndClipped();
};

void RowThumbTest::keyFormat_data() {
    QTest::addColumn<QDateTime>("changed");
    QTest::addColumn<QString>("key");

    const QString p = u"/pics/a|b.png"_s;
    QTest::newRow("UTC") << utc(12, 5, 9) << p + u"|2024-07-03 12:05:09 +0000"_s;
    QTest::newRow("milliseconds dropped, not rounded")
        << utc(12, 5, 9, 999) << p + u"|2024-07-03 12:05:09 +0000"_s;
    QTest::newRow("offset converted to UTC")
        << QDateTime(QDate(2024, 7, 3), QTime(14, 5, 9), QTimeZone(7200))
        << p + u"|2024-07-03 12:05:09 +0000"_s;
    QTest::newRow("UTC is already the next day")
        << QDateTime(QDate(2024, 7, 3), QTime(22, 0, 0), QTimeZone(-18000))
        << p + u"|2024-07-04 03:00:00 +0000"_s;
}

void RowThumbTest::keyFormat() {
    QFETCH(QDateTime, changed);
    QFETCH(QString, key);
    QCOMPARE(RowThumb(u"/pics/a|b.png"_s, changed).key(), key);
}

void RowThumbTest::showingFetchesAndCaches() {
    const QString file = path(u"shot.png"_s);
    saveFixture(redBlue(), file);
    RowThumb row(file, utc(12, 0, 0));
    QSignalSpy arrived(&row, &RowThumb::imgChanged);
    QVERIFY(!row.img());

    row.show();
    QTRY_COMPARE(arrived.count(), 1);
    QCOMPARE(row.img()->size(), QSize(80, 40));
    QVERIFY(isRed(colourOf(row.img(), {10, 20})));
    QVERIFY(isBlue(colourOf(row.img(), {70, 20})));
    QCOMPARE(thumbCache().value(row.key())->cacheKey(), row.img()->cacheKey());
}

void RowThumbTest::brokenFileKeepsPlaceholderAndRetries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("vanished") << QByteArray();
    QTest::newRow("not an image") << QByteArray("just some words\n");
}

void RowThumbTest::brokenFileKeepsPlaceholderAndRetries() {
    QFETCH(QByteArray, bytes);
    const QString file = path(u"photo.jpg"_s);
    if (!bytes.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    RowThumb row(file, utc(12, 0, 0));
    row.show();
    settle();
    QVERIFY(!row.img());
    QVERIFY(!thumbCache().contains(row.key()));

    QFile::remove(file);
    saveFixture(redBlue(), file);
    row.hide();
    row.show();
    QTRY_VERIFY(row.img());
    QVERIFY(thumbCache().contains(row.key()));
}

void RowThumbTest::rowsOfOneFileShareOneEntry() {
    const QString file = path(u"shared.jpg"_s);
    saveFixture(redBlue(), file);
    RowThumb first(file, utc(12, 0, 0));
    first.show();
    QTRY_VERIFY(first.img());
    const qsizetype entries = thumbCache().size();

    // Found in the cache on the main thread, without a decode.
    RowThumb second(file, utc(12, 0, 0));
    second.show();
    QVERIFY(second.img());
    QCOMPARE(second.img()->cacheKey(), first.img()->cacheKey());
    settle();
    QCOMPARE(thumbCache().size(), entries);
}

void RowThumbTest::newKeyFetchesSameSecondDoesNot() {
    const QString file = path(u"edited.png"_s);
    saveFixture(redBlue(), file);
    RowThumb row(file, utc(12, 0, 0, 100));
    row.show();
    QTRY_VERIFY(row.img());

    saveFixture(QImage(redBlue().transformed(QTransform().rotate(180))), file); // blue | red
    row.setChanged(utc(12, 0, 0, 900));
    settle();
    QVERIFY(isRed(colourOf(row.img(), {10, 20})));

    row.setChanged(utc(12, 0, 1));
    QTRY_VERIFY(isBlue(colourOf(row.img(), {10, 20})));
}

void RowThumbTest::keyChangedDuringDecode() {
    const QString a = path(u"a.png"_s), b = path(u"b.png"_s);
    saveFixture(redBlue(), a);
    saveFixture(redBlue().transformed(QTransform().rotate(180)), b);
    RowThumb row(a, utc(12, 0, 0));
    const QString oldKey = row.key();
    row.show();
    row.setUrl(b); // before a's decode can report back
    QTRY_VERIFY(row.img());
    settle();
    QVERIFY(isBlue(colourOf(row.img(), {10, 20})));
    QVERIFY(!thumbCache().contains(oldKey));
}

void RowThumbTest::destroyedDuringDecode() {
    const QString file = path(u"gone-row.png"_s);
    saveFixture(redBlue(QSize(3000, 1500)), file);
    QString key;
    {
        RowThumb row(file, utc(12, 0, 0));
        key = row.key();
        row.show();
    }
    settle();
    QVERIFY(!thumbCache().contains(key));
}

// A 2:1 image fits the 40 × 40 frame as 40 × 20 in the middle, the placeholder above and
// below; a square one fills it but not the rounded corners.
void RowThumbTest::drawsFittedAndClipped() {
    const QString file = path(u"cached.png"_s); // never read: the cache answers
    RowThumb empty(file, utc(1, 0, 0));
    const QImage placeholder = empty.grab().toImage();

    RowThumb wide(file, utc(2, 0, 0));
    thumbCache().insert(wide.key(), redBlue(QSize(80, 40)));
    wide.show();
    const QImage w = wide.grab().toImage();
    QCOMPARE(w.size(), QSize(40, 40));
    QVERIFY(isRed(w.pixelColor(10, 20)));
    QVERIFY(isBlue(w.pixelColor(30, 20)));
    QCOMPARE(w.pixelColor(20, 5), placeholder.pixelColor(20, 5));
    QCOMPARE(w.pixelColor(20, 35), placeholder.pixelColor(20, 35));

    RowThumb square(file, utc(3, 0, 0));
    QImage red(80, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    thumbCache().insert(square.key(), red);
    square.show();
    const QImage s = square.grab().toImage();
    QVERIFY(isRed(s.pixelColor(20, 0)));
    QVERIFY(isRed(s.pixelColor(39, 20)));
    QVERIFY(!isRed(s.pixelColor(0, 0)));
    QVERIFY(!isRed(s.pixelColor(39, 39)));
}

LARKSPINDLE_WIDGET_TEST_MAIN(RowThumbTest)
#include "tst_rowthumb.moc"
