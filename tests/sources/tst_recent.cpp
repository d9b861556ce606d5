/*
 * Checks which images recentImages and pickRecent list, in what order, and when they report that a
 * file is still settling. recentImages scans real folders, whose files are dated against the fixed
 * time T; pickRecent is given made-up entries, so that arrival dates can be chosen too. The
 * modification date decides whether a file is old enough to list and whether it is settling,
 * unless the arrival callback knows better, while the arrival date decides the order. The clock is
 * passed in as a function, which lets the limits be tested to the millisecond.
 */
#include "locations.h"
#include "preferences.h"
#include "recent.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pinned clock; file times are set relative to it, arrival (ctime) stays the real now.
const QDateTime T(QDate(2031, 5, 1), QTime(12, 0), Qt::UTC);

// The lambda keeps its own copy of the date, so it stays valid after the argument is gone.
Now pinned(const QDateTime& at = T) {
    return [at] { return at; };
}

void touch(const QString& path, const QDateTime& modified) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
    // Without the flush the buffered byte would be written on close, after the date is set, and
    // would move the modification date to the real present.
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

QStringList fileNames(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

// For results from real files: they were made moments apart and their arrival dates cannot be set,
// so those tests compare the contents of the list and leave its order out.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// A listed entry with made-up dates, for the choice and order, which real files cannot show:
// their arrival (ctime) cannot be set.
files::Entry entry(const QString& name, const QDateTime& added, const QDateTime& modified,
                   files::Kind kind = files::Kind::file) {
    return files::Entry{u"/in/"_s + name, files::Info{added, modified, 1, kind}};
}

} // namespace

class RecentTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_a; // the screenshots folder of most cases
    QString m_b; // the downloads folder of most cases

private Q_SLOTS:
    // Runs before each data row as well. The old temporary folder is deleted when the pointer is
    // replaced, so both folders begin empty.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_a = m_dir->filePath(u"shots"_s);
        m_b = m_dir->filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(m_a) && QDir().mkpath(m_b));
    }

    void nothingToList_data();
    void nothingToList();
    void writingAndSettling_data();
    void writingAndSettling();
    void whatTheWatchKnowsOverrulesAge_data();
    void whatTheWatchKnowsOverrulesAge();
    void onlyImageFilesAreListed();
    void bothFoldersAreScanned();
    void aFolderSetTwiceIsListedOnce();
    void datesOfOneFile();

    void newestArrivalFirstAtMostThirty();
    void arrivalDecidesNotModification();
    void equalDatesKeepListingOrder();
    void unreadableDatesSortLastAndNeverSettle();
    void theClockIsAskedPerEntry();
};

// A and B stand for m_a and m_b, because this function runs before init has made the folders for
// its rows; the test puts the real paths in.
void RecentTest::nothingToList_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("no folders") << QStringList();
    QTest::newRow("both missing") << QStringList{u"/nonexistent/a"_s, u"/nonexistent/b"_s};
    QTest::newRow("both empty") << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("a file where a folder should be") << QStringList{u"A/file.png"_s};
    QTest::newRow("only non-images and hidden images") << QStringList{u"B"_s};
}

void RecentTest::nothingToList() {
    QFETCH(QStringList, folders);
    touch(m_b + u"/notes.txt"_s, T.addSecs(-5));
    // Half a second old on purpose: a hidden image that got past the filter would be too young to
    // list but would still set settling, and the last check would catch it.
    touch(m_b + u"/.hidden.png"_s, T.addMSecs(-500));
    touch(m_dir->filePath(u"file.png"_s), T.addMSecs(-500));
    folders.replaceInStrings(u"A/file.png"_s, m_dir->filePath(u"file.png"_s));
    folders.replaceInStrings(u"A"_s, m_a);
    folders.replaceInStrings(u"B"_s, m_b);
    const RecentImages r = recentImages(folders, pinned());
    QCOMPARE(r.urls, QStringList());
    QCOMPARE(r.settling, false);
}

// The rows fix two limits. Below 1000 ms a file is held back and settling, from 1000 to 9999 ms it
// is listed but still settling, and from 10000 ms on it is listed and settled.
void RecentTest::writingAndSettling_data() {
    QTest::addColumn<qint64>("ageMs"); // clock minus modification date
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("settling");
    QTest::newRow("just written") << 0LL << false << true;
    QTest::newRow("half a second") << 500LL << false << true;
    QTest::newRow("just under a second") << 999LL << false << true;
    QTest::newRow("one second") << 1000LL << true << true;
    QTest::newRow("just under ten seconds") << 9999LL << true << true;
    QTest::newRow("ten seconds") << 10000LL << true << false;
    QTest::newRow("an hour") << 3600'000LL << true << false;
    // A date ahead of the clock gives a negative age. It counts as settled, so a file with a wrong
    // date is not held back until the clock catches up.
    QTest::newRow("in the future") << -5000LL << true << false;
    QTest::newRow("a millisecond ahead") << -1LL << true << false;
}

void RecentTest::writingAndSettling() {
    QFETCH(qint64, ageMs);
    QFETCH(bool, listed);
    QFETCH(bool, settling);
    const QString old = m_a + u"/old.png"_s;
    const QString fresh = m_a + u"/fresh.png"_s;
    // A day old, so it is listed in every row and shows that a file held back does not take its
    // neighbours with it.
    touch(old, T.addDays(-1));
    touch(fresh, T.addMSecs(-ageMs));
    const RecentImages r = recentImages({m_a}, pinned());
    QCOMPARE(sorted(r.urls), sorted(listed ? QStringList{old, fresh} : QStringList{old}));
    QCOMPARE(r.settling, settling);
}

void RecentTest::whatTheWatchKnowsOverrulesAge_data() {
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("settling");
    // By age alone, 0 ms would mean the opposite on both counts: not listed, and settling.
    QTest::newRow("closed just now: listed at once") << Arrival::complete << 0LL << true << false;
    // The age rule would list a file of 5000 ms and call it settling. A file known to be open is
    // neither, so settling stands for waiting on age and not for an open writer.
    QTest::newRow("open for writing, past the age rule")
        << Arrival::writing << 5000LL << false << false;
    QTest::newRow("open for writing an hour") << Arrival::writing << 3600'000LL << false << false;
    QTest::newRow("no event: the age rule") << Arrival::unknown << 500LL << false << true;
}

void RecentTest::whatTheWatchKnowsOverrulesAge() {
    QFETCH(Arrival, arrival);
    QFETCH(qint64, ageMs);
    QFETCH(bool, listed);
    QFETCH(bool, settling);
    const QList<files::Entry> entries{entry(u"old.png"_s, T.addDays(-1), T.addDays(-1)),
                                      entry(u"new.png"_s, T.addMSecs(-ageMs), T.addMSecs(-ageMs))};
    const RecentImages r =
        pickRecent(entries, pinned(), [&](const QString& path, const QDateTime&) {
            // old.png is left to the age rule, so the outcome of a row depends on new.png alone.
            return path.endsWith(u"new.png"_s) ? arrival : Arrival::unknown;
        });
    // new.png comes first when listed: it arrived at most an hour before T, old.png a day before.
    QCOMPARE(r.urls, (listed ? QStringList{u"/in/new.png"_s, u"/in/old.png"_s}
                             : QStringList{u"/in/old.png"_s}));
    QCOMPARE(r.settling, settling);
}

void RecentTest::onlyImageFilesAreListed() {
    const QDateTime hourAgo = T.addSecs(-3600);
    // The extension is matched without regard to case and must be the last one, so "shot.png.txt"
    // is out, as is "png", which has no dot. Percent signs and line breaks in a name must come
    // through unchanged.
    for (const QString& name :
         {u"Shot.PNG"_s, u"IMG_0001.HEIC"_s, u"photo.jpeg"_s, u"pic.jpg"_s, u"100% done.png"_s,
          u"new\nline.png"_s, u"shot.png.txt"_s, u"png"_s, u"report.pdf"_s, u".shot.png"_s})
        touch(m_a + u'/' + name, hourAgo);
    // Neither the folder with an image's name nor the image inside it may be listed, so the scan
    // must not descend.
    QVERIFY(QDir(m_a).mkdir(u"album.png"_s));
    touch(m_a + u"/album.png/inside.png"_s, hourAgo);
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a scan
    // that tried to read this one could hang.
    QVERIFY(::mkfifo(QFile::encodeName(m_a + u"/pipe.png"_s).constData(), 0644) == 0);
    QVERIFY(QFile::link(m_a + u"/missing.png"_s, m_a + u"/dangling.png"_s));
    // A link to an existing image is listed under its own name, beside its target; the dangling
    // link above is left out.
    QVERIFY(QFile::link(m_a + u"/pic.jpg"_s, m_a + u"/link.jpg"_s));
    // The byte 0xff cannot occur in UTF-8, so no QString turns back into this name. That is why
    // the file is made with the system call and not through QFile.
    const int fd = ::open((QFile::encodeName(m_a) + "/bad-\xff.png").constData(),
                          O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    const RecentImages r = recentImages({m_a}, pinned());
    QCOMPARE(sorted(fileNames(r.urls)),
             sorted({u"Shot.PNG"_s, u"IMG_0001.HEIC"_s, u"photo.jpeg"_s, u"pic.jpg"_s,
                     u"100% done.png"_s, u"new\nline.png"_s, u"link.jpg"_s}));
    // Shows that the returned paths still lead to files, which a name damaged in conversion would
    // not.
    for (const QString& path : r.urls)
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QVERIFY(!r.settling); // the fresh bad name and FIFO are not images we can show
}

void RecentTest::bothFoldersAreScanned() {
    touch(m_a + u"/shot.png"_s, T.addSecs(-60));
    touch(m_b + u"/photo.jpg"_s, T.addSecs(-60));
    touch(m_b + u"/arriving.heic"_s, T.addMSecs(-200));
    // The missing folder stands between the other two to show that the scan carries on past it.
    // One file of 200 ms in the last folder is enough to set settling for the whole result.
    const RecentImages r = recentImages({m_a, u"/nonexistent"_s, m_b}, pinned());
    QCOMPARE(sorted(r.urls), sorted({m_a + u"/shot.png"_s, m_b + u"/photo.jpg"_s}));
    QVERIFY(r.settling);
}

// The real folders and clock: screenshots saved into the download folder.
void RecentTest::aFolderSetTwiceIsListedOnce() {
    const QString downloads = home() + u"/Downloads"_s;
    QVERIFY(QDir().mkpath(downloads));
    // Written with a tilde and a trailing slash, so it equals the download folder only once it is
    // expanded and tidied; comparing the plain text would list both files twice.
    write(keys::location, u"~/Downloads/"_s);
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    touch(downloads + u"/a.png"_s, hourAgo);
    touch(downloads + u"/b.jpg"_s, hourAgo);
    const RecentImages r = recentImages();
    // Put back before the checks, since a failing one returns at once and the setting would reach
    // later tests.
    write(keys::location, QString());
    QCOMPARE(sorted(r.urls), sorted({downloads + u"/a.png"_s, downloads + u"/b.jpg"_s}));
    QVERIFY(!r.settling);
}

// A photo taken last year and copied in today arrived today.
void RecentTest::datesOfOneFile() {
    // Five seconds of slack, as file times can lag slightly behind the clock read here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    const QDateTime lastYear = QDateTime::currentDateTimeUtc().addDays(-365);
    const QString photo = m_b + u"/IMG_0001.HEIC"_s;
    touch(photo, lastYear);
    QCOMPARE(changed(photo), lastYear);
    QVERIFY(addedDate(photo) >= before);
    // A missing file and a link without a target both give earliestDate. The link is made in the
    // first pass; the second attempt fails because it exists, and the result is ignored.
    for (const QString& unreadable : {m_b + u"/missing.png"_s, m_b + u"/dangling.png"_s}) {
        QFile::link(m_b + u"/nowhere"_s, m_b + u"/dangling.png"_s);
        QCOMPARE(addedDate(unreadable), earliestDate());
        QCOMPARE(changed(unreadable), earliestDate());
    }
    QVERIFY(earliestDate().isValid());
    // Far below the dates of real files, so an entry with an unreadable date sorts behind the
    // others.
    QVERIFY(earliestDate() < QDateTime(QDate(-4000, 1, 1), QTime(0, 0), Qt::UTC));
}

void RecentTest::newestArrivalFirstAtMostThirty() {
    // 45 images listed in a scrambled arrival order: image i arrived i minutes before T.
    QList<files::Entry> listed;
    for (int k = 0; k < 45; ++k) {
        // 17 and 45 have no common factor, so k from 0 to 44 gives each number once: 0, 17, 34, 6,
        // 23 and so on.
        const int i = (k * 17) % 45;
        listed.append(entry(u"%1.png"_s.arg(i), T.addSecs(-60 * i), T.addDays(-1)));
    }
    QStringList expected;
    // Images 0 to 29 are the thirty latest arrivals; 30 to 44 fall off the end.
    for (int i = 0; i < 30; ++i)
        expected.append(u"/in/%1.png"_s.arg(i));
    QCOMPARE(pickRecent(listed, pinned()).urls, expected);
}

void RecentTest::arrivalDecidesNotModification() {
    const QList<files::Entry> listed{
        entry(u"yesterday.png"_s, T.addDays(-1), T.addDays(-1)),
        entry(u"copied-today-taken-last-year.jpg"_s, T.addSecs(-60), T.addDays(-365)),
        entry(u"edited-just-now-arrived-last-week.png"_s, T.addDays(-7), T.addSecs(-5)),
    };
    const RecentImages r = pickRecent(listed, pinned());
    QCOMPARE(r.urls, QStringList({u"/in/copied-today-taken-last-year.jpg"_s, u"/in/yesterday.png"_s,
                                  u"/in/edited-just-now-arrived-last-week.png"_s}));
    // The file edited five seconds ago comes last by arrival, yet its modification date still
    // makes the result settling.
    QVERIFY(r.settling);
}

void RecentTest::equalDatesKeepListingOrder() {
    // Enough ties that an unstable sort would show: a burst of downloads unzipped at once.
    const QDateTime same = T.addSecs(-100);
    QList<files::Entry> listed{entry(u"old.png"_s, T.addDays(-2), T.addDays(-2))};
    QStringList expected{u"/in/new.png"_s};
    for (int i = 0; i < 24; ++i) {
        // 7 and 24 have no common factor, so the names run 0, 7, 14, 21, 4 and so on without
        // repeats. Sorting the ties by name would break this order. With old.png and new.png there
        // are 26 entries, below the limit of thirty.
        const QString name = u"%1.png"_s.arg((i * 7) % 24);
        listed.append(entry(name, same, T.addDays(-1)));
        expected.append(u"/in/"_s + name);
        // The newest entry sits among the ties, so it has to move to the front without disturbing
        // them.
        if (i == 12)
            listed.append(entry(u"new.png"_s, T, T.addDays(-1)));
    }
    expected.append(u"/in/old.png"_s);
    QCOMPARE(pickRecent(listed, pinned()).urls, expected);
}

void RecentTest::unreadableDatesSortLastAndNeverSettle() {
    // The pipe and the text file are dated T, an age of 0 ms, so settling would be set if their
    // kind or name were not checked first. The folder arrived at T and would head the list.
    const QList<files::Entry> listed{
        entry(u"unknown.png"_s, earliestDate(), earliestDate()),
        entry(u"old.png"_s, T.addYears(-30), T.addYears(-30)),
        entry(u"folder.png"_s, T, T.addDays(-1), files::Kind::folder),
        entry(u"pipe.png"_s, T, T, files::Kind::other),
        entry(u"notes.txt"_s, T, T),
    };
    const RecentImages r = pickRecent(listed, pinned());
    QCOMPARE(r.urls, QStringList({u"/in/old.png"_s, u"/in/unknown.png"_s}));
    QVERIFY(!r.settling);
}

// "Now" moves while the scan runs; each entry is judged by the time at which it is looked at.
void RecentTest::theClockIsAskedPerEntry() {
    int calls = 0;
    // Moves on 400 ms with each call: T, T + 400 ms and so on. Read once for the whole scan, it
    // would make both files 700 ms old and the list empty.
    const Now ticking = [&] { return T.addMSecs(400 * calls++); };
    const QList<files::Entry> listed{
        entry(u"first.png"_s, T, T.addMSecs(-700)),  // looked at T: 0.7 s old, still written
        entry(u"second.png"_s, T, T.addMSecs(-700)), // looked at T + 0.4 s: 1.1 s old, listed
    };
    const RecentImages r = pickRecent(listed, ticking);
    QCOMPARE(r.urls, QStringList{u"/in/second.png"_s});
    QVERIFY(r.settling);
}

LARKSPINDLE_TEST_MAIN(RecentTest)
#include "tst_recent.moc"
