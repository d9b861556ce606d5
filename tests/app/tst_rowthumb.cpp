#include "rowthumb.h"
#include "testenv.h"
#include "thumb.h"
#include "thumbnails.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Lets every queued decode finish and hand its result back, so "nothing arrived" is final.
void settle() {
    do {
        workers()->waitForDone();
        QCoreApplication::processEvents();
    } while (ThumbQueue::instance()->waiting() > 0 || WorkerSignals::instance()->running() > 0);
}

QDateTime utc(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2024, 7, 3), QTime(h, m, s, ms), QTimeZone::utc());
}

QColor colourOf(const std::optional<QImage>& image, QPoint at) {
    return image ? image->pixelColor(at) : QColor();
}

const QColor normalFill(0, 200, 0), largeFill(230, 230, 0);

/// A cache entry as a file manager writes it for `source`: "fresh" (128 or 256 pixels wide,
/// for this version), "small" (fresh, 64 wide, a reduction), "whole" (fresh, 64 wide, the
/// whole image by its keys), "stale" (an older version) or "broken" (not a PNG); none for "".
void writeEntry(const QString& source, ThumbnailSize size, const QString& kind) {
    if (kind.isEmpty())
        return;
    const QString file = thumbnailFile(source, size);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (kind == u"broken"_s) {
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG\r\n\x1a\n garbage");
        return;
    }
    const int width = kind == u"small"_s || kind == u"whole"_s ? 64 : int(size);
    QImage entry(width, width / 2, QImage::Format_RGB32);
    entry.fill(size == ThumbnailSize::large ? largeFill : normalFill);
    const qint64 mtime = *thumbnailMTime(source) - (kind == u"stale"_s ? 60 : 0);
    entry.setText(u"Thumb::URI"_s, QString::fromLatin1(QUrl::fromLocalFile(source).toEncoded()));
    entry.setText(u"Thumb::MTime"_s, QString::number(mtime));
    if (kind == u"whole"_s)
        setThumbnailSource(entry, entry.size());
    QVERIFY(entry.save(file, "PNG"));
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
    void rowsOnScreenFirstHiddenOnesWhenIdle();
    void rowsBesidePreviews_data();
    void rowsBesidePreviews();
    void diskCacheReadAndWritten_data();
    void diskCacheReadAndWritten();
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
    row.show();
    row.setUrl(b); // before a's decode can report back
    QTRY_VERIFY(row.img());
    settle();
    // a's thumbnail, made meanwhile, never shows in the row that moved on to b.
    QVERIFY(isBlue(colourOf(row.img(), {10, 20})));
}

// The decode already running finishes without its row; the one still waiting is dropped.
void RowThumbTest::destroyedDuringDecode() {
    const QString first = path(u"gone-row.png"_s), second = path(u"gone-also.png"_s),
                  third = path(u"gone-too.png"_s);
    for (const QString& file : {first, second, third})
        saveFixture(redBlue(QSize(3000, 1500)), file);
    QString waitingKey;
    {
        // Two decode at once, the third waits.
        RowThumb running(first, utc(12, 0, 0));
        RowThumb alsoRunning(second, utc(12, 0, 0));
        RowThumb waiting(third, utc(12, 0, 0));
        waitingKey = waiting.key();
        running.show();
        alsoRunning.show();
        waiting.show();
        QCOMPARE(ThumbQueue::instance()->waiting(), 1);
    }
    settle();
    QVERIFY(!thumbCache().contains(waitingKey));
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

// Rows on screen go first and rows out of sight wait while no decode slot is idle; nothing
// starts while a preview decodes.
void RowThumbTest::rowsOnScreenFirstHiddenOnesWhenIdle() {
    QStringList files;
    for (const QString& name : {u"hidden.png"_s, u"first.png"_s, u"second.png"_s}) {
        files.append(path(name));
        saveFixture(redBlue(), files.last());
    }
    ThumbQueue* queue = ThumbQueue::instance();
    QSignalSpy ready(queue, &ThumbQueue::ready);
    QSemaphore release;
    int previewsDone = 0;
    offThread(
        this, Urgency::now, [&release] { return release.tryAcquire(1, 10'000); },
        [&previewsDone](bool) { ++previewsDone; });

    queue->request(u"hidden"_s, files[0], Urgency::later);
    queue->request(u"first"_s, files[1], Urgency::soon);
    queue->request(u"second"_s, files[2], Urgency::soon);
    QTest::qWait(50);
    QCOMPARE(queue->waiting(), 3);

    // The preview's end starts the rows on screen in one go; the hidden one waits for a slot.
    // Looked at as the queue has just started what it could, before any row reports back.
    qsizetype waitingThen = -1;
    bool hiddenWaited = false;
    const QMetaObject::Connection look =
        connect(WorkerSignals::instance(), &WorkerSignals::finished, this, [&] {
            if (previewsDone == 1 && waitingThen < 0) {
                waitingThen = queue->waiting();
                hiddenWaited = queue->waits(u"hidden"_s);
            }
        });
    release.release();
    QTRY_COMPARE(ready.count(), 3);
    disconnect(look);
    QCOMPARE(waitingThen, 1);
    QVERIFY(hiddenWaited);
    for (const QList<QVariant>& made : ready)
        QVERIFY(made.at(1).toBool());
}

void RowThumbTest::rowsBesidePreviews_data() {
    QTest::addColumn<int>("previews");
    QTest::addColumn<bool>("rowsFirst"); ///< the rows are asked before the previews start
    QTest::addColumn<int>("started");
    QTest::newRow("no preview: both slots") << 0 << false << 2;
    QTest::newRow("a preview decoding: no row starts") << 1 << false << 0;
    QTest::newRow("two previews: none either") << 2 << false << 0;
    QTest::newRow("a preview after two rows: they finish, the third waits") << 1 << true << 2;
}

void RowThumbTest::rowsBesidePreviews() {
    QFETCH(int, previews);
    QFETCH(bool, rowsFirst);
    QFETCH(int, started);
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.append(path(u"row%1.png"_s.arg(i)));
        saveFixture(redBlue(), files.last());
    }
    ThumbQueue* queue = ThumbQueue::instance();
    QSignalSpy ready(queue, &ThumbQueue::ready);
    QSemaphore release;
    int previewsDone = 0;
    const auto startPreviews = [&] {
        for (int i = 0; i < previews; ++i)
            offThread(
                this, Urgency::now, [&release] { return release.tryAcquire(1, 10'000); },
                [&previewsDone](bool) { ++previewsDone; });
    };
    if (!rowsFirst)
        startPreviews();

    for (int i = 0; i < files.size(); ++i)
        queue->request(u"at once %1"_s.arg(i), files[i], Urgency::soon);
    QCOMPARE(queue->waiting(), files.size() - started);
    if (rowsFirst) {
        startPreviews();
    } else {
        // Every preview still starts at once: rows never hold all the threads.
        QTRY_COMPARE(workers()->activeThreadCount(), previews + started);
    }

    if (previews > 0) {
        // Rows that finish beside a preview start no others.
        QTRY_COMPARE(ready.count(), started);
        QTest::qWait(100);
        QCOMPARE(ready.count(), started);
        QCOMPARE(queue->waiting(), files.size() - started);
        QCOMPARE(previewsDone, 0);
    }

    release.release(previews);
    QTRY_COMPARE(ready.count(), files.size());
    QCOMPARE(previewsDone, previews);
    settle();
}

void RowThumbTest::diskCacheReadAndWritten_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("large");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<QString>("from");    ///< "normal", "large" or "file"
    QTest::addColumn<QString>("written"); ///< the folder we stored into, "" for none
    QTest::addColumn<QSize>("size");

    const QSize row(80, 40), sharp(160, 80);
    QTest::newRow("normal entry read")
        << 80 << u"fresh"_s << u"fresh"_s << false << u"normal"_s << QString() << row;
    QTest::newRow("whole small image in normal")
        << 80 << u"whole"_s << QString() << false << u"normal"_s << QString() << QSize(64, 32);
    QTest::newRow("normal too small: large read, normal made from it")
        << 80 << u"small"_s << u"fresh"_s << false << u"large"_s << u"normal"_s << row;
    QTest::newRow("no normal: large read, normal made from it")
        << 80 << QString() << u"fresh"_s << false << u"large"_s << u"normal"_s << row;
    QTest::newRow("both stale: decoded, normal replaced")
        << 80 << u"stale"_s << u"stale"_s << false << u"file"_s << u"normal"_s << row;
    QTest::newRow("broken normal: decoded, replaced")
        << 80 << u"broken"_s << QString() << false << u"file"_s << u"normal"_s << row;
    QTest::newRow("sharper screen: large read past a normal entry")
        << 160 << u"fresh"_s << u"fresh"_s << false << u"large"_s << QString() << sharp;
    QTest::newRow("sharper screen, no large: decoded into large")
        << 160 << u"fresh"_s << u"stale"_s << false << u"file"_s << u"large"_s << sharp;
    QTest::newRow("temporary file: neither read nor written")
        << 80 << u"fresh"_s << u"fresh"_s << true << u"file"_s << QString() << row;
}

void RowThumbTest::diskCacheReadAndWritten() {
    QFETCH(int, edge);
    QFETCH(QString, normal);
    QFETCH(QString, large);
    QFETCH(bool, temporary);
    QFETCH(QString, from);
    QFETCH(QString, written);
    QFETCH(QSize, size);
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/thumbnails"_s)
        .removeRecursively();
    const QString source =
        addImage((temporary ? QDir::tempPath() : QDir::homePath()) + u"/Pictures/row.png"_s);
    writeEntry(source, ThumbnailSize::normal, normal);
    writeEntry(source, ThumbnailSize::large, large);

    const QColor expected = from == u"normal"_s  ? normalFill
                            : from == u"large"_s ? largeFill
                                                 : QColor(Qt::red);
    const std::optional<QImage> image = listThumb(source, edge);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    QVERIFY(near(image->pixelColor(4, size.height() / 2), expected, 40));

    for (const ThumbnailSize folder : {ThumbnailSize::normal, ThumbnailSize::large}) {
        const QString name = folder == ThumbnailSize::normal ? u"normal"_s : u"large"_s;
        const bool ours =
            QImage(thumbnailFile(source, folder)).text(u"Software"_s) == u"Larkspindle"_s;
        QCOMPARE(ours, name == written);
        if (!ours)
            continue;
        // What was stored is this version's, shows the same picture and fits the folder.
        const std::optional<QImage> entry = cachedThumbnail(source, folder);
        QVERIFY(entry);
        QCOMPARE(std::max(entry->width(), entry->height()), int(folder));
        QVERIFY(near(entry->pixelColor(4, entry->height() / 2), expected, 40));
    }
    QFile::remove(source);
}

LARKSPINDLE_WIDGET_TEST_MAIN(RowThumbTest)
#include "tst_rowthumb.moc"
