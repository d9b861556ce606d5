/*
 * Runs the built program with --selftest as a separate process and judges it by its exit status
 * and its two output streams. start removes the display settings from the environment and returns
 * without waiting, so a test can have several runs going or pass a changed environment. The tests
 * then wait up to a minute for a run to finish before they read its results.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The real binary, with no display to reach.
std::unique_ptr<QProcess>
start(const QStringList& args,
      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment headless = env;
    // QT_QPA_PLATFORM goes too, or a platform chosen for the tests, such as offscreen, would carry
    // over to the child process.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(QString::fromLatin1(name));
    process->setProcessEnvironment(headless);
    process->start(QStringLiteral(LARKSPINDLE_BINARY), args);
    return process;
}

QString workingFolder(const QProcess& process) {
    return QDir::tempPath() + u"/larkspindle-test-"_s + QString::number(process.processId());
}

} // namespace

class SelftestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passesWithoutADisplay_data();
    void passesWithoutADisplay();
    void twoRunsAtOnce();
    void purgesNothing();
    void namesTheFailedCheck();
};

void SelftestTest::passesWithoutADisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the flag alone") << QStringList{u"--selftest"_s};
    QTest::newRow("the flag last") << QStringList{u"--verbose"_s, u"--selftest"_s};
}

void SelftestTest::passesWithoutADisplay() {
    QFETCH(QStringList, args);
    const auto run = start(args);
    // Also returns false when the program could not be started, so a missing binary fails here.
    QVERIFY(run->waitForFinished(60000));
    const QString folder = workingFolder(*run);
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(run->exitStatus(), QProcess::NormalExit);
    QCOMPARE(run->exitCode(), 0);
    const QString out = QString::fromLocal8Bit(run->readAllStandardOutput());
    // Exactly one line on standard output; together with the empty error stream below, a stray Qt
    // warning is enough to fail the test.
    QVERIFY2(out.startsWith(u"selftest "_s) && out.count(u'\n') == 1, qPrintable(out));
    QCOMPARE(run->readAllStandardError(), QByteArray());
    QVERIFY(!QFileInfo::exists(folder));
}

void SelftestTest::twoRunsAtOnce() {
    // Both are started before either is waited for, so that they can overlap.
    const auto a = start({u"--selftest"_s});
    const auto b = start({u"--selftest"_s});
    QVERIFY(a->waitForFinished(60000) && b->waitForFinished(60000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(workingFolder(*a)));
    QVERIFY(!QFileInfo::exists(workingFolder(*b)));
}

void SelftestTest::purgesNothing() {
    const QString attach = QDir::homePath() + u"/Attach"_s;
    QVERIFY(QDir().mkpath(attach));
    QFile old(attach + u"/snap-0101-120000.png"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("x");
    old.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    old.close();

    const auto run = start({u"--selftest"_s});
    QVERIFY(run->waitForFinished(60000));
    QCOMPARE(run->exitCode(), 0);
    QVERIFY(old.exists());
}

void SelftestTest::namesTheFailedCheck() {
    QFile blocker(QDir::tempPath() + u"/not-a-folder"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TMPDIR names a regular file, so no folder can be created beneath it and the self-test fails
    // at its first need for one.
    env.insert(u"TMPDIR"_s, blocker.fileName());

    const auto run = start({u"--selftest"_s}, env);
    QVERIFY(run->waitForFinished(60000));
    QCOMPARE(run->exitStatus(), QProcess::NormalExit);
    // A normal exit with a code other than 0 tells a reported failure from a crash.
    QVERIFY(run->exitCode() != 0);
    QCOMPARE(run->readAllStandardOutput(), QByteArray());
    const QString err = QString::fromLocal8Bit(run->readAllStandardError());
    QVERIFY2(err.startsWith(u"selftest failed: creating the working folder"_s), qPrintable(err));
}

LARKSPINDLE_TEST_MAIN(SelftestTest)
#include "tst_selftest.moc"
