#include "fakes.h"
#include "testenv.h"

#include "files.h"
#include "locations.h"
#include "model.h"
#include "preferences.h"
#include "recent.h"
#include "workers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 hourMs = 3'600'000;

QString shots() {
    return home() + u"/Shots"_s;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

/// Moves `clock` on by `ms` half a second at a time, letting each re-check's scan, read on a
/// worker, come back before time moves on, as it does in the window.
void advance(ManualClock& clock, qint64 ms) {
    for (qint64 done = 0; done < ms; done += 500) {
        clock.advance(std::min<qint64>(500, ms - done));
        while (WorkerSignals::instance()->running() > 0) {
            workers()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace

class RefreshTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void switching_data();
    void switching();
    void arrivalKeepsTheOlderImagesEdits();
    void openedFile_data();
    void openedFile();
    void rewrittenCurrent_data();
    void rewrittenCurrent();
    void recheck_data();
    void recheck();
    void settlingImageIsListedByTheRecheck();
    void burstOfRefreshesSchedulesOneRecheck();

    void folderEventRefreshes_data();
    void folderEventRefreshes();
    void changedFolders_data();
    void changedFolders();
    void missingFolderIsNotWatched();
    void writtenFileIsCurrentOnceClosed();
    void otherNamesDoNotRescan();

private:
    /// Writes a small image modified `ageMs` ago (negative: in the future) that arrived in its
    /// folder after every image made before it.
    QString addImage(const QString& folder, const QString& name, qint64 ageMs,
                     QSize size = QSize(40, 20));

    static QStringList watchedNow(const Model& model) { return sorted(model.watchedFolders()); }

    // Arrival is the status-change time, which only the clock sets; every new image must come
    // strictly after the one before it for the list's order to be known.
    QDateTime m_lastArrival = earliestDate();
};

QString RefreshTest::addImage(const QString& folder, const QString& name, qint64 ageMs,
                              QSize size) {
    const QString path = folder + u'/' + name;
    saveFixture(redBlue(size), path);
    const QDeadlineTimer limit(2000);
    // Setting the time moves the status-change time to now; repeat until the coarse file system
    // clock has ticked past the previous arrival.
    do {
        if (!setModified(path, QDateTime::currentDateTimeUtc().addMSecs(-ageMs)))
            qFatal("cannot date %s", qPrintable(path));
    } while (addedDate(path) <= m_lastArrival && !limit.hasExpired());
    m_lastArrival = addedDate(path);
    return path;
}

void RefreshTest::init() {
    write(keys::location, shots());
    for (const QString& dir : {shots(), downloads(), home() + u"/Elsewhere"_s, dragDir()})
        QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(shots()));
    QVERIFY(QDir().mkpath(downloads()));
    QFile::remove(runDir() + u"/pasted.png"_s);
}

// What the model shows after a second refresh, when the image picked between the refreshes
// and the change on disk vary.
void RefreshTest::switching_data() {
    QTest::addColumn<QString>("picked"); // older, newer, temp or none
    QTest::addColumn<QString>("change"); // nothing, arrival, pickedGone or allGone
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing new keeps an older pick") << "older"
                                                     << "nothing"
                                                     << "older";
    QTest::newRow("an arrival replaces an older pick") << "older"
                                                       << "arrival"
                                                       << "arrival";
    QTest::newRow("an arrival replaces the newest") << "newer"
                                                    << "arrival"
                                                    << "arrival";
    QTest::newRow("a vanished pick gives way to the newest") << "older"
                                                             << "pickedGone"
                                                             << "newer";
    QTest::newRow("a vanished newest gives way to the next") << "newer"
                                                             << "pickedGone"
                                                             << "older";
    QTest::newRow("nothing left leaves none") << "newer"
                                              << "allGone"
                                              << "none";
    QTest::newRow("no current image takes the newest") << "none"
                                                       << "nothing"
                                                       << "newer";
    QTest::newRow("a temporary image stays while it exists") << "temp"
                                                             << "nothing"
                                                             << "temp";
    QTest::newRow("a vanished temporary image gives way to the newest") << "temp"
                                                                        << "pickedGone"
                                                                        << "newer";
    QTest::newRow("an arrival replaces a temporary image") << "temp"
                                                           << "arrival"
                                                           << "arrival";
}

void RefreshTest::switching() {
    QFETCH(QString, picked);
    QFETCH(QString, change);
    QFETCH(QString, expected);

    QHash<QString, QString> paths;
    paths[u"older"_s] = addImage(shots(), u"older.png"_s, hourMs);
    paths[u"newer"_s] = addImage(downloads(), u"newer.jpg"_s, 2 * hourMs);
    paths[u"temp"_s] = addImage(QDir::tempPath(), u"pasted.png"_s, hourMs);

    Model model(testServices());
    model.refresh();
    QCOMPARE(model.recents(), (QStringList{paths[u"newer"_s], paths[u"older"_s]}));
    QCOMPARE(model.current(), paths[u"newer"_s]);

    model.setCurrent(picked == u"none"_s ? std::nullopt : std::optional(paths[picked]));
    if (change == u"arrival"_s)
        paths[u"arrival"_s] = addImage(shots(), u"arrival.png"_s, hourMs);
    else if (change == u"pickedGone"_s)
        QVERIFY(QFile::remove(paths[picked]));
    else if (change == u"allGone"_s)
        QVERIFY(QFile::remove(paths[u"older"_s]) && QFile::remove(paths[u"newer"_s]));

    model.refresh();
    QCOMPARE(model.current(),
             expected == u"none"_s ? std::nullopt : std::optional(paths[expected]));
    QTRY_VERIFY(!model.previewPending());
    if (expected == u"none"_s)
        QVERIFY(!model.preview());
    else
        QVERIFY(model.preview());
}

// A file opened from outside the lists stays current through refreshes until the user picks
// another image or the file goes away.
void RefreshTest::openedFile_data() {
    QTest::addColumn<QString>("change"); // nothing, arrival, openedGone or picked
    QTest::addColumn<QString>("expected");

    QTest::newRow("the first refresh keeps it") << "nothing"
                                                << "opened";
    QTest::newRow("an arrival keeps it") << "arrival"
                                         << "opened";
    QTest::newRow("gone, it gives way to the newest") << "openedGone"
                                                      << "newer";
    QTest::newRow("a picked image follows the folders again") << "picked"
                                                              << "arrival";
}

void RefreshTest::openedFile() {
    QFETCH(QString, change);
    QFETCH(QString, expected);

    QHash<QString, QString> paths;
    paths[u"older"_s] = addImage(shots(), u"older.png"_s, hourMs);
    paths[u"newer"_s] = addImage(downloads(), u"newer.jpg"_s, 2 * hourMs);
    QVERIFY(QDir().mkpath(home() + u"/Elsewhere"_s));
    paths[u"opened"_s] = addImage(home() + u"/Elsewhere"_s, u"given.png"_s, hourMs);

    Model model(testServices());
    model.open(paths[u"opened"_s]);
    model.refresh();
    QCOMPARE(model.current(), paths[u"opened"_s]);
    QCOMPARE(model.recents(), (QStringList{paths[u"newer"_s], paths[u"older"_s]}));

    if (change == u"openedGone"_s) {
        QVERIFY(QFile::remove(paths[u"opened"_s]));
    } else if (change == u"picked"_s) {
        model.setCurrent(paths[u"older"_s]);
        QCOMPARE(model.opened(), std::nullopt);
    }
    if (change == u"arrival"_s || change == u"picked"_s)
        paths[u"arrival"_s] = addImage(shots(), u"arrival.png"_s, hourMs);
    model.refresh();
    model.refresh();
    QCOMPARE(model.current(), paths[expected]);
    QVERIFY(!model.recents().contains(paths[u"opened"_s]));
}

void RefreshTest::arrivalKeepsTheOlderImagesEdits() {
    const QString older = addImage(shots(), u"older.png"_s, hourMs);
    Model model(testServices());
    model.refresh();
    QCOMPARE(model.current(), older);

    model.setCrop(QRectF(0.25, 0, 0.5, 1));
    model.rotate();
    const Mark oval(std::nullopt, QRectF(2, 3, 10, 8), 2);
    model.setMarks({oval});
    const EditRecord edited{model.crop(), model.turns(), model.marks()};
    QCOMPARE(edited.turns, 1);

    // A download copied from an old photo: listed by its arrival, not its date.
    const QString arrival = addImage(downloads(), u"photo.jpg"_s, 24 * hourMs);
    model.refresh();
    QCOMPARE(model.current(), arrival);
    QCOMPARE(model.turns(), 0);
    QVERIFY(model.marks().isEmpty());
    QCOMPARE(model.edits().value(older), edited);

    model.setCurrent(older);
    QCOMPARE((EditRecord{model.crop(), model.turns(), model.marks()}), edited);
}

// A current file rewritten by another program is loaded again with its edits; one that did not
// change is left alone, so a refresh does not drop the frame being drawn.
void RefreshTest::rewrittenCurrent_data() {
    QTest::addColumn<bool>("rewrite");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("selectionKept");

    QTest::newRow("rewritten in place") << true << QSize(80, 40) << false;
    QTest::newRow("untouched") << false << QSize(40, 20) << true;
}

void RefreshTest::rewrittenCurrent() {
    QFETCH(bool, rewrite);
    QFETCH(QSize, pixels);
    QFETCH(bool, selectionKept);

    const QString path = addImage(shots(), u"shot.png"_s, hourMs, QSize(40, 20));
    Model model(testServices());
    model.refresh();
    model.setCrop(QRectF(0, 0, 0.5, 0.5));
    model.rotate();
    model.setMarks({Mark(u"hi"_s, QRectF(4, 5, 0, 0), 10)});
    model.setSelection(QRectF(0.1, 0.1, 0.5, 0.5));
    const EditRecord edited{model.crop(), model.turns(), model.marks()};

    if (rewrite)
        addImage(shots(), u"shot.png"_s, hourMs / 2, QSize(80, 40));
    model.refresh();

    QCOMPARE(model.current(), path);
    QCOMPARE(model.pixels(), pixels);
    QCOMPARE(model.loadedChange(), changed(path));
    QCOMPARE((EditRecord{model.crop(), model.turns(), model.marks()}), edited);
    QCOMPARE(model.selection().has_value(), selectionKept);
}

// Whether a refresh lists one image of the given age and schedules a second look.
void RefreshTest::recheck_data() {
    QTest::addColumn<bool>("image");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("pending");

    QTest::newRow("empty folders") << false << qint64(0) << false << false;
    QTest::newRow("an hour old") << true << hourMs << true << false;
    QTest::newRow("just past ten seconds") << true << qint64(10'500) << true << false;
    QTest::newRow("modified in the future") << true << -hourMs << true << false;
    QTest::newRow("five seconds old") << true << qint64(5000) << true << true;
    QTest::newRow("still being written") << true << qint64(0) << false << true;
}

void RefreshTest::recheck() {
    QFETCH(bool, image);
    QFETCH(qint64, ageMs);
    QFETCH(bool, listed);
    QFETCH(bool, pending);

    const QString path = image ? addImage(downloads(), u"shot.png"_s, ageMs) : QString();
    const auto clock = std::make_shared<ManualClock>();
    Model model(testServices(clock));
    model.refresh();
    QCOMPARE(model.recents().contains(path), listed);
    QSignalSpy refreshes(&model, &Model::recentsChanged);
    advance(*clock, 500);
    QCOMPARE(refreshes.count() == 1, pending);
}

// The re-check alone, with nothing else calling refresh, lists a file once it is old enough.
void RefreshTest::settlingImageIsListedByTheRecheck() {
    const QString older = addImage(shots(), u"older.png"_s, hourMs);
    const QString fresh = addImage(shots(), u"fresh.png"_s, 500);
    const auto clock = std::make_shared<ManualClock>();
    Model model(testServices(clock));
    model.refresh();
    QCOMPARE(model.recents(), QStringList{older});
    QCOMPARE(model.current(), older);

    QSignalSpy refreshes(&model, &Model::recentsChanged);
    advance(*clock, 1000);
    QCOMPARE(model.recents(), (QStringList{fresh, older}));
    QCOMPARE(model.current(), fresh);
    // It keeps looking, twice a second, until the file is ten seconds old.
    const int looks = refreshes.count();
    advance(*clock, settlingMs);
    QVERIFY(refreshes.count() > looks + 10);
    refreshes.clear();
    advance(*clock, settlingMs);
    QCOMPARE(refreshes.count(), 0);
}

void RefreshTest::burstOfRefreshesSchedulesOneRecheck() {
    // Settling now, and no more by the time a re-check runs.
    addImage(shots(), u"shot.png"_s, settlingMs - 400);
    const auto clock = std::make_shared<ManualClock>();
    Model model(testServices(clock));
    QSignalSpy refreshes(&model, &Model::recentsChanged);
    model.refresh();
    model.refresh();
    model.refresh();
    advance(*clock, 500);
    QCOMPARE(refreshes.count(), 4);
    advance(*clock, settlingMs);
    QCOMPARE(refreshes.count(), 4);
}

void RefreshTest::folderEventRefreshes_data() {
    QTest::addColumn<bool>("inDownloads");
    QTest::addColumn<bool>("remove");

    QTest::newRow("an image arrives in the screenshot folder") << false << false;
    QTest::newRow("an image arrives in Downloads") << true << false;
    QTest::newRow("the current image is deleted") << true << true;
}

void RefreshTest::folderEventRefreshes() {
    QFETCH(bool, inDownloads);
    QFETCH(bool, remove);

    const QString older = addImage(shots(), u"older.png"_s, hourMs);
    const QString newer = addImage(downloads(), u"newer.png"_s, hourMs);
    Model model(testServices());
    model.refresh();
    QCOMPARE(model.current(), newer);

    if (remove) {
        QVERIFY(QFile::remove(newer));
        QTRY_COMPARE_WITH_TIMEOUT(model.current(), older, 2000);
        QCOMPARE(model.recents(), QStringList{older});
    } else {
        const QString arrival =
            addImage(inDownloads ? downloads() : shots(), u"arrival.png"_s, hourMs);
        QTRY_COMPARE_WITH_TIMEOUT(model.current(), arrival, 2000);
        QCOMPARE(model.recents(), (QStringList{arrival, newer, older}));
    }
}

// The drag-out files outlive refreshes until the set of source folders changes.
void RefreshTest::changedFolders_data() {
    QTest::addColumn<bool>("move");

    QTest::newRow("same folders keep the drag-out files") << false;
    QTest::newRow("a new screenshot folder clears them and is watched") << true;
}

void RefreshTest::changedFolders() {
    QFETCH(bool, move);

    const QString elsewhere = home() + u"/Elsewhere"_s;
    QVERIFY(QDir().mkpath(elsewhere));
    Model model(testServices());
    const QString prepared = dragDir() + u"/prepared.png"_s;
    QVERIFY(QDir().mkpath(dragDir()));
    QVERIFY(QFile(prepared).open(QIODevice::WriteOnly));

    model.refresh(); // the first watch only sets up
    QVERIFY(QFile::exists(prepared));
    QCOMPARE(watchedNow(model), sorted({shots(), downloads()}));

    if (move)
        write(keys::location, elsewhere);
    model.refresh();
    QCOMPARE(QFile::exists(prepared), !move);
    const QString folder = move ? elsewhere : shots();
    QCOMPARE(watchedNow(model), sorted({folder, downloads()}));

    const QString arrival = addImage(folder, u"arrival.png"_s, hourMs);
    QTRY_COMPARE_WITH_TIMEOUT(model.current(), arrival, 2000);
}

void RefreshTest::missingFolderIsNotWatched() {
    const QString shot = addImage(shots(), u"shot.png"_s, hourMs);
    QVERIFY(QDir(downloads()).removeRecursively());
    Model model(testServices());
    model.refresh();
    QCOMPARE(model.recents(), QStringList{shot});
    QCOMPARE(watchedNow(model), QStringList{shots()});

    // Made later, it stays unwatched while the set of folders is the same, but a refresh from
    // elsewhere (the window becoming active) still finds its images.
    QVERIFY(QDir().mkpath(downloads()));
    const QString download = addImage(downloads(), u"download.png"_s, hourMs);
    model.refresh();
    QCOMPARE(model.recents(), (QStringList{download, shot}));
    QCOMPARE(model.current(), download);
    QCOMPARE(watchedNow(model), QStringList{shots()});
}

// The writer's close, not the file's age, makes a new image complete: while it is open it is
// never listed, however long it takes; once closed it is current without waiting a second.
void RefreshTest::writtenFileIsCurrentOnceClosed() {
    const QString older = addImage(shots(), u"older.png"_s, hourMs);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(redBlue().save(&buffer, "PNG"));
    }
    const auto clock = std::make_shared<ManualClock>();
    Model model(testServices(clock));
    model.refresh();
    QCOMPARE(model.current(), older);

    const QString fresh = shots() + u"/Screenshot.png"_s;
    QFile file(fresh);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(png.left(png.size() / 2)) > 0);
    QVERIFY(file.flush());
    QSignalSpy refreshes(&model, &Model::recentsChanged);
    QTRY_VERIFY(refreshes.count() > 0);
    // Past the age rule, and a second look: still open, so still not listed.
    clock->set(clock->now().addSecs(5));
    model.refresh();
    QCOMPARE(model.recents(), QStringList{older});

    file.write(png.mid(png.size() / 2));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(model.current(), fresh, 1000);
    QCOMPARE(model.recents(), (QStringList{fresh, older}));
}

void RefreshTest::otherNamesDoNotRescan() {
    addImage(shots(), u"older.png"_s, hourMs);
    Model model(testServices());
    model.refresh();
    QSignalSpy refreshes(&model, &Model::recentsChanged);
    for (const QString& name : {u"notes.pdf"_s, u".hidden.png"_s, u"archive.zip"_s}) {
        QFile file(shots() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QVERIFY(QFile::remove(shots() + u"/notes.pdf"_s));
    // An image after them: its refresh is the first and only one.
    const QString image = addImage(downloads(), u"new.png"_s, hourMs);
    QTRY_COMPARE(model.current(), image);
    QCOMPARE(refreshes.count(), 1);
}

LARKSPINDLE_TEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
