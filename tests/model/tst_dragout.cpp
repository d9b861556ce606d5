#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

using Edit = std::function<void(Model&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

/// The files prepared so far.
QStringList dragged() {
    return QDir(dragDir()).entryList(QDir::Files);
}

QByteArray bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QUuid ovalId = QUuid::fromString(u"{00000000-0000-0000-0000-000000000001}"_s);
const QUuid textId = QUuid::fromString(u"{00000000-0000-0000-0000-000000000002}"_s);

Mark withId(Mark mark, const QUuid& id) {
    mark.id = id;
    return mark;
}

const Mark oval = withId(Mark(std::nullopt, QRectF(20, 20, 100, 60), 4), ovalId);
const Mark text = withId(Mark(u"Hi"_s, QRectF(200, 100, 0, 0), 24), textId);

/// How long an edit waits before its drag-out file is prepared, in ms.
constexpr int dragWaitMs = 300;

} // namespace

class DragOutTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Model> m_model;
    QString m_photo; // a JPEG: prepared in the background only
    QString m_shot;  // a PNG: prepared on the spot when needed

    /// Waits until the background preparations are over and `files` files were prepared.
    void settle(int files) {
        // A preparation whose wait ends while the preview decodes waits again after it.
        QTRY_VERIFY(!m_model->previewPending());
        m_clock->advance(dragWaitMs);
        QTRY_COMPARE(dragged().size(), files);
        QTRY_VERIFY(!m_model->converting());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(dragged().size(), files);
    }

private Q_SLOTS:
    void init() {
        const QString folder = QDir::homePath() + u"/Downloads"_s;
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        m_photo = folder + u"/photo.jpg"_s;
        m_shot = folder + u"/shot.png"_s;
        saveFixture(redBlue(), m_photo);
        saveFixture(redBlue(), m_shot);
        m_clock = std::make_shared<ManualClock>();
        m_model = std::make_unique<Model>(testServices(m_clock));
    }

    void cleanup() {
        m_model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QDir(dragDir()).removeRecursively();
    }

    void burstPreparesOnce_data();
    void burstPreparesOnce();
    void everyEditValueHasItsOwnFile_data();
    void everyEditValueHasItsOwnFile();
    void changedOnDiskPreparesAgain();
    void uneditedCurrentIsTheSource_data();
    void uneditedCurrentIsTheSource();
    void otherScreenshotPreparedAtOnce();
    void otherPhotoWaitsForItsPreparation();
    void clearEndsPendingPreparation();
    void preparationPastItsWait_data();
    void preparationPastItsWait();
    void preparationWaitsForThePreview();
    void editsKeepMovingTheWait();
    void onlyFilesThatCanBeAskedForStay();
};

void DragOutTest::burstPreparesOnce_data() {
    QTest::addColumn<bool>("photo");
    QTest::addColumn<Edit>("edits");

    const Edit none = [](Model&) {};
    const Edit fiveMarks = [](Model& m) {
        for (int i = 0; i < 5; ++i)
            m.setMarks(m.marks() + QList<Mark>{Mark(std::nullopt, QRectF(i, i, 50, 50), 3)});
    };
    const Edit fiveFields = [](Model& m) {
        m.setSelection(QRectF(0, 0, 0.5, 0.5));
        m.setEnhance(false);
        m.setMaxEdge(0);
        m.setJpeg(false);
        m.rotate();
    };
    QTest::newRow("loading a photo") << true << none;
    QTest::newRow("loading a screenshot") << false << none;
    QTest::newRow("five marks drawn on a photo") << true << fiveMarks;
    QTest::newRow("five fields of a photo") << true << fiveFields;
    QTest::newRow("five fields of a screenshot") << false << fiveFields;
}

// Loading alone assigns a dozen fields, each restarting the preparation.
void DragOutTest::burstPreparesOnce() {
    QFETCH(bool, photo);
    QFETCH(Edit, edits);

    m_model->setCurrent(photo ? m_photo : m_shot);
    QCOMPARE(m_model->converting(), photo);
    edits(*m_model);
    settle(1);
    const QString file = dragDir() + u'/' + dragged().constFirst();
    QCOMPARE(m_model->dragURL(photo ? m_photo : m_shot), file);
    // Prepared copies are private: the folder as well as the files.
    QCOMPARE(QFileInfo(dragDir()).permissions() & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
    QCOMPARE(QFileInfo(file).permissions() & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
}

void DragOutTest::everyEditValueHasItsOwnFile_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Edit>("back");

    const QRectF crop(0.1, 0.1, 0.8, 0.8);
    QTest::newRow("crop a hair wider")
        << Edit([=](Model& m) { m.setCrop(crop.adjusted(0, 0, 1e-12, 0)); })
        << Edit([=](Model& m) { m.setCrop(crop); });
    QTest::newRow("frame drawn") << Edit([](Model& m) { m.setSelection(QRectF(0, 0, 0.5, 1)); })
                                 << Edit([](Model& m) { m.setSelection(std::nullopt); });
    QTest::newRow("colour correction") << Edit([](Model& m) { m.setEnhance(true); })
                                       << Edit([](Model& m) { m.setEnhance(false); });
    QTest::newRow("maximum edge") << Edit([](Model& m) { m.setMaxEdge(1600); })
                                  << Edit([](Model& m) { m.setMaxEdge(shotMaxEdge); });
    QTest::newRow("PNG output") << Edit([](Model& m) { m.setJpeg(false); })
                                << Edit([](Model& m) { m.setJpeg(true); });
    QTest::newRow("half turn") << Edit([](Model& m) { m.setTurns(2); })
                               << Edit([](Model& m) { m.setTurns(0); });

    const auto marks = [](const QList<Mark>& list) {
        return Edit([=](Model& m) { m.setMarks(list); });
    };
    Mark lower = oval;
    lower.rect.translate(0, 1e-9);
    Mark thicker = oval;
    thicker.size += 1;
    Mark longer = text;
    longer.text = u"Hi!"_s;
    Mark emptied = text;
    emptied.text = u""_s;
    const Mark copy = withId(oval, QUuid::fromString(u"{00000000-0000-0000-0000-000000000003}"_s));
    const QList<Mark> both{oval, text};
    QTest::newRow("oval a hair lower") << marks({lower, text}) << marks(both);
    QTest::newRow("oval line thicker") << marks({thicker, text}) << marks(both);
    QTest::newRow("text longer") << marks({oval, longer}) << marks(both);
    QTest::newRow("text emptied") << marks({oval, emptied}) << marks(both);
    QTest::newRow("marks drawn in the other order") << marks({text, oval}) << marks(both);
    QTest::newRow("same oval under another id") << marks({copy, text}) << marks(both);
    QTest::newRow("mark removed") << marks({oval}) << marks(both);
}

// A screenshot is prepared on the spot when dragged, so no waiting is needed here. A file
// nothing asks for any more is gone as soon as the next one replaces it, so going back
// prepares the first state again.
void DragOutTest::everyEditValueHasItsOwnFile() {
    QFETCH(Edit, edit);
    QFETCH(Edit, back);

    m_model->setCurrent(m_shot);
    m_model->setCrop(QRectF(0.1, 0.1, 0.8, 0.8));
    m_model->setMarks({oval, text});
    const std::optional<QString> first = m_model->dragURL(m_shot);
    QVERIFY(first && first->startsWith(dragDir()));
    const QByteArray firstBytes = bytes(*first);

    edit(*m_model);
    const std::optional<QString> second = m_model->dragURL(m_shot);
    QVERIFY(second && second->startsWith(dragDir()));
    QVERIFY(*second != *first);
    QCOMPARE(dragged(), QStringList{QFileInfo(*second).fileName()});

    back(*m_model);
    const std::optional<QString> again = m_model->dragURL(m_shot);
    QVERIFY(again && *again != *second);
    QCOMPARE(bytes(*again), firstBytes);
    QCOMPARE(dragged(), QStringList{QFileInfo(*again).fileName()});
}

void DragOutTest::changedOnDiskPreparesAgain() {
    // The photo while it is current, in the background.
    m_model->setCurrent(m_photo);
    settle(1);
    const std::optional<QString> before = m_model->dragURL(m_photo);
    QVERIFY(before);
    const QDateTime made = QFileInfo(*before).lastModified();
    QVERIFY(setModified(m_photo, QDateTime::currentDateTimeUtc().addDays(-1)));
    QCOMPARE(m_model->dragURL(m_photo), std::nullopt);
    // The change time is read once the wait is over, not by every edit.
    m_model->setEnhance(m_model->enhance());
    m_clock->advance(dragWaitMs);
    QVERIFY(m_model->converting());
    settle(1);
    // The old file went before the new one was written, which may take its name.
    const std::optional<QString> after = m_model->dragURL(m_photo);
    QVERIFY(after && QFileInfo(*after).lastModified() > made);

    // The screenshot while it is not, on the spot.
    m_model->setRecents({m_photo, m_shot});
    const std::optional<QString> shot = m_model->dragURL(m_shot);
    QCOMPARE(m_model->dragURL(m_shot), shot);
    QVERIFY(setModified(m_shot, QDateTime::currentDateTimeUtc().addSecs(-90)));
    const std::optional<QString> changedShot = m_model->dragURL(m_shot);
    QVERIFY(changedShot && changedShot != shot);
    QCOMPARE(dragged().size(), 2);
}

void DragOutTest::uneditedCurrentIsTheSource_data() {
    QTest::addColumn<bool>("photo");
    QTest::newRow("photo") << true;
    QTest::newRow("screenshot") << false;
}

void DragOutTest::uneditedCurrentIsTheSource() {
    QFETCH(bool, photo);
    const QString source = photo ? m_photo : m_shot;

    m_model->setCurrent(source);
    m_model->setEnhance(false);
    m_model->setJpeg(false);
    m_model->setMaxEdge(0);
    QVERIFY(!m_model->converting());
    QCOMPARE(m_model->dragURL(source), source);
}

void DragOutTest::otherScreenshotPreparedAtOnce() {
    const QString big = QDir::homePath() + u"/Downloads/Big Shot.PNG"_s;
    saveFixture(redBlue(QSize(2048, 1024)), big);
    m_model->setCurrent(m_photo);

    const std::optional<QString> file = m_model->dragURL(big);
    QVERIFY(file);
    QCOMPARE(QFileInfo(*file).absolutePath(), dragDir());
    QCOMPARE(QFileInfo(*file).suffix(), u"jpg"_s);
    const QImage image = readBack(*file);
    QCOMPARE(image.size(), QSize(1024, 512));
    QVERIFY(isRed(image.pixelColor(100, 256)));
    QVERIFY(isBlue(image.pixelColor(900, 256)));
    QCOMPARE(m_model->dragURL(big), file);

    // A prepared file removed behind the model's back is prepared anew.
    QVERIFY(QFile::remove(*file));
    const std::optional<QString> again = m_model->dragURL(big);
    QVERIFY(again && QFile::exists(*again));
}

void DragOutTest::otherPhotoWaitsForItsPreparation() {
    QCOMPARE(m_model->dragURL(m_photo), std::nullopt);
    m_model->setCurrent(m_shot);
    QCOMPARE(m_model->dragURL(m_photo), std::nullopt);

    // Prepared while current with the defaults of a fresh load, it is offered afterwards too.
    m_model->setCurrent(m_photo);
    settle(1);
    const std::optional<QString> file = m_model->dragURL(m_photo);
    QVERIFY(file && file->startsWith(dragDir()));
    m_model->setCurrent(m_shot);
    QCOMPARE(m_model->dragURL(m_photo), file);

    QVERIFY(QFile::remove(*file));
    QCOMPARE(m_model->dragURL(m_photo), std::nullopt);
}

void DragOutTest::clearEndsPendingPreparation() {
    m_model->setCurrent(m_photo);
    settle(1);
    m_model->setEnhance(false);
    QVERIFY(m_model->converting());

    m_model->clearDragCache();
    QVERIFY(!m_model->converting());
    QVERIFY(!QFileInfo::exists(dragDir()));
    QCOMPARE(m_model->dragURL(m_photo), std::nullopt);
    // Well past the wait, the cancelled preparation has written nothing.
    m_clock->advance(2 * dragWaitMs);
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFileInfo::exists(dragDir()));
    QVERIFY(!m_model->converting());

    // The cache is empty, so even the state prepared before is prepared again.
    m_model->setEnhance(true);
    QVERIFY(m_model->converting());
    settle(1);
}

// Once its wait is over a preparation runs to the end; its file is kept only when the edits
// came back to it meanwhile, and it never ends the progress shown for the one that replaced it.
void DragOutTest::preparationPastItsWait_data() {
    QTest::addColumn<bool>("back");
    QTest::newRow("edits moved on: dropped") << false;
    QTest::newRow("edits came back: kept") << true;
}

void DragOutTest::preparationPastItsWait() {
    QFETCH(bool, back);
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore gate;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&gate] { gate.acquire(); });

    m_model->setCurrent(m_photo);
    QTRY_VERIFY(!m_model->previewPending());
    m_clock->advance(dragWaitMs); // the preparation now queues behind the blocked threads
    QList<bool> shown;
    const QObject context;
    connect(m_model.get(), &Model::convertingChanged, &context,
            [&] { shown.append(m_model->converting()); });
    m_model->setEnhance(false);
    if (back)
        m_model->setEnhance(true);
    QVERIFY(m_model->converting());
    gate.release(threads);

    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_model->converting(), !back);
    QCOMPARE(dragged().size(), back ? 1 : 0);
    if (!back)
        QCOMPARE(m_model->dragURL(m_photo), std::nullopt);
    settle(1);
    QCOMPARE(shown, QList<bool>{false});
    QCOMPARE(m_model->dragURL(m_photo), dragDir() + u'/' + dragged().constFirst());
}

// Preparing decodes the whole source, so it keeps off the cores while a preview decodes, and
// waits its time again once the preview is shown.
void DragOutTest::preparationWaitsForThePreview() {
    m_model->setCurrent(m_shot);
    QTRY_VERIFY(!m_model->previewPending());
    // Every preview decoder blocked, so the next preview stays on its way.
    QList<QThreadPool*> decoders = qApp->findChildren<QThreadPool*>();
    QVERIFY(!decoders.isEmpty());
    QSemaphore gate;
    int blocked = 0;
    for (QThreadPool* pool : std::as_const(decoders)) {
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&gate] { gate.acquire(); });
        blocked += pool->maxThreadCount();
    }
    bool opened = false;
    const auto open = qScopeGuard([&] {
        if (!opened)
            gate.release(blocked);
    });

    m_model->setCurrent(m_photo);
    QVERIFY(m_model->previewPending());
    m_clock->advance(dragWaitMs);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(dragged().isEmpty());
    QVERIFY(m_model->converting());

    gate.release(blocked);
    opened = true;
    QTRY_VERIFY(!m_model->previewPending());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(dragged().isEmpty());
    settle(1);
    QCOMPARE(m_model->dragURL(m_photo), dragDir() + u'/' + dragged().constFirst());
}

// Each edit moves the end of the one wait on; nothing is prepared while edits keep coming.
void DragOutTest::editsKeepMovingTheWait() {
    m_model->setCurrent(m_photo);
    QTRY_VERIFY(!m_model->previewPending());
    for (int i = 0; i < 10; ++i) {
        m_model->setMarks({withId(Mark(std::nullopt, QRectF(i, i, 50, 50), 3), ovalId)});
        m_clock->advance(dragWaitMs - 100);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(dragged().isEmpty());
        QVERIFY(m_model->converting());
    }
    m_clock->advance(100);
    QTRY_COMPARE(dragged().size(), 1);
    QTRY_VERIFY(!m_model->converting());
}

// Picking and editing round after round, and dragging other rows, leaves one file per image
// at most: the one a drag of it asks for now.
void DragOutTest::onlyFilesThatCanBeAskedForStay() {
    const QString folder = QDir::homePath() + u"/Downloads"_s;
    const QString photo2 = folder + u"/photo2.jpg"_s;
    const QString shot2 = folder + u"/shot2.png"_s;
    addImage(photo2, redBlue(QSize(300, 200)));
    addImage(shot2, redBlue(QSize(300, 200)));
    for (const QString& image : {m_photo, m_shot})
        QVERIFY(setModified(image, QDateTime::currentDateTimeUtc().addSecs(-60)));
    m_clock->set(QDateTime::currentDateTimeUtc()); // no file in the future for the scan
    const auto rest = [&] {
        QTRY_VERIFY(!m_model->previewPending());
        m_clock->advance(dragWaitMs);
        QTRY_VERIFY(!m_model->converting());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto askable = [&] {
        QStringList names;
        for (const QString& image : m_model->recents() + QStringList{*m_model->current()}) {
            const std::optional<QString> file = m_model->dragURL(image);
            if (file && file->startsWith(dragDir()) && !names.contains(QFileInfo(*file).fileName()))
                names.append(QFileInfo(*file).fileName());
        }
        names.sort();
        return names;
    };

    m_model->refresh();
    QCOMPARE(m_model->recents().size(), 4);
    for (int round = 1; round <= 3; ++round) {
        for (const QString& image : m_model->recents()) {
            m_model->setCurrent(image);
            const double side = 1.0 - 0.2 * round;
            m_model->setCrop(QRectF(0.1, 0.1, side, side));
            m_model->setMarks({withId(oval, QUuid::createUuid())});
            rest();
            for (const QString& other : m_model->recents())
                (void)m_model->dragURL(other);
        }
    }
    m_model->setCurrent(m_photo);
    m_model->setCrop(QRectF(0.2, 0.2, 0.5, 0.5));
    rest();
    QStringList expected = askable();
    QStringList left = dragged();
    left.sort();
    QCOMPARE(left, expected);
    // The current photo with its edits and both screenshots as a fresh load has them.
    QCOMPARE(left.size(), 3);

    // A screenshot that leaves the list takes its file along.
    QVERIFY(QFile::remove(m_shot));
    m_model->refresh();
    rest();
    expected = askable();
    left = dragged();
    left.sort();
    QCOMPARE(left, expected);
    QVERIFY(left.size() <= 3);
}

LARKSPINDLE_TEST_MAIN(DragOutTest)
#include "tst_dragout.moc"
