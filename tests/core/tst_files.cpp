/*
 * Tests how snapshots get their file names and how they are written to disk without replacing
 * anything. files::writeNew is given a function from a counter to a name and moves on to the next
 * number while a name is taken, also when several threads write at once. A fixed time makes the
 * names predictable, so the tests can compare whole folder listings. Each test works in its own
 * temporary folder, set up by init().
 */
#include "error.h"
#include "files.h"
#include "pipeline.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

// One-digit month, day, hour, minute and second, so that a missing leading zero shows up:
// 0307-090504.
const QDateTime pinned(QDate(2026, 3, 7), QTime(9, 5, 4));

// The naming function handed to writeNew; n counts from 1, and the first name carries no number.
QString pinnedName(int n) {
    return snapName(pinned, false, n);
}

// Hidden and System are needed to see leftover temporaries and dangling links, which a plain
// listing leaves out.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that can't be opened reads as empty, so comparing with non-empty bytes fails for a
// missing file too.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // QTest calls this before every test and every data row. Replacing the pointer destroys the
    // previous folder object, which deletes that folder from disk.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void names_data();
    void names();
    void takesTheNextFreeName();
    void skipsTakenEntriesOfAnyKind();
    void concurrentWritersNeverShareAName();
    void makesFolders();
};

void FilesTest::names_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    QTest::newRow("first JPEG") << true << 1 << u"snap-0307-090504.jpg"_s;
    QTest::newRow("first PNG") << false << 1 << u"snap-0307-090504.png"_s;
    QTest::newRow("second") << false << 2 << u"snap-0307-090504-2.png"_s;
    QTest::newRow("twelfth") << true << 12 << u"snap-0307-090504-12.jpg"_s;
}

void FilesTest::names() {
    QFETCH(bool, jpeg);
    QFETCH(int, n);
    QFETCH(QString, name);
    QCOMPARE(snapName(pinned, jpeg, n), name);
    // The first 16 characters are the prefix, date and time, so the check holds for every row
    // whatever its number and extension.
    QCOMPARE(snapName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), jpeg, n).left(16),
             u"snap-1231-235959"_s);
}

void FilesTest::takesTheNextFreeName() {
    const QString folder = m_dir->path();
    for (const char* bytes : {"one", "two", "three"})
        (void)files::writeNew(QByteArray(bytes), folder, pinnedName);
    // Sorted by name, the first file comes last, because '-' sorts before '.'.
    QCOMPARE(entries(folder), QStringList({u"snap-0307-090504-2.png"_s, u"snap-0307-090504-3.png"_s,
                                           u"snap-0307-090504.png"_s}));
    QCOMPARE(contents(folder + u"/snap-0307-090504.png"_s), QByteArray("one"));
    QCOMPARE(contents(folder + u"/snap-0307-090504-3.png"_s), QByteArray("three"));
    // The finished file must be readable by other users, which files created as private
    // temporaries normally are not.
    QCOMPARE(QFileInfo(folder + u"/snap-0307-090504.png"_s).permissions() & QFile::ReadOther,
             QFile::ReadOther);
}

// A folder or a dangling link holding the first name is skipped, never written through.
void FilesTest::skipsTakenEntriesOfAnyKind() {
    const QString folder = m_dir->path();
    QVERIFY(QDir(folder).mkdir(pinnedName(1)));
    QVERIFY(QFile::link(folder + u"/nowhere"_s, folder + u'/' + pinnedName(2)));
    const QString path = files::writeNew("data", folder, pinnedName);
    QCOMPARE(path, folder + u'/' + pinnedName(3));
    QVERIFY(QFileInfo(folder + u'/' + pinnedName(1)).isDir());
    // QFileInfo::exists follows links, so this would be true if the data had gone through the
    // link. files::exists looks at the entry itself and reports the dangling link as present.
    QVERIFY(!QFileInfo::exists(folder + u"/nowhere"_s));
    QVERIFY(files::exists(folder + u'/' + pinnedName(2)));
}

void FilesTest::concurrentWritersNeverShareAName() {
    const QString folder = m_dir->path();
    QList<QFuture<QString>> writers;
    for (int i = 0; i < 16; ++i)
        writers.append(QtConcurrent::run([folder, i] {
            // Each writer's bytes are unique even where digits repeat: writer 1 gives 1000 ones
            // and writer 11 gives 2000.
            return files::writeNew(QByteArray::number(i).repeated(1000), folder, pinnedName);
        }));
    QSet<QString> paths;
    // result() waits for the writer and rethrows its error here. A name handed out twice would
    // collapse in the set and make the count fall below 16.
    for (auto& w : writers)
        paths.insert(w.result());
    QCOMPARE(paths.size(), 16);
    QCOMPARE(entries(folder).size(), 16); // no temporary left behind
    // Which writer gets which name depends on scheduling, so each content is looked for in all the
    // files.
    for (int i = 0; i < 16; ++i) {
        bool found = false;
        for (const QString& p : paths)
            found = found || contents(p) == QByteArray::number(i).repeated(1000);
        QVERIFY(found);
    }
}

void FilesTest::makesFolders() {
    const QString deep = m_dir->filePath(u"a/b/c"_s);
    files::makeFolder(deep);
    files::makeFolder(deep); // existing: no error
    QVERIFY(QFileInfo(deep).isDir());

    // A plain file in place of the parent folder makes the creation fail whatever rights the user
    // has.
    QFile blocker(m_dir->filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    try {
        files::makeFolder(blocker.fileName() + u"/sub"_s);
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.message().startsWith(u"Could not create the folder"_s), qPrintable(e.message()));
    }
}

LARKSPINDLE_TEST_MAIN(FilesTest)
#include "tst_files.moc"
