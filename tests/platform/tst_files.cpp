/*
 * Exercises the `files` helpers and snapName against a real file system, including names, links
 * and failures that ordinary use rarely meets. Tests that write through writeNew pass it a name
 * maker fixed to one moment, so that they all ask for the same sequence of names and collisions
 * can be forced. Small helpers make files with known contents and read folders back for
 * comparison. The tests share only the temporary folder, which is replaced before each one, so
 * they can run alone or in any order.
 */
#include "error.h"
#include "files.h"
#include "pipeline.h"
#include "testenv.h"
#include "trash.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The single digits show the zero padding: 7 March, 9:05:04 becomes 0307-090504.
const QDateTime pinned(QDate(2026, 3, 7), QTime(9, 5, 4));

// Ignores the clock, so n = 1 is the same name in every call and a second writer has to move on to
// n = 2.
QString pinnedName(int n) {
    return snapName(pinned, false, n);
}

// Hidden and System are needed to see everything: without them a leftover dot file or a dangling
// link would go unnoticed, and a check for an empty or exact folder would pass wrongly.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives an empty array for a file that cannot be opened as well as for an empty one, so compare
// the result with non-empty bytes.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates a file from raw name bytes, so names that are not valid UTF-8 can be made.
void touchRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

// Writes exactly five bytes, which the size checks below count on. Without a valid `modified` the
// file keeps the time of writing.
void touch(const QString& path, const QDateTime& modified = {}) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("12345");
    QVERIFY(f.flush()); // a later flush would set the modification time again
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Sorted here so that comparisons do not depend on the order in which the directory is read.
QStringList listedNames(const QList<files::Entry>& entries) {
    QStringList out;
    for (const files::Entry& e : entries)
        out.append(QFileInfo(e.path).fileName());
    out.sort();
    return out;
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // Qt Test calls this before every test and every data row. Replacing the pointer destroys the
    // previous QTemporaryDir, which deletes its folder with it.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // A slot ending in _data supplies the rows for the test of the same name; the two names must
    // stay in step.
    void names_data();
    void names();
    void takesTheNextFreeName();
    void skipsTakenEntriesOfAnyKind();
    void concurrentWritersNeverShareAName();
    void makesFolders();
    void aDanglingLinkIsNamedAsOne_data();
    void aDanglingLinkIsNamedAsOne();
    void aFullDiskIsNamed();
    void aFailedWriteKeepsItsReason();
    void namesThatAreNotUtf8RoundTrip();
    void listsNamesOfAnyKind();
    void listingSkipsHiddenOnRequest();
    void listingFiltersByName();
    void listingReadsDatesSizeAndKind();
    void listingOfWhatIsNoFolder_data();
    void listingOfWhatIsNoFolder();
    void infoOfOneEntry();
    void removesWithContentsButNotThroughLinks();
    void trashFailureIsASentence();
};

void FilesTest::names_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    // The first name carries no number; from the second on, -n goes in before the extension.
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
    // The first 16 characters are the stem, so this comparison leaves out the counter and
    // extension and holds for every row.
    QCOMPARE(snapName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), jpeg, n).left(16),
             u"snap-1231-235959"_s);
}

void FilesTest::takesTheNextFreeName() {
    const QString folder = m_dir->path();
    for (const char* bytes : {"one", "two", "three"})
        (void)files::writeNew(QByteArray(bytes), folder, pinnedName);
    // The numbered names come first because '-' sorts before '.'.
    QCOMPARE(entries(folder), QStringList({u"snap-0307-090504-2.png"_s, u"snap-0307-090504-3.png"_s,
                                           u"snap-0307-090504.png"_s}));
    QCOMPARE(contents(folder + u"/snap-0307-090504.png"_s), QByteArray("one"));
    QCOMPARE(contents(folder + u"/snap-0307-090504-3.png"_s), QByteArray("three"));
    // A finished file must be readable by others, as under a umask of 022. One left with the 0600
    // mode that mkstemp gives would fail here.
    QCOMPARE(QFileInfo(folder + u"/snap-0307-090504.png"_s).permissions() & QFile::ReadOther,
             QFile::ReadOther);
}

// A folder or a dangling link holding the first name is skipped, never written through.
void FilesTest::skipsTakenEntriesOfAnyKind() {
    const QString folder = m_dir->path();
    QVERIFY(QDir(folder).mkdir(pinnedName(1)));
    // The first argument is the target, which is never made, so name 2 is taken by a link to
    // nothing.
    QVERIFY(QFile::link(folder + u"/nowhere"_s, folder + u'/' + pinnedName(2)));
    const QString path = files::writeNew("data", folder, pinnedName);
    QCOMPARE(path, folder + u'/' + pinnedName(3));
    QVERIFY(QFileInfo(folder + u'/' + pinnedName(1)).isDir());
    // QFileInfo::exists follows links, so it tells whether something was written through the link.
    // files::exists below must see the link itself, even though it dangles.
    QVERIFY(!QFileInfo::exists(folder + u"/nowhere"_s));
    QVERIFY(files::exists(folder + u'/' + pinnedName(2)));
}

void FilesTest::concurrentWritersNeverShareAName() {
    const QString folder = m_dir->path();
    QList<QFuture<QString>> writers;
    for (int i = 0; i < 16; ++i)
        writers.append(QtConcurrent::run([folder, i] {
            // Each writer repeats its own number, so the contents tell afterwards whose file it
            // is: writer 3 writes 1000 bytes, writer 12 writes 2000.
            return files::writeNew(QByteArray::number(i).repeated(1000), folder, pinnedName);
        }));
    QSet<QString> paths;
    // result() waits for the writer and rethrows what it threw, so all have finished before the
    // folder is read.
    for (auto& w : writers)
        paths.insert(w.result());
    QCOMPARE(paths.size(), 16);
    QCOMPARE(entries(folder).size(), 16); // no temporary left behind
    // Distinct names alone would not prove that no file was overwritten or mixed; each writer's
    // full contents must be found too.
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

    // A plain file in the parent's place makes the folder impossible even for root, which a
    // permission bit would not.
    QFile blocker(m_dir->filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    try {
        files::makeFolder(blocker.fileName() + u"/sub"_s);
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.message().startsWith(u"Could not create the folder"_s), qPrintable(e.message()));
    }
}

void FilesTest::aDanglingLinkIsNamedAsOne_data() {
    QTest::addColumn<QString>("under");  // below the link
    QTest::addColumn<QString>("reason"); // after "Could not create the folder “…”: "
    QTest::newRow("the folder itself")
        << QString() << u"it is a symbolic link that points nowhere."_s;
    // Here the folder asked for is link/sub, so the reason has to name the link at fault. Only the
    // end of its path is compared, as the temporary folder's path varies.
    QTest::newRow("a parent") << u"/sub"_s << u"link” is a symbolic link that points nowhere."_s;
}

// create_directories() says "File exists" for a link whose target is missing.
void FilesTest::aDanglingLinkIsNamedAsOne() {
    QFETCH(QString, under);
    QFETCH(QString, reason);
    const QString link = m_dir->filePath(u"link"_s);
    QVERIFY(QFile::link(m_dir->filePath(u"gone"_s), link));
    try {
        files::makeFolder(link + under);
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.message().startsWith(u"Could not create the folder"_s), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(reason), qPrintable(e.message()));
    }
    // The failed attempt must not have made the link's target.
    QVERIFY(!files::exists(m_dir->filePath(u"gone"_s)));
}

// /dev/full fails every write with ENOSPC, as a disk that fills does.
void FilesTest::aFullDiskIsNamed() {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("no /dev/full");
    // writeAll reports failure by returning the errno value, not by throwing.
    const int error = files::writeAll(fd, QByteArray(100'000, 'x'));
    ::close(fd);
    QCOMPARE(error, ENOSPC);
    // strerror follows the message locale, so this text holds only where messages are not
    // translated.
    QCOMPARE(QString::fromLocal8Bit(std::strerror(error)), u"No space left on device"_s);
}

// The system's reason must reach the message. A file size limit makes the write fail part-way
// with EFBIG inside writeNew, without needing a small file system.
void FilesTest::aFailedWriteKeepsItsReason() {
    // The limit applies to the whole process, so the old one is kept and put back before anything
    // is checked.
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    rlimit small = before;
    // Only the soft limit is lowered, since an unprivileged process may raise that again but not
    // the hard one. Of the 100,000 bytes the first 4096 fit, so the error comes after a partial
    // write.
    small.rlim_cur = 4096;
    // By default SIGXFSZ kills the process. It has to be ignored before the limit is set, so that
    // the write returns EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString message;
    try {
        (void)files::writeNew(QByteArray(100'000, 'x'), m_dir->path(), pinnedName);
    } catch (const Error& e) {
        // Checked only after the limit and handler are restored, because a failing QVERIFY returns
        // at once and would leave both changed for later tests.
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(message.endsWith(u": "_s + QString::fromLocal8Bit(std::strerror(EFBIG)) + u'.'),
             qPrintable(message));
    // The partly written file must be gone, under a hidden name as well.
    QCOMPARE(entries(m_dir->path()), QStringList());
}

// Qt turns the stray bytes of such a name into U+FFFD and cannot give them back; the file
// must still open, and the bytes come back for the system.
void FilesTest::namesThatAreNotUtf8RoundTrip() {
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QByteArray raw = folder + "/caf\xe9.jpg";
    QFile original(QFile::decodeName(folder) + u"/a.jpg"_s);
    QVERIFY(original.open(QIODevice::WriteOnly));
    original.write("bytes");
    original.close();
    // A hard link gives the same contents a second name made of raw bytes. The lone byte E9 before
    // a dot is not valid UTF-8.
    QVERIFY(::link(QFile::encodeName(original.fileName()).constData(), raw.constData()) == 0);

    // Both ways in must agree: raw bytes from the system, and a file URL with the byte
    // percent-encoded. The slash is exempt from encoding so that it still separates folders.
    for (const QString& path : {files::fromNative(raw),
                                files::fromUrl(QUrl::fromEncoded(
                                    "file://" + folder.toPercentEncoding("/") + "/caf%E9.jpg"))}) {
        // The path cannot be just the decoded name: U+FFFD would be encoded as the bytes EF BF BD,
        // which name no file here.
        QCOMPARE(QFileInfo(path).fileName(), u"caf\uFFFD.jpg"_s);
        QCOMPARE(contents(path), QByteArray("bytes"));
        QCOMPARE(files::toNative(path), raw);
    }

    const QByteArray rawFolder = folder + "/d\xe9";
    QVERIFY(::mkdir(rawFolder.constData(), 0755) == 0);
    // The same must hold when the stray byte is in the folder: the path returned for a new file
    // has to lead back to the raw folder name.
    const QString written = files::writeNew("new", files::fromNative(rawFolder), pinnedName);
    QCOMPARE(files::toNative(written), rawFolder + '/' + QFile::encodeName(pinnedName(1)));

    // Valid names stay as they are; a missing one cannot be reached anyway.
    QCOMPARE(files::fromNative(folder + "/caf\xc3\xa9.jpg"), m_dir->path() + u"/café.jpg"_s);
    QCOMPARE(files::fromNative(folder + "/gone\xe9"), m_dir->path() + u"/gone\uFFFD"_s);
}

// Names are handed on as QStrings; each listed path must name its entry again.
void FilesTest::listsNamesOfAnyKind() {
    const QString folder = m_dir->path();
    // Each name breaks a different shortcut: %20 must not be decoded as in a URL, a backslash is
    // no separator, and a newline or double space must survive.
    const QStringList odd{u"two  spaces.png"_s, u"100%.png"_s,         u"%20.png"_s,
                          u"new\nline.png"_s,   u"ünï©ødé 写真.jpg"_s, u"back\\slash.png"_s};
    for (const QString& name : odd)
        touch(folder + u'/' + name);
    // The bytes FF and FE never occur in valid UTF-8.
    touchRaw(QFile::encodeName(folder) + "/bad-\xff\xfe.png");
    QVERIFY(QFile::link(folder + u"/missing.png"_s, folder + u"/dangling.png"_s));
    QVERIFY(QFile::link(folder + u"/100%.png"_s, folder + u"/link.png"_s));

    const auto listed = files::list(folder, files::Hidden::include);
    QVERIFY(listed);
    QStringList expected = odd;
    // A link with an existing target is listed under its own name, and reading it below yields the
    // target's five bytes.
    expected.append(u"link.png"_s);
    expected.sort();
    QCOMPARE(listedNames(*listed), expected); // neither the invalid name nor the dangling link
    for (const files::Entry& e : *listed) {
        QCOMPARE(e.path, folder + u'/' + QFileInfo(e.path).fileName());
        QCOMPARE(contents(e.path), QByteArray("12345"));
    }
}

void FilesTest::listingSkipsHiddenOnRequest() {
    const QString folder = m_dir->path();
    touch(folder + u"/.hidden.png"_s);
    touch(folder + u"/shown.png"_s);
    QVERIFY(QDir(folder).mkdir(u".hiddenFolder"_s));
    const auto all = files::list(folder, files::Hidden::include);
    const auto visible = files::list(folder, files::Hidden::skip);
    QVERIFY(all && visible);
    // A leading dot hides folders as well as files.
    QCOMPARE(listedNames(*all),
             QStringList({u".hidden.png"_s, u".hiddenFolder"_s, u"shown.png"_s}));
    QCOMPARE(listedNames(*visible), QStringList{u"shown.png"_s});
}

void FilesTest::listingFiltersByName() {
    const QString folder = m_dir->path();
    for (const char* name : {"a.png", "b.txt", ".c.png", "d.png"})
        touch(folder + u'/' + QString::fromLatin1(name));
    QStringList seen;
    const auto kept = files::list(folder, files::Hidden::skip, [&](const QString& name) {
        seen.append(name);
        return name.endsWith(u".png"_s);
    });
    QVERIFY(kept);
    QCOMPARE(listedNames(*kept), QStringList({u"a.png"_s, u"d.png"_s}));
    seen.sort();
    // The filter gets bare names, once each, and is never asked about .c.png: hidden entries are
    // dropped before it runs.
    QCOMPARE(seen, QStringList({u"a.png"_s, u"b.txt"_s, u"d.png"_s}));
}

void FilesTest::listingReadsDatesSizeAndKind() {
    const QString folder = m_dir->path();
    const QDateTime lastYear = QDateTime::currentDateTimeUtc().addDays(-365);
    // The margin allows for file system timestamps, which come from a coarser clock and can lag a
    // little behind the current time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    touch(folder + u"/old.jpg"_s, lastYear);
    QVERIFY(QDir(folder).mkdir(u"sub.png"_s));
    QVERIFY(::mkfifo(QFile::encodeName(folder + u"/pipe.png"_s).constData(), 0644) == 0);
    QVERIFY(QFile::link(folder + u"/old.jpg"_s, folder + u"/link.jpg"_s));

    const auto listed = files::list(folder, files::Hidden::skip);
    QVERIFY(listed);
    QCOMPARE(listed->size(), 4);
    for (const files::Entry& e : *listed) {
        const QString name = QFileInfo(e.path).fileName();
        // Arrival is now, whatever the modification date says.
        QVERIFY2(e.info.added >= before, qPrintable(name));
        // A link is described by its target: the date is last year's and the size is 5, not the
        // length of the path stored in the link.
        if (name == u"old.jpg"_s || name == u"link.jpg"_s) {
            QCOMPARE(e.info.modified, lastYear);
            QCOMPARE(e.info.size, 5);
            QCOMPARE(e.info.kind, files::Kind::file);
        } else {
            // The kind comes from the file system, not the name: sub.png is a folder, and the FIFO
            // is neither file nor folder.
            QCOMPARE(e.info.kind, name == u"sub.png"_s ? files::Kind::folder : files::Kind::other);
        }
    }
}

void FilesTest::listingOfWhatIsNoFolder_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("missing") << u"missing"_s;
    QTest::newRow("a file") << u"file"_s;
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a listing
    // that did so would hang.
    QTest::newRow("a FIFO, without blocking") << u"fifo"_s;
    QTest::newRow("a dangling link") << u"dangling"_s;
}

void FilesTest::listingOfWhatIsNoFolder() {
    QFETCH(QString, what);
    const QString path = m_dir->filePath(what);
    if (what == u"file"_s)
        touch(path);
    else if (what == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    else if (what == u"dangling"_s)
        QVERIFY(QFile::link(m_dir->filePath(u"nowhere"_s), path));
    QVERIFY(!files::list(path, files::Hidden::include));
    QVERIFY(!files::exists(m_dir->filePath(u"missing"_s))); // nothing created
}

void FilesTest::infoOfOneEntry() {
    const QString path = m_dir->filePath(u"a b%.heic"_s);
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-3600);
    touch(path, modified);
    const std::optional<files::Info> info = files::info(path);
    QVERIFY(info);
    QCOMPARE(info->modified, modified);
    QCOMPARE(info->size, 5);
    // The file is dated an hour back but arrived just now, which shows that the two times are read
    // separately.
    QVERIFY(info->added > modified);
    QVERIFY(!files::info(m_dir->filePath(u"missing"_s)));
    QVERIFY(QFile::link(m_dir->filePath(u"missing"_s), m_dir->filePath(u"dangling"_s)));
    // Info follows links, so a dangling one has none, although files::exists reports it.
    QVERIFY(!files::info(m_dir->filePath(u"dangling"_s)));
}

void FilesTest::removesWithContentsButNotThroughLinks() {
    const QString folder = m_dir->filePath(u"drag"_s);
    files::makeFolder(folder + u"/deep/er"_s);
    touch(folder + u"/deep/er/f.png"_s);
    const QString outside = m_dir->filePath(u"outside"_s);
    files::makeFolder(outside);
    touch(outside + u"/keep.png"_s);
    // Removing the tree must delete this link only; following it would empty the outside folder.
    QVERIFY(QFile::link(outside, folder + u"/link"_s));

    files::remove(folder);
    QVERIFY(!files::exists(folder));
    QVERIFY(QFileInfo::exists(outside + u"/keep.png"_s));
    files::remove(folder); // already gone: no error
}

void FilesTest::trashFailureIsASentence() {
    try {
        // Nothing was ever made at this path, so trashing it has to fail.
        files::trash(m_dir->filePath(u"never there.png"_s));
        QFAIL("no error");
    } catch (const Error& e) {
        // Whatever reason the system gives, the message must be one line ending in a full stop.
        QVERIFY2(!e.message().isEmpty() && e.message().endsWith(u'.'), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(u'\n'), qPrintable(e.message()));
    }
}

// The moc include after this must stay: FilesTest uses Q_OBJECT inside a .cpp file, and its
// generated meta-object code is built through that include.
LARKSPINDLE_TEST_MAIN(FilesTest)
#include "tst_files.moc"
