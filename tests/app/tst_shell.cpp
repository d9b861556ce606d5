#include "aboutwindow.h"
#include "mainwindow.h"
#include "preferences.h"
#include "settingswindow.h"
#include "shell.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList texts(const QList<QAction*>& actions) {
    QStringList result;
    for (const QAction* a : actions)
        if (!a->isSeparator())
            result.append(a->text());
    return result;
}

int openAboutWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<AboutWindow*>(w) && w->isVisible();
    return count;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selftestFlag_data();
    void selftestFlag();
    void menuOffersNoSecondWindowNorEditOrView();
    void aboutWindowIsSingle();
    void aboutShowsVersionAsGiven_data();
    void aboutShowsVersionAsGiven();
    void windowsAndTabs();
    void fileArgument_data();
    void fileArgument();
    void openKeepsAndAnnouncesThePath();
};

void ShellTest::selftestFlag_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("selftest");
    QTest::newRow("alone") << QStringList{u"larkspindle"_s, u"--selftest"_s} << true;
    QTest::newRow("after other arguments")
        << QStringList{u"larkspindle"_s, u"-v"_s, u"x.png"_s, u"--selftest"_s} << true;
    QTest::newRow("no arguments") << QStringList{u"larkspindle"_s} << false;
    QTest::newRow("longer") << QStringList{u"larkspindle"_s, u"--selftests"_s} << false;
    QTest::newRow("other case") << QStringList{u"larkspindle"_s, u"--SelfTest"_s} << false;
    QTest::newRow("one dash") << QStringList{u"larkspindle"_s, u"-selftest"_s} << false;
}

void ShellTest::selftestFlag() {
    QFETCH(QStringList, args);
    QFETCH(bool, selftest);
    QCOMPARE(isSelftest(args), selftest);
}

void ShellTest::menuOffersNoSecondWindowNorEditOrView() {
    Shell shell(Services::system());
    const QList<QAction*> menus = shell.mainWindow()->menuBar()->actions();
    QCOMPARE(texts(menus), QStringList{u"Larkspindle"_s});
    QCOMPARE(texts(menus.first()->menu()->actions()),
             QStringList({u"About Larkspindle"_s, u"Settings…"_s, u"Quit Larkspindle"_s}));
}

void ShellTest::aboutWindowIsSingle() {
    Shell shell(Services::system());
    QAction* about = shell.mainWindow()->menuBar()->actions().first()->menu()->actions().first();
    about->trigger();
    about->trigger();
    QCOMPARE(openAboutWindows(), 1);
    AboutWindow* window = shell.showAbout();
    QCOMPARE(window->windowTitle(), u"About Larkspindle"_s);
    QCOMPARE(window->width(), 500);
    QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable

    window->close(); // closing deletes it; the next request makes a new one
    QTRY_COMPARE(openAboutWindows(), 0);
    QVERIFY(shell.showAbout());
    QCOMPARE(openAboutWindows(), 1);
}

void ShellTest::aboutShowsVersionAsGiven_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("build version") << u"0.1.0"_s;
    QTest::newRow("none") << QString();
}

void ShellTest::aboutShowsVersionAsGiven() {
    QFETCH(QString, version);
    const AboutWindow window(version);
    QStringList lines;
    for (const QLabel* label : window.findChildren<QLabel*>())
        lines.append(label->text());
    QVERIFY2(lines.contains(u"Version "_s + version), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(u"Larkspindle"_s));
}

void ShellTest::windowsAndTabs() {
    Shell shell(Services::system());
    QCOMPARE(shell.mainWindow()->windowTitle(), u"Larkspindle"_s);
    SettingsWindow* settings = shell.showSettings();
    QCOMPARE(shell.showSettings(), settings);
    QStringList labels;
    for (int i = 0; i < settings->tabs()->count(); ++i)
        labels.append(settings->tabs()->tabText(i));
    QCOMPARE(labels, QStringList({u"Capture"_s, u"Folders"_s, u"Open apps"_s}));

    // The settings window shows the run's one store.
    shell.preferences()->write(keys::openApps, u"Gemini"_s);
    bool gemini = false;
    for (const QCheckBox* box : settings->findChildren<QCheckBox*>())
        gemini |= box->text() == u"Open Gemini"_s && box->isChecked();
    QVERIFY(gemini);
}

void ShellTest::fileArgument_data() {
    QTest::addColumn<QStringList>("args"); // after the program path
    QTest::addColumn<QString>("file");     // empty: none
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("absolute") << QStringList{u"/home/me/Shot 1.png"_s} << u"/home/me/Shot 1.png"_s;
    QTest::newRow("relative") << QStringList{u"pics/../a.jpg"_s} << here + u"/a.jpg"_s;
    QTest::newRow("first of several") << QStringList{u"/a.png"_s, u"/b.png"_s} << u"/a.png"_s;
    QTest::newRow("options skipped")
        << QStringList{u"--verbose"_s, u"-x"_s, u"/a.png"_s} << u"/a.png"_s;
    QTest::newRow("only options") << QStringList{u"--verbose"_s} << QString();
    QTest::newRow("after --") << QStringList{u"--"_s, u"-dash.png"_s} << here + u"/-dash.png"_s;
    QTest::newRow("file URL") << QStringList{u"file:///tmp/My%20Shot.png"_s}
                              << u"/tmp/My Shot.png"_s;
}

void ShellTest::fileArgument() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    const std::optional<QString> found = ::fileArgument(QStringList{u"larkspindle"_s} + args);
    QCOMPARE(found.value_or(QString()), file);
}

void ShellTest::openKeepsAndAnnouncesThePath() {
    Shell shell(Services::system());
    QSignalSpy spy(&shell, &Shell::openRequested);
    shell.open(u"/tmp/a.png"_s);
    QCOMPARE(shell.openedPath(), u"/tmp/a.png"_s);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), u"/tmp/a.png"_s);
}

LARKSPINDLE_WIDGET_TEST_MAIN(ShellTest)
#include "tst_shell.moc"
