/*
 * Dates small sets of files to a chosen age, runs purgeOld over their folder and checks what
 * stays, what moves to the trash and what is deleted outright. init supplies a new temporary
 * folder and one reading of the clock, m_now; a file is dated m_now minus its age and most tests
 * hand the same m_now to the purge, so ages are exact to the millisecond. The trash is looked up
 * under XDG_DATA_HOME and is not emptied between rows. The last test goes through the stored
 * preference and the purge's own clock instead.
 */
#include "files.h"
#include "locations.h"
#include "preferences.h"
#include "purge.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 24 × 60 × 60 × 1000. The type is 64-bit because 30 days come to 2,592,000,000 ms, more than a
// 32-bit int holds.
constexpr qint64 dayMs = 86'400'000;
// Two rows below fix the comparison as strictly older: an age of 604,800,000 ms stays, 604,800,001
// ms goes.
constexpr qint64 cutoffMs = 7 * dayMs;

// The date is set after the close, since a later write would move it back to the present. A failed
// check in here leaves this helper alone; the calling test is marked failed but runs on.
void makeFile(const QString& path, const QDateTime& modified, const QByteArray& bytes = "x") {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
    f.close();
    QVERIFY(setModified(path, modified));
}

// Looks for the unchanged name, so rows that expect a trashed file need names of their own: an
// entry left by an earlier row would be found here, or force a renamed one.
QString trashed(const QString& name) {
    return qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/"_s + name;
}

// Gives an empty string when there is no record, which the caller's check for the header line then
// reports.
QString trashInfo(const QString& name) {
    QFile f(qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/info/"_s + name + u".trashinfo"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class PurgeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;

private Q_SLOTS:
    // Qt Test calls this before each test function and data row. Replacing the pointer destroys
    // the previous QTemporaryDir, which deletes that folder with its contents.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_now = QDateTime::currentDateTimeUtc();
    }

    void oldPreparedEntriesGo_data();
    void oldPreparedEntriesGo();
    void writeLeftoversAreRemovedAfterADay_data();
    void writeLeftoversAreRemovedAfterADay();
    void aTrashedFileCanBeRestored();
    void aFailedMoveLeavesTheOthersGoing();
    void readsTheOutputFolderPreference_data();
    void readsTheOutputFolderPreference();
};

void PurgeTest::oldPreparedEntriesGo_data() {
    QTest::addColumn<QString>("name"); // a path under the output folder
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("gone");
    const auto row = [](const char* what, const QString& name, qint64 age, bool gone) {
        QTest::newRow(what) << name << age << gone;
    };
    row("8 days old", u"snap-0101-120000.png"_s, 8 * dayMs, true);
    row("6 days old", u"snap-0103-120000.png"_s, 6 * dayMs, false);
    row("exactly at the cutoff", u"snap-0102-120000.jpg"_s, cutoffMs, false);
    row("a millisecond past the cutoff", u"snap-0102-115959.jpg"_s, cutoffMs + 1, true);
    row("dated in the future", u"snap-0909-090909.jpg"_s, -dayMs, false);
    row("capital S", u"Snap-0101-120000.png"_s, 30 * dayMs, false);
    row("not prepared", u"photo.png"_s, 30 * dayMs, false);
    row("prefix inside the name", u"my-snap-0101.png"_s, 30 * dayMs, false);
    row("hidden, prefix after the dot", u".snap-0101-120000.png"_s, 30 * dayMs, false);
    row("the prefix alone decides", u"snap-notes.txt"_s, 8 * dayMs, true);
    // The test looks at the first part of the path, here the folder kept, which has to stay where
    // it is.
    row("in a sub-folder", u"kept/snap-0101-120000.png"_s, 30 * dayMs, false);
    // The trailing slash tells the test to build a folder instead of a file.
    row("a folder named like one", u"snap-folder/"_s, 30 * dayMs, true);
}

void PurgeTest::oldPreparedEntriesGo() {
    QFETCH(QString, name);
    QFETCH(qint64, ageMs);
    QFETCH(bool, gone);
    const QString folder = m_dir->path();
    const QString path = folder + u'/' + name;
    const QDateTime modified = m_now.addMSecs(-ageMs);
    if (name.endsWith(u'/')) {
        // Dates go on from the inside out: creating a.png changes the modification date of the
        // folder around it, so the folders are dated last.
        QVERIFY(QDir().mkpath(path + u"inside"_s));
        makeFile(path + u"inside/a.png"_s, modified);
        QVERIFY(setModified(path + u"inside"_s, modified));
        QVERIFY(setModified(path, modified));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        makeFile(path, modified);
    }

    purgeOld(folder, m_now);

    // Gives "kept" for "kept/snap-0101-120000.png" and "snap-folder" for "snap-folder/", the entry
    // that the purge sees directly in the output folder.
    const QString top = name.section(u'/', 0, 0);
    QCOMPARE(files::exists(folder + u'/' + top), !gone);
    QCOMPARE(files::exists(trashed(top)), gone);
    if (name.endsWith(u'/') && gone)
        QVERIFY(QFileInfo::exists(trashed(top) + u"/inside/a.png"_s));
}

void PurgeTest::writeLeftoversAreRemovedAfterADay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("gone");
    QTest::newRow("two days old") << u".snap-a1B2c3.part"_s << 2 * dayMs << true;
    // 86,401,000 ms, just over the one-day limit, which is much shorter than the seven days for
    // prepared files.
    QTest::newRow("a day and a second") << u".snap-a1B2c3.part"_s << dayMs + 1000 << true;
    QTest::newRow("an hour old: maybe still written")
        << u".snap-a1B2c3.part"_s << 3'600'000LL << false;
    QTest::newRow("not ours") << u".other-a1B2c3.part"_s << 30 * dayMs << false;
    QTest::newRow("no .part") << u".snap-a1B2c3.tmp"_s << 30 * dayMs << false;
    QTest::newRow("a folder named like one") << u".snap-a1B2c3.part/"_s << 30 * dayMs << false;
}

// A crash in the middle of a write can leave its hidden temporary file behind; it holds
// nothing worth keeping, so it is removed rather than trashed.
void PurgeTest::writeLeftoversAreRemovedAfterADay() {
    QFETCH(QString, name);
    QFETCH(qint64, ageMs);
    QFETCH(bool, gone);
    const QString folder = m_dir->path();
    const QString path = folder + u'/' + name;
    const QDateTime modified = m_now.addMSecs(-ageMs);
    if (name.endsWith(u'/')) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(setModified(path, modified));
    } else {
        makeFile(path, modified);
    }

    purgeOld(folder, m_now);

    const QString top = name.section(u'/', 0, 0);
    QCOMPARE(files::exists(folder + u'/' + top), !gone);
    // Holds for the removed rows and the kept ones alike: a leftover is deleted without passing
    // through the trash.
    QVERIFY(!files::exists(trashed(top)));
}

// The file manager restores from the .trashinfo record; its path must be escaped properly.
void PurgeTest::aTrashedFileCanBeRestored() {
    // Holds a space, a literal percent sequence, a non-ASCII letter and a #, which all need
    // escaping in the record.
    const QString name = u"snap-a b%25 ü#1.jpg"_s;
    const QString path = m_dir->filePath(name);
    makeFile(path, m_now.addMSecs(-8 * dayMs), "prepared bytes");

    purgeOld(m_dir->path(), m_now);

    QVERIFY(!files::exists(path));
    const QString info = trashInfo(name);
    QVERIFY2(info.startsWith(u"[Trash Info]\n"_s), qPrintable(info));
    const qsizetype at = info.indexOf(u"\nPath="_s);
    QVERIFY2(at > 0, qPrintable(info));
    // The search text is six characters long with its line break, so the value starts at at + 6
    // and runs to the end of that line.
    const QString recorded = info.mid(at + 6).section(u'\n', 0, 0);
    // The percent sign itself must be escaped, so "%25" is recorded as "%2525". Left as it was, it
    // would decode to a bare "%" and name another file.
    QVERIFY2(!recorded.contains(u' ') && recorded.contains(u"%2525"_s), qPrintable(recorded));
    QCOMPARE(QUrl::fromPercentEncoding(recorded.toLatin1()), path);
    QVERIFY(info.contains(u"\nDeletionDate="_s));

    QVERIFY(QFile::rename(trashed(name), path));
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("prepared bytes"));
}

// A name too long for its .trashinfo record cannot be trashed; the purge goes on regardless.
void PurgeTest::aFailedMoveLeavesTheOthersGoing() {
    // 5 + 240 + 4 = 249 characters fit the usual limit of 255 bytes for a name; with the ten of
    // ".trashinfo" it is 259 and the record cannot be created.
    const QString stuck = m_dir->filePath(u"snap-"_s + QString(240, u'x') + u".png"_s);
    const QString first = m_dir->filePath(u"snap-0101-000001.png"_s);
    const QString second = m_dir->filePath(u"snap-0101-000002.png"_s);
    for (const QString& path : {first, stuck, second})
        makeFile(path, m_now.addMSecs(-30 * dayMs));
    purgeOld(m_dir->path(), m_now);
    QVERIFY(!files::exists(first));
    QVERIFY(!files::exists(second));
    QVERIFY(files::exists(stuck));
}

void PurgeTest::readsTheOutputFolderPreference_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("output folder present") << true;
    QTest::newRow("output folder missing: nothing is created") << false;
}

void PurgeTest::readsTheOutputFolderPreference() {
    QFETCH(bool, folderExists);
    const QString out = m_dir->filePath(u"not/yet/Attach"_s);
    write(keys::outDir, out);
    if (folderExists) {
        QVERIFY(QDir().mkpath(out));
        // Nine days leave ample room past the cutoff, as the call below reads the clock itself.
        makeFile(out + u"/snap-0101-235959.png"_s, m_now.addMSecs(-9 * dayMs));
    }

    purgeOld();

    // Reset before the checks, because a failing one returns at once and would leave the
    // preference set for later tests.
    write(keys::outDir, QString());
    // Tests the topmost missing part of the path, so creating even one of its parent folders would
    // be noticed.
    QCOMPARE(files::exists(m_dir->filePath(u"not"_s)), folderExists);
    QVERIFY(!files::exists(out + u"/snap-0101-235959.png"_s));
}

LARKSPINDLE_TEST_MAIN(PurgeTest)
#include "tst_purge.moc"
