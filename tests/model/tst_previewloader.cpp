#include "modeltesting.h"
#include "previewloader.h"
#include "testenv.h"
#include "workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace modeltesting;

using OptRect = std::optional<QRectF>;
Q_DECLARE_METATYPE(OptRect)

namespace {

/// Every decode started so far has ended and handed its result back.
void drainWorkers() {
    for (QThreadPool* pool : qApp->findChildren<QThreadPool*>())
        pool->waitForDone();
    QCoreApplication::processEvents();
}

/// A loader over crop and turns the test sets, recording what it asks to show.
struct Harness {
    OptRect crop;
    int turns = 0;
    bool showing = false;
    QList<std::optional<QImage>> shown;
    int arrivals = 0;
    PreviewLoader loader{PreviewLoader::Source{[this] { return crop; }, [this] { return turns; },
                                               [this] { return showing; }}};

    Harness() {
        QObject::connect(&loader, &PreviewLoader::show, &loader,
                         [this](const std::optional<QImage>& image) { shown.append(image); });
        QObject::connect(&loader, &PreviewLoader::arrived, &loader, [this] { ++arrivals; });
    }
    /// Loads the 400 × 200 red|blue screenshot and waits for its `full`.
    void loadRedBlue() {
        loader.load(redBluePng(), QSize(400, 200));
        drainWorkers();
        shown.clear();
        arrivals = 0;
    }
};

} // namespace

class PreviewLoaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rendersTheCropAndTurns_data();
    void rendersTheCropAndTurns();
    void aLaterRenderWins();
    void aLaterLoadDropsTheEarlierFull();
    void fullArrivingFillsOnlyAnEmptyPreview_data();
    void fullArrivingFillsOnlyAnEmptyPreview();
    void nothingToDecode();
    void largeImageWithoutShrinkingWaitsForRows_data();
    void largeImageWithoutShrinkingWaitsForRows();
};

// Once `full` is there, a stand-in cut from it shows at once and the sharp rendering follows;
// both show the same part of the image, the right way round.
void PreviewLoaderTest::rendersTheCropAndTurns_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<int>("turns");
    QTest::addColumn<bool>("decodes"); // false: `full` itself, shown at once
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    QTest::newRow("whole") << OptRect() << 0 << false << QSize(400, 200) << QPoint(50, 100)
                           << QPoint(350, 100);
    QTest::newRow("four turns are none")
        << OptRect() << 4 << false << QSize(400, 200) << QPoint(50, 100) << QPoint(350, 100);
    QTest::newRow("left half") << OptRect(QRectF(0, 0, 0.5, 1)) << 0 << true << QSize(200, 200)
                               << QPoint(100, 100) << QPoint(-1, -1);
    QTest::newRow("a quarter turn: red on top")
        << OptRect() << 1 << true << QSize(200, 400) << QPoint(100, 50) << QPoint(100, 350);
    QTest::newRow("half a turn and the left half: blue")
        << OptRect(QRectF(0, 0, 0.5, 1)) << 2 << true << QSize(200, 200) << QPoint(-1, -1)
        << QPoint(100, 100);
}

void PreviewLoaderTest::rendersTheCropAndTurns() {
    QFETCH(OptRect, crop);
    QFETCH(int, turns);
    QFETCH(bool, decodes);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    Harness h;
    h.loadRedBlue();
    h.crop = crop;
    h.turns = turns;
    h.loader.render();
    QCOMPARE(h.loader.pending(), decodes);
    QCOMPARE(h.shown.size(), 1);
    drainWorkers();
    QVERIFY(!h.loader.pending());
    QCOMPARE(h.shown.size(), decodes ? 2 : 1);
    QCOMPARE(h.arrivals, decodes ? 1 : 0);
    for (const std::optional<QImage>& image : std::as_const(h.shown)) {
        QVERIFY(image);
        QCOMPARE(image->size(), size);
        if (red.x() >= 0)
            QVERIFY(isRed(image->pixelColor(red)));
        if (blue.x() >= 0)
            QVERIFY(isBlue(image->pixelColor(blue)));
    }
}

// Renderings asked for in a row: only the last one's result shows, however the decodes end.
void PreviewLoaderTest::aLaterRenderWins() {
    Harness h;
    h.loadRedBlue();
    h.crop = QRectF(0, 0, 0.5, 1);
    h.loader.render();
    h.crop = QRectF(0.5, 0, 0.5, 1);
    h.loader.render();
    drainWorkers();
    QCOMPARE(h.arrivals, 1);
    QVERIFY(!h.loader.pending());
    QVERIFY(h.shown.last());
    QVERIFY(isBlue(h.shown.last()->pixelColor(100, 100)));
}

// A load overtaken before its decode ends leaves no trace: `full` is the later image's.
void PreviewLoaderTest::aLaterLoadDropsTheEarlierFull() {
    Harness h;
    h.loader.load(blackJpeg(QSize(3000, 1000)), QSize(3000, 1000));
    h.loader.render();
    QVERIFY(h.loader.pending());
    h.loader.load(redBluePng(), QSize(400, 200));
    h.loader.render();
    drainWorkers();
    QVERIFY(h.loader.full());
    QCOMPARE(h.loader.full()->size(), QSize(400, 200));
    QVERIFY(!h.loader.pending());
    for (const std::optional<QImage>& image : std::as_const(h.shown))
        QVERIFY(!image || image->size() == QSize(400, 200));
}

// A crop asked for before the image's first decode shows nothing until then; once `full` is
// there a stand-in cut from it fills the gap, but never covers a preview already shown.
void PreviewLoaderTest::fullArrivingFillsOnlyAnEmptyPreview_data() {
    QTest::addColumn<bool>("showing");
    QTest::newRow("nothing shown") << false;
    QTest::newRow("a preview shown") << true;
}

void PreviewLoaderTest::fullArrivingFillsOnlyAnEmptyPreview() {
    QFETCH(bool, showing);
    // One worker: `full`, asked for first, arrives before the rendering.
    QThreadPool* pool = workers();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    Harness h;
    h.showing = showing;
    h.crop = QRectF(0, 0, 0.5, 1);
    h.loader.load(redBluePng(), QSize(400, 200));
    h.loader.render();
    QVERIFY(h.loader.pending());
    QCOMPARE(h.shown.size(), 1);
    QVERIFY(!h.shown.first()); // no `full` yet to cut a stand-in from
    drainWorkers();
    QVERIFY(!h.loader.pending());
    QCOMPARE(h.arrivals, 1);
    // Nothing shown: the stand-in from `full`, then the sharp one. Else only the sharp one.
    QCOMPARE(h.shown.size(), showing ? 2 : 3);
    for (qsizetype i = 1; i < h.shown.size(); ++i) {
        QVERIFY(h.shown[i]);
        QCOMPARE(h.shown[i]->size(), QSize(200, 200));
        QVERIFY(isRed(h.shown[i]->pixelColor(100, 100)));
    }
}

// A file with nothing to decode, and no file at all, show nothing and wait for nothing.
void PreviewLoaderTest::nothingToDecode() {
    Harness h;
    h.crop = QRectF(0, 0, 0.5, 1);
    h.loader.load(redBluePng(), QSize(0, 0));
    h.loader.render();
    QVERIFY(!h.loader.pending());
    h.loader.load(std::nullopt, QSize(400, 200));
    h.loader.render();
    QVERIFY(!h.loader.pending());
    drainWorkers();
    QVERIFY(!h.loader.full());
    QCOMPARE(h.shown.size(), 2);
    QVERIFY(!h.shown[0] && !h.shown[1]);
    QCOMPARE(h.arrivals, 0);
}

// A large image whose format cannot decode smaller shows its stored thumbnail at once and
// decodes the whole picture once no list row on screen waits; anything else decodes at once.
void PreviewLoaderTest::largeImageWithoutShrinkingWaitsForRows_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("pixels"); ///< as the header claims: only the size decides
    QTest::addColumn<bool>("shrinks");
    QTest::addColumn<bool>("waits");

    QImage thumbnail(160, 80, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    const QString withoutThumbnail = fixture(u"redblue.heic"_s, redBlue());
    const QString withThumbnail = picturesDir() + u"/with-thumbnail.heic"_s;
    QVERIFY(writeHeicWithThumbnail(withThumbnail, redBlue(), thumbnail, 120));
    const QSize large(8000, 4000), small(4000, 2000);

    QTest::newRow("large HEIC with a thumbnail: waits") << withThumbnail << large << false << true;
    QTest::newRow("no thumbnail to show: at once") << withoutThumbnail << large << false << false;
    QTest::newRow("small enough: at once") << withThumbnail << small << false << false;
    QTest::newRow("a format that shrinks: at once") << withThumbnail << large << true << false;
}

void PreviewLoaderTest::largeImageWithoutShrinkingWaitsForRows() {
    QFETCH(QString, file);
    QFETCH(QSize, pixels);
    QFETCH(bool, shrinks);
    QFETCH(bool, waits);
    WorkerSignals* tally = WorkerSignals::instance();
    tally->setSoonWaiting(1); // a row on screen waits
    const auto restore = qScopeGuard([tally] { tally->setSoonWaiting(0); });
    Harness h;
    h.loader.load(file, pixels, shrinks);
    h.loader.render();
    QVERIFY(h.loader.pending());
    drainWorkers();
    drainWorkers(); // the decode a stand-in's arrival starts, when it starts one

    QCOMPARE(h.loader.pending(), waits);
    QCOMPARE(tally->idleWaiting(), waits ? 1 : 0);
    if (waits) {
        QVERIFY(h.shown.last());
        QCOMPARE(h.shown.last()->size(), QSize(120, 60));
        QCOMPARE(h.arrivals, 0);
        tally->setSoonWaiting(0);
        drainWorkers();
    }
    QVERIFY(!h.loader.pending());
    QCOMPARE(h.arrivals, 1);
    QVERIFY(h.shown.last());
    QCOMPARE(h.shown.last()->size(), QSize(400, 200));
    QVERIFY(isRed(h.shown.last()->pixelColor(100, 100)));
}

LARKSPINDLE_TEST_MAIN(PreviewLoaderTest)
#include "tst_previewloader.moc"
