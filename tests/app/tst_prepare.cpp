/*
 * Starts the built program as a child process and judges it from outside, by exit code, output
 * streams and the files it leaves. Each test, and each row of a data-driven one, works in a new
 * temporary folder holding two fixture images. The table tests take their arguments from a _data
 * method and turn relative names into paths in that folder before the run. Success means one
 * printed path that leads to the written image; failure means one line on stderr and no output
 * folder. The tests for parallel runs, raw byte names and a missing display start their own
 * processes, because they need control over timing, the shell or the environment.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run prepare(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(LARKSPINDLE_BINARY));
    process.setArguments(QStringList{u"--prepare"_s} + args);
    process.start();
    process.waitForFinished(60000);
    // A crash becomes -1, which no exit code on Unix can be, so a comparison with 0 or 1 fails on
    // it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class PrepareTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Takes relative names only: QTemporaryDir::filePath returns an empty string for an absolute
    // one.
    QString path(const QString& name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    // Assigning the new folder deletes the previous one with its contents, so fixed names such as
    // pipe.png can be created again for the next row.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        saveFixture(redBlue(QSize(2000, 1000)), path(u"shot.png"_s));
        saveFixture(redBlue(QSize(2000, 1000)), path(u"photo.jpg"_s));
    }
    // Runs without --to write here, outside the temporary folder. QtTest calls this after a failed
    // row too, so no files carry over.
    void cleanup() { QDir(QDir::homePath() + u"/Attach"_s).removeRecursively(); }

    void writesWithFreshImageDefaults_data();
    void writesWithFreshImageDefaults();
    void failsWithOneLineAndNothingLeft_data();
    void failsWithOneLineAndNothingLeft();
    void parallelRunsNeverShareAName();
    void preparesANameThatIsNotUtf8();
    void manners_data();
    void manners();
};

void PrepareTest::writesWithFreshImageDefaults_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");

    const QString attach = QDir::homePath() + u"/Attach"_s;
    // Both fixtures measure 2000 × 1000, so the different limits come from the kind of file: here
    // 2000 shrinks to 1024 and 1000 to 512.
    QTest::newRow("screenshot: JPEG, 1024, into Attach")
        << QStringList{u"shot.png"_s} << attach << u".jpg"_s << QSize(1024, 512);
    QTest::newRow("photo: JPEG, 1600")
        << QStringList{u"photo.jpg"_s} << attach << u".jpg"_s << QSize(1600, 800);
    // The size shows the order of steps: one turn makes 1000 × 2000, then the left half is 500 ×
    // 2000. Cropping first would end at 1000 × 1000. A --max-edge of 0 sets no limit, and
    // out/deeper does not exist before the run.
    QTest::newRow("options given")
        << QStringList{u"shot.png"_s,  u"--png"_s,      u"--turns"_s, u"1"_s,    u"--crop"_s,
                       u"0,0,0.5,1"_s, u"--max-edge"_s, u"0"_s,       u"--to"_s, u"out/deeper"_s}
        << u"out/deeper"_s << u".png"_s << QSize(500, 2000);
    // The text is all that follows the third comma, so its own comma must not count as a
    // separator. Marks leave the size as it would be without them.
    QTest::newRow("marks, a text with commas") << QStringList{u"photo.jpg"_s,
                                                              u"--oval"_s,
                                                              u"100,100,300,200,8"_s,
                                                              u"--text"_s,
                                                              u"50,40,60,Look, here"_s,
                                                              u"--no-enhance"_s,
                                                              u"--to"_s,
                                                              u"out"_s}
                                               << u"out"_s << u".jpg"_s << QSize(1600, 800);
    // Four quarter turns are a full circle and 2147483647 = 4 × 536870911 + 3, so three remain and
    // the sides swap.
    QTest::newRow("INT_MAX turns are three")
        << QStringList{u"shot.png"_s, u"--turns"_s, u"2147483647"_s, u"--max-edge"_s,
                       u"0"_s,        u"--to"_s,    u"out"_s}
        << u"out"_s << u".jpg"_s << QSize(1000, 2000);
}

void PrepareTest::writesWithFreshImageDefaults() {
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    QFETCH(QSize, size);

    // Relies on each row naming its source first and giving --to a value.
    args[0] = path(args[0]);
    if (const qsizetype to = args.indexOf(u"--to"_s); to >= 0)
        args[to + 1] = path(args[to + 1]);
    const Run run = prepare(args);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(run.err.isEmpty());
    const QString written = run.out.trimmed();
    QCOMPARE(QFileInfo(written).absolutePath(),
             QDir::isAbsolutePath(folder) ? folder : path(folder));
    QVERIFY(QFileInfo(written).fileName().startsWith(u"snap-"_s));
    QVERIFY(written.endsWith(suffix));
    // Measured from the file on disk, not from anything the program reports.
    QCOMPARE(readBack(written).size(), size);
}

// The reason is a part of the expected message, not the whole of it.
void PrepareTest::failsWithOneLineAndNothingLeft_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no source") << QStringList{} << u"Usage: larkspindle --prepare SOURCE"_s;
    QTest::newRow("missing source") << QStringList{u"gone.png"_s} << u"does not exist"_s;
    // The name has an image suffix but the file holds plain text, so the refusal has to come from
    // the content.
    QTest::newRow("not an image") << QStringList{u"notes.png"_s} << u"is not a PNG, JPEG or HEIC"_s;
    QTest::newRow("short crop") << QStringList{u"shot.png"_s, u"--crop"_s, u"0.1,0.2"_s}
                                << u"--crop needs 4 comma-separated numbers"_s;
    QTest::newRow("crop outside") << QStringList{u"shot.png"_s, u"--crop"_s, u"2,2,0.5,0.5"_s}
                                  << u"The crop lies outside the image."_s;
    QTest::newRow("word for a number")
        << QStringList{u"shot.png"_s, u"--max-edge"_s, u"big"_s} << u"is not a whole number"_s;
    QTest::newRow("missing value")
        << QStringList{u"shot.png"_s, u"--turns"_s} << u"needs a value"_s;
    QTest::newRow("text without text")
        << QStringList{u"shot.png"_s, u"--text"_s, u"1,2,30"_s} << u"and a text"_s;
    QTest::newRow("oval without a line")
        << QStringList{u"shot.png"_s, u"--oval"_s, u"1,2,3,4,0"_s} << u"must be above 0"_s;
    QTest::newRow("unknown option")
        << QStringList{u"shot.png"_s, u"--sharpen"_s} << u"Unknown option “--sharpen”."_s;
    // This rectangle runs from -1e300 to 1e300 and so covers the image; a test for overlap alone
    // would accept it.
    QTest::newRow("crop far beyond the image")
        << QStringList{u"shot.png"_s, u"--crop"_s, u"-1e300,-1e300,2e300,2e300"_s}
        << u"--crop: “-1e300” is far beyond any image."_s;
    QTest::newRow("text far beyond the image")
        << QStringList{u"shot.png"_s, u"--text"_s, u"1e300,1e300,20,Hi"_s}
        << u"--text: “1e300” is far beyond any image."_s;
    QTest::newRow("infinite line width")
        << QStringList{u"shot.png"_s, u"--oval"_s, u"1,2,3,4,inf"_s} << u"is not a number"_s;
    QTest::newRow("absurd font size") << QStringList{u"shot.png"_s, u"--text"_s, u"1,2,1e12,Hi"_s}
                                      << u"“1e12” is far beyond any image."_s;
    // Opening a pipe for reading blocks until a writer appears, so the program has to notice the
    // file type first or the run would hang.
    QTest::newRow("named pipe") << QStringList{u"pipe.png"_s} << u"“pipe.png” is a named pipe"_s;
    QTest::newRow("into a dangling link") << QStringList{u"shot.png"_s, u"--to"_s, u"nowhere"_s}
                                          << u"is a symbolic link that points nowhere."_s;
}

void PrepareTest::failsWithOneLineAndNothingLeft() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);

    QFile notes(path(u"notes.png"_s));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();
    QVERIFY(::mkfifo(QFile::encodeName(path(u"pipe.png"_s)).constData(), 0644) == 0);
    // The link's target is never created, which leaves it dangling.
    QVERIFY(QFile::link(path(u"missing"_s), path(u"nowhere"_s)));
    // The row without a source has no first element to rewrite.
    if (!args.isEmpty())
        args[0] = path(args[0]);
    if (const qsizetype to = args.indexOf(u"--to"_s); to >= 0)
        args[to + 1] = path(args[to + 1]);
    // The default target goes in front only now, after the rewriting above, which expects the
    // source at index 0. A row's own --to comes later on the command line and is the one that
    // counts.
    const Run run = prepare(QStringList{u"--to"_s, path(u"out"_s)} + args);
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith(u"larkspindle: "_s) && run.err.contains(reason),
             qPrintable(run.err));
    QCOMPARE(run.err.count(u'\n'), 1);
    // Even the target folder must not appear when a run fails.
    QVERIFY(!QFileInfo::exists(path(u"out"_s)));
}

// All four processes start before the first wait, so they overlap while choosing names in the same
// folder.
void PrepareTest::parallelRunsNeverShareAName() {
    QList<QProcess*> runs;
    for (int i = 0; i < 4; ++i) {
        auto* p = new QProcess(this);
        p->start(QStringLiteral(LARKSPINDLE_BINARY),
                 {u"--prepare"_s, path(u"shot.png"_s), u"--to"_s, path(u"out"_s)});
        runs.append(p);
    }
    QSet<QString> written;
    for (QProcess* p : runs) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
        written.insert(QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed());
    }
    // Equal paths would collapse in the set and leave fewer than four.
    QCOMPARE(written.size(), 4);
    // Hidden files are listed too, so a leftover temporary file would raise the count.
    QCOMPARE(QDir(path(u"out"_s)).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// "caf\xe9" from an old archive: the argument is bytes that are not UTF-8, and the new file's
// path comes back as the bytes of the folder it went into.
void PrepareTest::preparesANameThatIsNotUtf8() {
    const QByteArray dir = QFile::encodeName(m_dir->path());
    // The system calls take the bytes as they are, with no conversion from QString.
    QVERIFY(::link((dir + "/shot.png").constData(), (dir + "/caf\xe9.png").constData()) == 0);
    QVERIFY(::mkdir((dir + "/d\xe9").constData(), 0755) == 0);

    // In the script $0 is the program's path, passed after it, and exec replaces the shell, so
    // exit code and output are the program's own. Octal 351 is the byte 0xe9.
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // QProcess takes arguments as text; printf makes the raw bytes.
    process.start(u"/bin/sh"_s, {u"-c"_s,
                                 u"exec \"$0\" --prepare \"$(printf 'caf\\351.png')\" "
                                 u"--to \"$(printf 'd\\351')\""_s,
                                 QStringLiteral(LARKSPINDLE_BINARY)});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // Stays a byte array, since decoding as UTF-8 would lose the 0xe9.
    const QByteArray written = process.readAllStandardOutput().trimmed();
    QVERIFY2(written.startsWith(dir + "/d\xe9/snap-"), written.constData());
    struct stat info {};
    QVERIFY(::stat(written.constData(), &info) == 0 && S_ISREG(info.st_mode));
}

// Without any display: help and version print and succeed, the window says in one line why
// it cannot open.
void PrepareTest::manners_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << u"--prepare"_s << QString();
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"larkspindle "_s
                               << QString();
    QTest::newRow("the window") << QStringList{} << 1 << QString() << u"no display"_s;
    QTest::newRow("a file for the window")
        << QStringList{u"shot.png"_s} << 1 << QString() << u"no display"_s;
}

void PrepareTest::manners() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform variable goes as well: a value such as offscreen would let the window open
    // without a display.
    for (const QString& name :
         {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        env.remove(name);
    QProcess process;
    process.setProcessEnvironment(env);
    // Lets the bare shot.png of the last row resolve to the fixture.
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(LARKSPINDLE_BINARY), args);
    QVERIFY(process.waitForFinished(20000));
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    // An empty expectation demands silence on stderr; otherwise the text must occur within a
    // single line, with or without a final newline.
    if (err.isEmpty()) {
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    } else {
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
        QCOMPARE(stdErr.trimmed().count(u'\n'), 0);
    }
}

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included after it.
LARKSPINDLE_TEST_MAIN(PrepareTest)
#include "tst_prepare.moc"
