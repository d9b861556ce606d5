#include "imagelist.h"
#include "rowthumb.h"
#include "testenv.h"
#include "thumb.h"
#include "thumbnails.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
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

/// One row of `path` as of `changed`.
RowThumbs::Row rowOf(const QString& path, const QDateTime& changed) {
    return {rowthumb::keyFor(path, changed), path};
}

/// The thumbnail a row of `path` as of `changed` shows, none while the placeholder does.
std::optional<QImage> shown(const QString& path, const QDateTime& changed) {
    return thumbCache().value(rowthumb::keyFor(path, changed));
}

/// Whether each line of `image` has one colour: nothing painted over a background, which
/// may shade from top to bottom (a selection does).
bool uniform(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, y))
                return false;
    return true;
}

/// A list view painting `rows` (display text, caption, thumbnail, busy) with RowDelegate,
/// 220 points wide, shown; no row is current or selected until a test says so.
struct PaintedList {
    QStandardItemModel model;
    QListView view;

    struct Row {
        QString name;
        QString caption;
        std::optional<QImage> thumb;
        bool busy = false;
    };
    explicit PaintedList(const QList<Row>& rows) {
        for (const Row& row : rows) {
            auto* item = new QStandardItem(row.name);
            item->setData(row.caption, RecentList::CaptionRole);
            if (row.thumb)
                item->setData(*row.thumb, RecentList::ThumbRole);
            item->setData(row.busy, RecentList::BusyRole);
            model.appendRow(item);
        }
        view.setModel(&model);
        view.setItemDelegate(new RowDelegate(&view));
        view.setFrameShape(QFrame::NoFrame);
        view.setFocusPolicy(Qt::NoFocus);
        view.resize(220, 300);
        view.show();
    }
    [[nodiscard]] QRect rowRect(int row) const { return view.visualRect(model.index(row, 0)); }
    /// Part `part` of row `row` as painted.
    [[nodiscard]] QImage grab(int row, QRect RowDelegate::Layout::*part) const {
        const QFontMetrics name(view.font()), caption(RowDelegate::captionFont(view.font()));
        const bool busy = model.index(row, 0).data(RecentList::BusyRole).toBool();
        const RowDelegate::Layout l =
            RowDelegate::layout(rowRect(row), name.height(), caption.height(), busy);
        return view.viewport()->grab(l.*part).toImage();
    }
};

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

/// Takes a worker as a decoding preview does, until `release` is released (or ten seconds
/// pass), and counts its end in `done`.
void holdAsPreview(QObject* owner, QSemaphore& release, int* done = nullptr) {
    offThread(
        owner, Urgency::now, [&release] { return release.tryAcquire(1, 10'000); },
        [done](bool) {
            if (done)
                ++*done;
        });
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
    void leavingRowDropsItsRequest();
    void drawsFittedAndClipped();
    void rowLayout_data();
    void rowLayout();
    void drawsTextAndBusyIndicator();
    void offScreenRowsWaitAndLeavingSightDemotes();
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
    QCOMPARE(rowthumb::keyFor(u"/pics/a|b.png"_s, changed), key);
}

void RowThumbTest::showingFetchesAndCaches() {
    const QString file = path(u"shot.png"_s);
    saveFixture(redBlue(), file);
    RowThumbs rows;
    QSignalSpy arrived(&rows, &RowThumbs::arrived);
    QVERIFY(!shown(file, utc(12, 0, 0)));

    rows.setRows({rowOf(u"other.png"_s, utc(12, 0, 0)), rowOf(file, utc(12, 0, 0))});
    rows.setOnScreen(0, 1);
    QTRY_COMPARE(arrived.count(), 1);
    QCOMPARE(arrived.first().first().toInt(), 1);
    const std::optional<QImage> image = shown(file, utc(12, 0, 0));
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(80, 40));
    QVERIFY(isRed(colourOf(image, {10, 20})));
    QVERIFY(isBlue(colourOf(image, {70, 20})));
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
    RowThumbs rows;
    QSignalSpy arrived(&rows, &RowThumbs::arrived);
    QSignalSpy ready(ThumbQueue::instance(), &ThumbQueue::ready);
    rows.setRows({rowOf(file, utc(12, 0, 0))});
    rows.setOnScreen(0, 0);
    settle();
    QCOMPARE(arrived.count(), 0);
    QVERIFY(!shown(file, utc(12, 0, 0)));

    // Scrolling past it again does not decode it again; the next refresh of the rows does.
    QFile::remove(file);
    saveFixture(redBlue(), file);
    rows.setOnScreen(0, -1);
    rows.setOnScreen(0, 0);
    settle();
    QCOMPARE(ready.count(), 1);
    rows.setRows({rowOf(file, utc(12, 0, 0))});
    QTRY_COMPARE(arrived.count(), 1);
    QVERIFY(shown(file, utc(12, 0, 0)));
}

void RowThumbTest::rowsOfOneFileShareOneEntry() {
    const QString file = path(u"shared.jpg"_s);
    saveFixture(redBlue(), file);
    RowThumbs first;
    QSignalSpy firstArrived(&first, &RowThumbs::arrived);
    first.setRows({rowOf(file, utc(12, 0, 0))});
    first.setOnScreen(0, 0);
    QTRY_COMPARE(firstArrived.count(), 1);
    const qsizetype entries = thumbCache().size();

    // Found in the cache on the main thread, without a decode.
    RowThumbs second;
    QSignalSpy ready(ThumbQueue::instance(), &ThumbQueue::ready);
    second.setRows({rowOf(file, utc(12, 0, 0))});
    second.setOnScreen(0, 0);
    QCOMPARE(WorkerSignals::instance()->running(), 0);
    QCOMPARE(ThumbQueue::instance()->waiting(), 0);
    settle();
    QCOMPARE(ready.count(), 0);
    QCOMPARE(thumbCache().size(), entries);
}

void RowThumbTest::newKeyFetchesSameSecondDoesNot() {
    const QString file = path(u"edited.png"_s);
    saveFixture(redBlue(), file);
    RowThumbs rows;
    QSignalSpy arrived(&rows, &RowThumbs::arrived);
    rows.setRows({rowOf(file, utc(12, 0, 0, 100))});
    rows.setOnScreen(0, 0);
    QTRY_COMPARE(arrived.count(), 1);

    saveFixture(QImage(redBlue().transformed(QTransform().rotate(180))), file); // blue | red
    rows.setRows({rowOf(file, utc(12, 0, 0, 900))});
    settle();
    QCOMPARE(arrived.count(), 1);
    QVERIFY(isRed(colourOf(shown(file, utc(12, 0, 0, 900)), {10, 20})));

    rows.setRows({rowOf(file, utc(12, 0, 1))});
    QTRY_COMPARE(arrived.count(), 2);
    QVERIFY(isBlue(colourOf(shown(file, utc(12, 0, 1)), {10, 20})));
}

void RowThumbTest::keyChangedDuringDecode() {
    const QString a = path(u"a.png"_s), b = path(u"b.png"_s);
    saveFixture(redBlue(), a);
    saveFixture(redBlue().transformed(QTransform().rotate(180)), b);
    RowThumbs rows;
    QSignalSpy arrived(&rows, &RowThumbs::arrived);
    rows.setOnScreen(0, 0);
    rows.setRows({rowOf(a, utc(12, 0, 0))});
    rows.setRows({rowOf(b, utc(12, 0, 0))}); // before a's decode can report back
    QTRY_COMPARE(arrived.count(), 1);
    settle();
    // a's thumbnail, made meanwhile, never reports as the row's, which moved on to b.
    QCOMPARE(arrived.count(), 1);
    QVERIFY(isBlue(colourOf(shown(b, utc(12, 0, 0)), {10, 20})));
}

// The decodes already running finish without their rows; the one still waiting is dropped.
void RowThumbTest::destroyedDuringDecode() {
    const QString first = path(u"gone-row.png"_s), second = path(u"gone-also.png"_s),
                  third = path(u"gone-too.png"_s);
    for (const QString& file : {first, second, third})
        saveFixture(redBlue(QSize(3000, 1500)), file);
    {
        // Two decode at once, the third waits.
        RowThumbs rows;
        rows.setOnScreen(0, 2);
        rows.setRows({rowOf(first, utc(12, 0, 0)), rowOf(second, utc(12, 0, 0)),
                      rowOf(third, utc(12, 0, 0))});
        QCOMPARE(ThumbQueue::instance()->waiting(), 1);
    }
    settle();
    QVERIFY(!shown(third, utc(12, 0, 0)));
}

// A row that leaves the list drops its waiting request; the others keep theirs.
void RowThumbTest::leavingRowDropsItsRequest() {
    const QString gone = path(u"gone.png"_s), stays = path(u"stays.png"_s);
    saveFixture(redBlue(), gone);
    saveFixture(redBlue(), stays);
    // Two previews hold both workers: the rows wait.
    QSemaphore release;
    for (int i = 0; i < 2; ++i)
        holdAsPreview(this, release);
    RowThumbs rows;
    rows.setRows({rowOf(gone, utc(12, 0, 0)), rowOf(stays, utc(12, 0, 0))});
    QCOMPARE(ThumbQueue::instance()->waiting(), 2);

    rows.setRows({rowOf(stays, utc(12, 0, 0))});
    QCOMPARE(ThumbQueue::instance()->waiting(), 1);
    release.release(2);
    settle();
    QVERIFY(!shown(gone, utc(12, 0, 0)));
    QVERIFY(shown(stays, utc(12, 0, 0)));
}

// A 2:1 image fits the 40 × 40 frame as 40 × 20 in the middle, the placeholder above and
// below; a square one fills it but not the rounded corners.
void RowThumbTest::drawsFittedAndClipped() {
    QImage red(80, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    PaintedList list({{u"empty.png"_s, u"Desktop · now"_s, std::nullopt},
                      {u"wide.png"_s, u"Desktop · now"_s, redBlue(QSize(80, 40))},
                      {u"square.png"_s, u"Desktop · now"_s, red}});
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const QImage placeholder = list.grab(0, &RowDelegate::Layout::thumb);

    const QImage w = list.grab(1, &RowDelegate::Layout::thumb);
    QCOMPARE(w.size(), QSize(40, 40));
    QVERIFY(isRed(w.pixelColor(10, 20)));
    QVERIFY(isBlue(w.pixelColor(30, 20)));
    QCOMPARE(w.pixelColor(20, 5), placeholder.pixelColor(20, 5));
    QCOMPARE(w.pixelColor(20, 35), placeholder.pixelColor(20, 35));
    // The placeholder is a faint grey square, neither the row's background nor the image.
    QVERIFY(placeholder.pixelColor(20, 20) != list.view.palette().color(QPalette::Base));
    QVERIFY(uniform(placeholder.copy(4, 4, 32, 32)));
    QCOMPARE(placeholder.pixelColor(4, 4), placeholder.pixelColor(4, 35));

    const QImage s = list.grab(2, &RowDelegate::Layout::thumb);
    QVERIFY(isRed(s.pixelColor(20, 0)));
    QVERIFY(isRed(s.pixelColor(39, 20)));
    QVERIFY(!isRed(s.pixelColor(0, 0)));
    QVERIFY(!isRed(s.pixelColor(39, 39)));
}

void RowThumbTest::rowLayout_data() {
    QTest::addColumn<QRect>("row");
    QTest::addColumn<int>("nameHeight");
    QTest::addColumn<int>("captionHeight");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QRect>("thumb");
    QTest::addColumn<QRect>("name");
    QTest::addColumn<QRect>("caption");
    QTest::addColumn<QRect>("indicator");

    const QRect first(0, 0, 220, 50), third(0, 100, 220, 50);
    QTest::newRow("idle: the text to the right margin")
        << first << 15 << 13 << false << QRect(6, 5, 40, 40) << QRect(54, 11, 158, 15)
        << QRect(54, 27, 158, 13) << QRect(198, 18, 14, 14);
    QTest::newRow("busy: the text stops short of the indicator")
        << first << 15 << 13 << true << QRect(6, 5, 40, 40) << QRect(54, 11, 136, 15)
        << QRect(54, 27, 136, 13) << QRect(198, 18, 14, 14);
    QTest::newRow("even room: as much above as below")
        << first << 16 << 13 << false << QRect(6, 5, 40, 40) << QRect(54, 10, 158, 16)
        << QRect(54, 27, 158, 13) << QRect(198, 18, 14, 14);
    QTest::newRow("a row further down")
        << third << 15 << 13 << false << QRect(6, 105, 40, 40) << QRect(54, 111, 158, 15)
        << QRect(54, 127, 158, 13) << QRect(198, 118, 14, 14);
}

void RowThumbTest::rowLayout() {
    QFETCH(QRect, row);
    QFETCH(int, nameHeight);
    QFETCH(int, captionHeight);
    QFETCH(bool, busy);
    const RowDelegate::Layout l = RowDelegate::layout(row, nameHeight, captionHeight, busy);
    QTEST(l.thumb, "thumb");
    QTEST(l.name, "name");
    QTEST(l.caption, "caption");
    QTEST(l.busy, "indicator");
}

// The name and caption are painted, selected ones in the highlighted text colour, and the
// busy indicator only on a busy row.
void RowThumbTest::drawsTextAndBusyIndicator() {
    PaintedList list({{u"idle.png"_s, u"Desktop · now"_s, std::nullopt, false},
                      {u"busy.png"_s, u"Desktop · now"_s, std::nullopt, true}});
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QVERIFY(uniform(list.grab(0, &RowDelegate::Layout::busy)));
    QVERIFY(!uniform(list.grab(1, &RowDelegate::Layout::busy)));
    QVERIFY(!uniform(list.grab(0, &RowDelegate::Layout::name)));
    QVERIFY(!uniform(list.grab(0, &RowDelegate::Layout::caption)));

    const auto hasColour = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixelColor(x, y), colour, 8))
                    return true;
        return false;
    };
    const QPalette palette = list.view.palette();
    const QColor text = palette.color(QPalette::WindowText),
                 faint = palette.color(QPalette::PlaceholderText),
                 highlighted = palette.color(QPalette::HighlightedText);
    QVERIFY(hasColour(list.grab(0, &RowDelegate::Layout::name), text));
    // The caption's small letters are too thin to reach their colour; they stay fainter.
    QVERIFY(!hasColour(list.grab(0, &RowDelegate::Layout::caption), text));
    list.view.selectionModel()->select(list.model.index(0, 0), QItemSelectionModel::Select);
    for (const QImage& line :
         {list.grab(0, &RowDelegate::Layout::name), list.grab(0, &RowDelegate::Layout::caption)}) {
        QVERIFY(hasColour(line, highlighted));
        QVERIFY(!hasColour(line, text));
        QVERIFY(!hasColour(line, faint));
    }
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
    holdAsPreview(this, release, &previewsDone);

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

// Rows on screen are asked before those out of sight; a row that goes out of sight before
// its turn waits behind them again.
void RowThumbTest::offScreenRowsWaitAndLeavingSightDemotes() {
    QStringList files;
    for (const QString& name : {u"top.png"_s, u"middle.png"_s, u"bottom.png"_s, u"last.png"_s}) {
        files.append(path(name));
        saveFixture(redBlue(), files.last());
    }
    ThumbQueue* queue = ThumbQueue::instance();
    QSignalSpy ready(queue, &ThumbQueue::ready);
    // While a preview decodes no row starts.
    QSemaphore release;
    int previewsDone = 0;
    holdAsPreview(this, release, &previewsDone);
    RowThumbs rows;
    QList<RowThumbs::Row> list;
    for (const QString& file : files)
        list.append(rowOf(file, utc(12, 0, 0)));
    rows.setRows(list);
    rows.setOnScreen(1, 3);
    rows.setOnScreen(0, 1); // scrolled up: "bottom" and "last" go out of sight
    QCOMPARE(queue->waiting(), 4);

    // The preview's end starts the two rows on screen, not the ones asked for first.
    QStringList waitingThen;
    const QMetaObject::Connection look =
        connect(WorkerSignals::instance(), &WorkerSignals::finished, this, [&] {
            if (previewsDone == 1 && waitingThen.isEmpty())
                for (const RowThumbs::Row& row : list)
                    if (queue->waits(row.key))
                        waitingThen << QFileInfo(row.path).fileName();
        });
    release.release();
    QTRY_COMPARE(ready.count(), 4);
    disconnect(look);
    QCOMPARE(waitingThen, (QStringList{u"bottom.png"_s, u"last.png"_s}));
    settle();
}

void RowThumbTest::rowsBesidePreviews_data() {
    QTest::addColumn<int>("previews");
    QTest::addColumn<bool>("rowsFirst"); ///< the rows are asked before the previews start
    QTest::addColumn<bool>("onDisk");    ///< the desktop's thumbnail cache holds the rows
    QTest::addColumn<int>("started");
    QTest::addColumn<int>("beside"); ///< made while the previews decode
    QTest::newRow("no preview: both slots") << 0 << false << false << 2 << 3;
    QTest::newRow("a preview decoding: no row starts") << 1 << false << false << 0 << 0;
    QTest::newRow("two previews: none either") << 2 << false << false << 0 << 0;
    QTest::newRow("a preview after two rows: they finish, the third waits")
        << 1 << true << false << 2 << 2;
    QTest::newRow("a preview decoding: rows on disk are read beside it")
        << 1 << false << true << 2 << 3;
}

void RowThumbTest::rowsBesidePreviews() {
    QFETCH(int, previews);
    QFETCH(bool, rowsFirst);
    QFETCH(bool, onDisk);
    QFETCH(int, started);
    QFETCH(int, beside);
    // Files in the temporary folder are never cached on disk.
    const QString dir = onDisk ? QDir::homePath() + u"/Pictures/beside"_s : m_dir->path();
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.append(dir + u"/row%1.png"_s.arg(i));
        saveFixture(redBlue(), files.last());
        if (onDisk)
            QVERIFY(listThumb(files.last(), rowthumb::pixelsWanted()));
    }
    ThumbQueue* queue = ThumbQueue::instance();
    QSignalSpy ready(queue, &ThumbQueue::ready);
    QSemaphore release;
    int previewsDone = 0;
    const auto startPreviews = [&] {
        for (int i = 0; i < previews; ++i)
            holdAsPreview(this, release, &previewsDone);
    };
    if (!rowsFirst)
        startPreviews();

    for (int i = 0; i < files.size(); ++i)
        queue->request(u"at once %1"_s.arg(i), files[i], Urgency::soon);
    QCOMPARE(queue->waiting(), files.size() - started);
    if (rowsFirst) {
        startPreviews();
    } else if (!onDisk) {
        // Every preview still starts at once: rows never hold all the threads.
        QTRY_COMPARE(workers()->activeThreadCount(), previews + started);
    }

    if (previews > 0) {
        // Rows that finish beside a preview start no others that decode.
        QTRY_COMPARE(ready.count(), beside);
        QTest::qWait(100);
        QCOMPARE(ready.count(), beside);
        QCOMPARE(queue->waiting(), files.size() - beside);
        QCOMPARE(previewsDone, 0);
    }

    release.release(previews);
    QTRY_COMPARE(ready.count(), files.size());
    QTRY_COMPARE(previewsDone, previews);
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
