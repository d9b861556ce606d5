/*
 * Tests where the app keeps and finds its files: the output folder, the screenshots folder, the
 * list of source folders, the two preference stores, and the owner-only folders of running
 * instances. Where a preference decides the result, a test stores the row's value and then
 * compares what the free function returns. That state lives on disk and outlasts a test: cleanup
 * puts back the output folder, the location and the Screenshots folder, while other keys keep what
 * was last written. Qt Test runs the slots in the order they are declared, and the check of the
 * defaults depends on that.
 */
#include "locations.h"
#include "preferences.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// No value removes the key, while an empty string is stored as such, so rows can test absent and
// empty apart.
void setLocation(const std::optional<QString>& location) {
    Preferences store(Store::screenCapture);
    if (location)
        store.setString(keys::location.name, *location);
    else
        store.remove(keys::location.name);
}

// Makes or removes home/Pictures/Screenshots, the folder taken when no location is set.
void setScreenshotsFolder(bool present) {
    // QDir counts removing a folder that does not exist as success, so cleanup can call this
    // whether or not a test made the folder.
    const QString folder = home() + u"/Pictures/Screenshots"_s;
    if (present)
        QVERIFY(QDir().mkpath(folder));
    else
        QVERIFY(QDir(folder).removeRecursively());
}

// A file that cannot be opened reads as empty text, the same as an empty file.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class LocationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when one fails, so a row
    // starts without the location or folder of the row before it.
    void cleanup() {
        write(keys::outDir, QString());
        setLocation(std::nullopt);
        setScreenshotsFolder(false);
    }

    void outDirFollowsThePreference_data();
    void outDirFollowsThePreference();
    void shotsDir_data();
    void shotsDir();
    void sourceDirs_data();
    void sourceDirs();
    void imageNames_data();
    void imageNames();
    void absentKeysReadAsDefaults();
    void writtenValuesReadBack();
    void booleansOfTheOtherStore_data();
    void booleansOfTheOtherStore();
    void otherStoreSitsBesideOursAndIsWrittenAtOnce();
    void storeAnnouncesChanges();
    void privateFolder_data();
    void privateFolder();
    void runFolders();
};

// An absent and an empty preference both give the Attach folder in the home. A stored path comes
// back exactly as written: "/srv/out/./x/" keeps its dot and its trailing slash, unlike the
// screenshots location, which is resolved.
void LocationsTest::outDirFollowsThePreference_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("expected");
    const QString attach = home() + u"/Attach"_s;
    QTest::newRow("absent") << std::optional<QString>() << attach;
    QTest::newRow("empty") << std::optional<QString>(QString()) << attach;
    QTest::newRow("absolute, unchanged")
        << std::optional<QString>(u"/srv/out/./x/"_s) << u"/srv/out/./x/"_s;
}

void LocationsTest::outDirFollowsThePreference() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, expected);
    Preferences own;
    if (stored)
        own.setString(keys::outDir.name, *stored);
    else
        own.remove(keys::outDir.name);
    // outDir() is not handed this object and has to look the value up itself, so the change must
    // be written out before the call.
    own.sync();
    QCOMPARE(outDir(), expected);
}

// Order of choice: a location that is not empty wins even if Pictures/Screenshots exists, then
// that folder if it is there, then Desktop. A chosen path is cleaned as text and need not exist:
// nothing here creates /srv/shots.
void LocationsTest::shotsDir_data() {
    QTest::addColumn<std::optional<QString>>("location");
    QTest::addColumn<bool>("screenshotsFolder");
    QTest::addColumn<QString>("expected");
    // A data row takes values of exactly the column's type. Passing through a parameter of type
    // std::optional<QString> lets the rows below give std::nullopt or a plain string.
    const auto row = [](const char* name, std::optional<QString> location, bool folder,
                        const QString& expected) {
        QTest::newRow(name) << location << folder << expected;
    };
    const QString h = home();
    row("absent, no screenshots folder: Desktop", std::nullopt, false, h + u"/Desktop"_s);
    row("absent, screenshots folder exists", std::nullopt, true, h + u"/Pictures/Screenshots"_s);
    // The QString() becomes an optional that holds an empty string, so the key is present in the
    // store, unlike with std::nullopt.
    row("empty counts as absent", QString(), false, h + u"/Desktop"_s);
    row("tilde and a relative path", u"~/Shots/2024"_s, true, h + u"/Shots/2024"_s);
    row("tilde alone", u"~"_s, false, h);
    row("absolute", u"/srv/shots"_s, false, u"/srv/shots"_s);
    // "." drops out, "b/.." cancels itself and the last slash goes, which leaves a/c under the
    // home.
    row("dot, dot-dot and trailing slash resolved", u"~/a/./b/../c/"_s, false, h + u"/a/c"_s);
    // ".." at the root stays at the root: the first does nothing, the second undoes srv, the third
    // does nothing again, and shots is left.
    row("dot-dot above the root", u"/../srv/../../shots"_s, false, u"/shots"_s);
    row("relative to the working folder", u"shots/../x"_s, false, QDir::currentPath() + u"/x"_s);
    // The home of the named account is used, not that of the user running the test. The row
    // therefore holds only on systems where root's home is /root.
    row("tilde of a named account", u"~root/shots"_s, false, u"/root/shots"_s);
    row("tilde inside the path stays", u"/srv/~/shots"_s, false, u"/srv/~/shots"_s);
}

void LocationsTest::shotsDir() {
    QFETCH(std::optional<QString>, location);
    QFETCH(bool, screenshotsFolder);
    QFETCH(QString, expected);
    setLocation(location);
    setScreenshotsFolder(screenshotsFolder);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the free function.
    QCOMPARE(::shotsDir(), expected);
    // What the settings window says of it.
    const ShotsSource source = location && !location->isEmpty() ? ShotsSource::chosen
                               : screenshotsFolder              ? ShotsSource::pictures
                                                                : ShotsSource::desktop;
    QCOMPARE(::shotsSource(), source);
}

// Screenshots come first, then Downloads, and a folder reached by both ways is listed once. When
// the two are the same folder, the cleaned spelling of the location is the one kept.
void LocationsTest::sourceDirs_data() {
    QTest::addColumn<std::optional<QString>>("location");
    QTest::addColumn<QStringList>("expected");
    const QString h = home();
    QTest::newRow("desktop and downloads")
        << std::optional<QString>() << QStringList{h + u"/Desktop"_s, h + u"/Downloads"_s};
    QTest::newRow("screenshots saved into downloads")
        << std::optional<QString>(u"~/Downloads"_s) << QStringList{h + u"/Downloads"_s};
    // "x/.." cancels out and the last slash is dropped, so this equals the Downloads path even
    // though the folder x does not exist.
    QTest::newRow("downloads spelt another way")
        << std::optional<QString>(h + u"/x/../Downloads/"_s) << QStringList{h + u"/Downloads"_s};
    // As text the two paths differ, so only following the link shows that they are one folder. The
    // link's own path stays in the list and Downloads is left out.
    QTest::newRow("a link to downloads")
        << std::optional<QString>(u"~/ShotsLink"_s) << QStringList{h + u"/ShotsLink"_s};
}

void LocationsTest::sourceDirs() {
    QFETCH(std::optional<QString>, location);
    QFETCH(QStringList, expected);
    const QString h = home();
    // The link has to lead to an existing folder, or it could not be resolved and recognised as
    // Downloads.
    QVERIFY(QDir().mkpath(h + u"/Downloads"_s));
    // Cleanup leaves the link in place, so on later rows this call finds the name taken and fails.
    // That does no harm, which is why the result is not checked.
    QFile::link(h + u"/Downloads"_s, h + u"/ShotsLink"_s);
    setLocation(location);
    QCOMPARE(::sourceDirs(), expected);
}

// Only what follows the last dot counts, in any case, and something must stand before that dot:
// "a.b.jpg" passes, "shot.png.txt" and ".png" do not. The match is exact, so a missing letter or a
// trailing space is enough to refuse a name.
void LocationsTest::imageNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("image");
    QTest::newRow("png") << u"shot.png"_s << true;
    QTest::newRow("upper-case HEIC") << u"IMG_0001.HEIC"_s << true;
    QTest::newRow("mixed-case jpeg") << u"photo.JpEg"_s << true;
    QTest::newRow("several dots") << u"a.b.jpg"_s << true;
    QTest::newRow("image extension not last") << u"shot.png.txt"_s << false;
    QTest::newRow("no dot") << u"png"_s << false;
    QTest::newRow("ends with a dot") << u"shot.png."_s << false;
    QTest::newRow("all extension") << u".png"_s << false;
    QTest::newRow("near miss") << u"photo.jpe"_s << false;
    QTest::newRow("trailing space") << u"photo.jpg "_s << false;
    QTest::newRow("gif is not ours") << u"anim.gif"_s << false;
}

void LocationsTest::imageNames() {
    QFETCH(QString, name);
    QFETCH(bool, image);
    QCOMPARE(hasImageExt(name), image);
}

// Has to stay declared before the tests that write these keys. writtenValuesReadBack leaves its
// text in openApps and otherApp, and cleanup does not remove it, so run later this would no longer
// see the defaults.
void LocationsTest::absentKeysReadAsDefaults() {
    QCOMPARE(read(keys::outDir), QString());
    QCOMPARE(read(keys::trashOriginal), false);
    QCOMPARE(read(keys::directCapture), false);
    QCOMPARE(read(keys::openApps), u"Claude,ChatGPT,Preview"_s);
    QCOMPARE(read(keys::otherApp), QString());
    QCOMPARE(read(keys::trashWarned), false);
    QCOMPARE(read(keys::location), QString());
    QCOMPARE(read(keys::showThumbnail), true);
    // Reading a default must not store it: the key is still absent after the read above.
    QVERIFY(!Preferences(Store::screenCapture).value(keys::showThumbnail.name));
}

void LocationsTest::writtenValuesReadBack() {
    for (const StringKey& key : {keys::outDir, keys::openApps, keys::otherApp}) {
        // Comma, quotes, semicolon and equals sign have a meaning in INI files, and ç is outside
        // ASCII, so this text survives only if it is escaped on writing and decoded on reading.
        write(key, u"/a b/ç, \"quoted\"; =x"_s);
        QCOMPARE(read(key), u"/a b/ç, \"quoted\"; =x"_s);
    }
    for (const BoolKey& key :
         {keys::trashOriginal, keys::directCapture, keys::trashWarned, keys::showThumbnail}) {
        // The opposite of the fallback goes first: a write that was lost would read back as the
        // fallback and be noticed here, but not by the second check.
        write(key, !key.fallback);
        QCOMPARE(read(key), !key.fallback);
        write(key, key.fallback);
        QCOMPARE(read(key), key.fallback);
    }
    // A stored false is a value, not an absence.
    write(keys::trashWarned, false);
    const std::optional<QVariant> stored = Preferences().value(keys::trashWarned.name);
    QVERIFY(stored);
    // Compared as an optional, so a missing value fails too instead of passing for false.
    QCOMPARE(Preferences().boolean(keys::trashWarned.name), std::optional<bool>(false));
    // The two stores are apart.
    QVERIFY(!Preferences(Store::screenCapture).value(keys::trashWarned.name));
}

// Only a clear false in any case, or 0, turns the thumbnail off. Text that is no boolean, an empty
// value, a list or a broken line gives the key's default, which is true.
void LocationsTest::booleansOfTheOtherStore_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("expected");
    QTest::newRow("false") << u"show-thumbnail=false"_s << false;
    QTest::newRow("FALSE") << u"show-thumbnail=FALSE"_s << false;
    QTest::newRow("zero") << u"show-thumbnail=0"_s << false;
    QTest::newRow("true") << u"show-thumbnail=true"_s << true;
    QTest::newRow("not a boolean") << u"show-thumbnail=no thanks"_s << true;
    QTest::newRow("empty") << u"show-thumbnail="_s << true;
    QTest::newRow("a list") << u"show-thumbnail=false, false"_s << true;
    QTest::newRow("garbage line") << u"\x01\x02[[["_s << true;
}

// The screenshot tool's store is edited by others; whatever they wrote must read sensibly.
void LocationsTest::booleansOfTheOtherStore() {
    QFETCH(QString, line);
    QFETCH(bool, expected);
    const QString path = Preferences(Store::screenCapture).fileName();
    // Static, to keep counting across the data rows: the first asks for a time 60 seconds back,
    // the eighth for one 480 seconds back.
    static int row = 0;
    {
        // The file is closed at the end of this block, before the store is read again.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QSettings takes an unquoted comma in an INI file as a list separator, yet the location
        // is expected back as one string with its comma. It also follows the line under test, so a
        // garbage line must not spoil the entries after it.
        f.write((u"[General]\n"_s + line + u"\nlocation=~/Shots, 2024\n"_s).toUtf8());
        // A distinct time per row: stores notice outside changes by file time and size.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * ++row),
                              QFileDevice::FileModificationTime));
    }
    QCOMPARE(read(keys::showThumbnail), expected);
    QCOMPARE(read(keys::location), u"~/Shots, 2024"_s);
    QFile::remove(path);
}

void LocationsTest::otherStoreSitsBesideOursAndIsWrittenAtOnce() {
    const QString own = Preferences().fileName();
    const QString other = Preferences(Store::screenCapture).fileName();
    QCOMPARE(own, qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Larkspindle/Larkspindle.ini"_s);
    QCOMPARE(other, qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Larkspindle/screencapture.conf"_s);
    write(keys::showThumbnail, false);
    // The file itself is read, with no sync and no return to the event loop after the write, so
    // the value must be on disk when write() returns.
    QVERIFY2(readAll(other).contains(u"show-thumbnail=false"_s), qPrintable(readAll(other)));
    QVERIFY(!readAll(own).contains(u"show-thumbnail"_s));
}

// A window writing through the store is seen by the others at once; a write by another
// program (here: a store object of its own, as another process would have) a moment later.
void LocationsTest::storeAnnouncesChanges() {
    PreferenceStore store;
    QSignalSpy spy(&store, &PreferenceStore::changed);
    store.write(keys::trashOriginal, true);
    // Counted without running the event loop: the signal comes from write() itself, and exactly
    // once.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(store.read(keys::trashOriginal), true);

    spy.clear();
    QTest::qWait(20); // the watch may still report our own write; only a later one counts
    // Drops such late reports, so that the wait below can only be ended by a signal that comes
    // after this point.
    spy.clear();
    Preferences other(Store::screenCapture);
    other.setBool(keys::showThumbnail.name, false);
    other.sync();
    // An outside change is noticed through the event loop, which this keeps running for up to two
    // seconds. More than one signal is fine, as a single write may be reported several times.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 2000);
    QCOMPARE(store.read(keys::showThumbnail), false);
}

// Captures, pasted images and drag-out files are the user's own: nobody else may read them,
// and a folder planted in the shared temporary folder is never taken over.
void LocationsTest::privateFolder_data() {
    QTest::addColumn<bool>("runtime");
    QTest::addColumn<QString>("planted");  // what waits in the temporary folder: "", link, open
    QTest::addColumn<QString>("expected"); // the folder's name, a pattern

    // With a runtime folder the name needs no user number, as that folder belongs to one user. In
    // the shared temporary folder the number keeps users apart, for example larkspindle-1000.
    QTest::newRow("in the runtime folder") << true << QString() << u"^larkspindle$"_s;
    QTest::newRow("no runtime folder") << false << QString() << u"^larkspindle-\\d+$"_s;
    QTest::newRow("our own folder, open to others, is closed")
        << false << u"open"_s << u"^larkspindle-\\d+$"_s;
    // The usual name is taken by the link, so a new folder with six letters or digits at its end
    // is made beside it.
    QTest::newRow("a planted link is never followed")
        << false << u"link"_s << u"^larkspindle-[A-Za-z0-9]{6}$"_s;
}

void LocationsTest::privateFolder() {
    QFETCH(bool, runtime);
    QFETCH(QString, planted);
    QFETCH(QString, expected);

    QTemporaryDir base;
    const QString run = base.filePath(u"run"_s);
    const QString temp = base.filePath(u"tmp"_s);
    QVERIFY(QDir().mkpath(temp));
    if (runtime) {
        QVERIFY(QDir().mkpath(run));
        // mkpath leaves the mode to the umask, while a runtime folder is by the XDG rules open to
        // its owner alone.
        QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString usual = temp + u"/larkspindle-"_s + QString::number(::getuid());
    const QString elsewhere = base.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    if (planted == u"link"_s)
        QVERIFY(QFile::link(elsewhere, usual));
    if (planted == u"open"_s) {
        QVERIFY(QDir().mkpath(usual));
        // Read, write and execute for owner, user, group and others. The mask 0x0077 further down
        // picks out group and others, which must have nothing left.
        QVERIFY(QFile::setPermissions(usual, QFileDevice::Permissions(0x7777)));
    }

    const QString dir = privateDirIn(runtime ? run : QString(), temp);
    QVERIFY2(QFileInfo(dir).fileName().contains(QRegularExpression(expected)), qPrintable(dir));
    QCOMPARE(QFileInfo(dir).absolutePath(), runtime ? run : temp);
    QVERIFY(!QFileInfo(dir).isSymLink());
    QCOMPARE(QFileInfo(dir).permissions() & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
    // Nothing may have been written through the link into its target.
    QVERIFY(QDir(elsewhere).isEmpty());
}

// Two instances may run side by side (no session bus to find each other): a start removes
// what ended runs left behind and nothing of a run still going, which holds its lock.
void LocationsTest::runFolders() {
    const QString base = privateDir();
    const QString own = runDir();
    QCOMPARE(QFileInfo(own).absolutePath(), base);
    QCOMPARE(QFileInfo(dragDir()).absolutePath(), own);
    QCOMPARE(QFileInfo(own).permissions() & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
    QVERIFY(QFile(own + u"/pasted.png"_s).open(QIODevice::WriteOnly));

    // Builds what a run leaves: a folder with a file two levels down, so removal has to be
    // recursive, and if asked a lock file beside the folder, named after it.
    const auto leave = [&](const QString& name, bool lockFile) {
        const QString dir = base + u'/' + name;
        QVERIFY(QDir().mkpath(dir + u"/drag"_s));
        QVERIFY(QFile(dir + u"/drag/snap-0101-000000.jpg"_s).open(QIODevice::WriteOnly));
        if (lockFile)
            QVERIFY(QFile(dir + u".lock"_s).open(QIODevice::WriteOnly));
    };
    leave(u"run-999999991"_s, true);  // killed: its lock file stayed, nobody holds it
    leave(u"run-999999992"_s, false); // ended before it took its lock
    leave(u"run-999999993"_s, true);  // running: holds its lock
    leave(u"runaway"_s, false);       // not a run's folder at all
    // flock() ties a lock to the open file, not to the process. A lock taken through this separate
    // open() therefore blocks another attempt within the same process, and the test can stand in
    // for a second instance.
    const int live =
        ::open(QFile::encodeName(base + u"/run-999999993.lock"_s).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(live >= 0);
    // Closing the file gives up the lock, also when a check below fails and returns early.
    const auto release = qScopeGuard([live] { ::close(live); });
    QCOMPARE(::flock(live, LOCK_EX | LOCK_NB), 0);

    // For a folder with a lock file, only the lock tells whether its run has ended: 999999991 and
    // 999999993 look the same on disk, but just the second is held.
    removeEndedRuns();
    QStringList left = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    const QString ownName = QFileInfo(own).fileName();
    // The whole listing is compared, so a lock file left without its folder would fail as well.
    // Both lists are sorted because the place of this run's own name among the others is not known
    // beforehand.
    QStringList expected{u"run-999999993"_s, u"run-999999993.lock"_s, u"runaway"_s, ownName,
                         ownName + u".lock"_s};
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(QFile::exists(own + u"/pasted.png"_s));
    QVERIFY(QFile::exists(base + u"/run-999999993/drag/snap-0101-000000.jpg"_s));

    // Its own end takes everything of the run and nothing else.
    removeRunDir();
    left = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{u"run-999999993"_s, u"run-999999993.lock"_s, u"runaway"_s}));
}

LARKSPINDLE_TEST_MAIN(LocationsTest)
#include "tst_locations.moc"
