/*
 * Checks how the shell parses its arguments, which windows and menu entries it offers, and what a
 * user can read in them. Tests that need several windows build a Shell on the system services and
 * reach the rest through it: the menu bar, the settings and About windows, the model and the one
 * preference store. Helpers gather texts from menus or whole widget trees and count visible About
 * windows. Tests with a _data partner run once for each of its rows. The word check stores its
 * preferences before it builds the Shell, so that the windows come up with the entries it wants to
 * read.
 */
#include "aboutwindow.h"
#include "appchooser.h"
#include "contentview.h"
#include "imagelist.h"
#include "launcher.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "settingswindow.h"
#include "shell.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Separators are left out, so an expected list names just the entries a user can pick.
QStringList texts(const QList<QAction*>& actions) {
    QStringList result;
    for (const QAction* a : actions)
        if (!a->isSeparator())
            result.append(a->text());
    return result;
}

/// Every text `root` can show, hidden parts included: labels, buttons, fields, pop-up items,
/// menus, tooltips, accessible names and window titles.
QStringList everyText(QWidget* root) {
    QStringList result;
    // findChildren goes through the whole tree but leaves out root itself, so root is put in front
    // to have its own title and tooltip read too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        result << w->windowTitle() << w->toolTip() << w->accessibleName()
               << w->accessibleDescription() << w->statusTip() << w->whatsThis();
        if (const auto* label = qobject_cast<QLabel*>(w))
            result << label->text();
        if (const auto* button = qobject_cast<QAbstractButton*>(w))
            result << button->text();
        if (const auto* field = qobject_cast<QLineEdit*>(w))
            result << field->text() << field->placeholderText();
        if (const auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                result << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        if (const auto* box = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < box->count(); ++i)
                result << box->itemText(i);
        }
        // A menu hangs on an action and need not be a child of root, so it is followed by
        // recursion. One that is also a child is read twice, which does no harm to a search for
        // words.
        for (const QAction* action : w->actions()) {
            result << action->text() << action->toolTip();
            if (const QMenu* menu = action->menu())
                result << everyText(const_cast<QMenu*>(menu));
        }
    }
    // Qt treats a null and an empty string as equal, so this drops every blank property. What
    // remains is real text, which the size check in noMacWords relies on.
    result.removeAll(QString());
    return result;
}

int openAboutWindows() {
    int count = 0;
    // The condition is a bool that adds 0 or 1. An About window that is hidden, such as one closed
    // but not yet deleted, adds 0.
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
    void fileArguments_data();
    void fileArguments();
    void openTakesTheFirstAndCountsTheRest_data();
    void openTakesTheFirstAndCountsTheRest();
    void noMacWords_data();
    void noMacWords();
};

// The flag must be a whole argument with exact case, at whatever position. "--selftests" starts
// with the flag, so a prefix comparison would fail that row.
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
    // A failed QCOMPARE returns from the test, so first() is reached with exactly one menu. The
    // list is compared whole: an added, renamed or reordered entry fails here.
    QCOMPARE(texts(menus.first()->menu()->actions()),
             QStringList({u"About Larkspindle"_s, u"Settings…"_s, u"Quit Larkspindle"_s}));
}

void ShellTest::aboutWindowIsSingle() {
    Shell shell(Services::system());
    QAction* about = shell.mainWindow()->menuBar()->actions().first()->menu()->actions().first();
    about->trigger();
    // The second trigger must not open another window; the count below stays at 1.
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
    // With a null version the expected label is "Version " with its trailing blank, since nothing
    // is put in its place.
    QTest::newRow("none") << QString();
}

void ShellTest::aboutShowsVersionAsGiven() {
    QFETCH(QString, version);
    const AboutWindow window(version);
    QStringList lines;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        lines.append(label->text());
        // No link to a site that does not exist.
        QVERIFY2(!label->openExternalLinks() && !label->text().contains(u"href"_s),
                 qPrintable(label->text()));
    }
    // contains() on a list compares whole entries, so a label with more text around the version
    // does not pass.
    QVERIFY2(lines.contains(u"Version "_s + version), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(u"Larkspindle"_s));
}

void ShellTest::windowsAndTabs() {
    Shell shell(Services::system());
    QCOMPARE(shell.mainWindow()->windowTitle(), u"Larkspindle"_s);
    SettingsWindow* settings = shell.showSettings();
    // Asking twice must give the same window, not a second one over the same settings.
    QCOMPARE(shell.showSettings(), settings);
    QStringList labels;
    for (int i = 0; i < settings->tabs()->count(); ++i)
        labels.append(settings->tabs()->tabText(i));
    QCOMPARE(labels, QStringList({u"Capture"_s, u"Folders"_s, u"Open apps"_s}));

    // The settings window shows the run's one store.
    shell.preferences()->write(keys::openApps, u"Gemini"_s);
    // The window already existed when the key was written, so a box that read the store just once,
    // on creation, would fail. The |= keeps a hit when later boxes do not match.
    bool gemini = false;
    for (const QCheckBox* box : settings->findChildren<QCheckBox*>())
        gemini |= box->text() == u"Open Gemini"_s && box->isChecked();
    QVERIFY(gemini);
}

void ShellTest::fileArguments_data() {
    QTest::addColumn<QStringList>("args");  // after the program path
    QTest::addColumn<QStringList>("files"); // in their order
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("absolute") << QStringList{u"/home/me/Shot 1.png"_s}
                              << QStringList{u"/home/me/Shot 1.png"_s};
    // A relative path is expected absolute and cleaned: "pics/.." cancels out, which leaves a.jpg
    // in the current directory.
    QTest::newRow("relative") << QStringList{u"pics/../a.jpg"_s} << QStringList{here + u"/a.jpg"_s};
    QTest::newRow("several, in order")
        << QStringList{u"/b.png"_s, u"/a.png"_s} << QStringList{u"/b.png"_s, u"/a.png"_s};
    QTest::newRow("options skipped")
        << QStringList{u"--verbose"_s, u"-x"_s, u"/a.png"_s} << QStringList{u"/a.png"_s};
    QTest::newRow("only options") << QStringList{u"--verbose"_s} << QStringList();
    // The "--" itself is dropped, and what follows counts as a file even with a leading dash.
    QTest::newRow("after --") << QStringList{u"--"_s, u"-dash.png"_s, u"--help"_s}
                              << QStringList{here + u"/-dash.png"_s, here + u"/--help"_s};
    QTest::newRow("file URL") << QStringList{u"file:///tmp/My%20Shot.png"_s}
                              << QStringList{u"/tmp/My Shot.png"_s};
}

void ShellTest::fileArguments() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    // The leading :: is needed because the plain name would find this test slot. The program path
    // goes in front, as in a real argument list, and is not expected back.
    QCOMPARE(::fileArguments(QStringList{u"larkspindle"_s} + args), files);
}

// The first file is opened; the others are named in the status line, never silently dropped.
void ShellTest::openTakesTheFirstAndCountsTheRest_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status"); // a part of it; empty: the status is left as it was
    QTest::newRow("one") << 1 << QString();
    QTest::newRow("two") << 2 << u": 1 other file was left out."_s;
    QTest::newRow("three") << 3 << u": 2 other files were left out."_s;
}

void ShellTest::openTakesTheFirstAndCountsTheRest() {
    QFETCH(int, count);
    QFETCH(QString, status);
    QStringList paths;
    // The files are not created: the test looks at the paths the model holds and at the status
    // text. With a count of 3, given-0 is opened and two are reported.
    for (int i = 0; i < count; ++i)
        paths.append(QDir::homePath() + u"/given-"_s + QString::number(i) + u".png"_s);
    Shell shell(Services::system());
    // A marker text, so that the row with one file can tell an untouched status from a rewritten
    // one.
    shell.model()->setStatus(u"before"_s);
    shell.open(paths);
    QCOMPARE(shell.model()->current(), paths.first());
    QCOMPARE(shell.model()->opened(), paths.first());
    if (status.isEmpty()) {
        QCOMPARE(shell.model()->status(), u"before"_s);
    } else {
        QVERIFY2(shell.model()->status().startsWith(u"Opened given-0.png. "_s),
                 qPrintable(shell.model()->status()));
        QVERIFY2(shell.model()->status().endsWith(status), qPrintable(shell.model()->status()));
    }
}

// Nothing a user reads names another operating system's keys, programs or settings.
void ShellTest::noMacWords_data() {
    // The row names are also the selectors that noMacWords compares with, so a rename has to be
    // made in both. A name that matches no branch there ends up at the application chooser.
    QTest::addColumn<QString>("part");
    for (const char* part :
         {"main window", "row menu", "settings window, capture through the tool",
          "settings window, capture directly", "About window", "application chooser"})
        QTest::newRow(part) << QString::fromLatin1(part);
}

void ShellTest::noMacWords() {
    QFETCH(QString, part);
    const QString image = QDir::homePath() + u"/Desktop/shot.png"_s;
    QDir().mkpath(QFileInfo(image).absolutePath());
    QVERIFY(redBlue().save(image));
    // True for the "capture directly" row alone. Both preferences are written before the Shell
    // exists.
    write(keys::directCapture, part.endsWith(u"directly"_s));
    // "Preview" and "Keynote" are stored names that the pattern below would catch, so a button
    // showing the stored name fails the test.
    write(keys::openApps, u"Claude,ChatGPT,Gemini,Preview,Keynote"_s);
    Shell shell(Services::system());
    QStringList found;
    if (part == u"main window"_s) {
        found = everyText(shell.mainWindow());
    } else if (part == u"row menu"_s) {
        std::unique_ptr<QMenu> menu(
            shell.mainWindow()->content()->findChild<ImageList*>(u"list"_s)->menuFor(image));
        found = everyText(menu.get());
    } else if (part.startsWith(u"settings"_s)) {
        found = everyText(shell.showSettings());
    } else if (part == u"About window"_s) {
        found = everyText(shell.showAbout());
    } else {
        AppChooser chooser(installedApps());
        found = everyText(&chooser);
    }
    // Guards against a pass with nothing read: an empty list would hold no wrong word either.
    QVERIFY(found.size() > 3);
    // The two raw literals join into one pattern, and the | that ends the first keeps the
    // alternatives apart. The \b marks let longer words through: "Options" does not match
    // \bOption\b.
    static const QRegularExpression mac(
        uR"(⌘|⇧|⌥|\bmacOS\b|\bMac\b|Finder|\bOption\b|iPhone|Apple|Keynote|\bPreview\b|)"
        uR"(Screen Recording|System Settings)"_s);
    QVERIFY(mac.match(u"It sends nothing off your Mac."_s).hasMatch()); // the pattern bites
    // Every offending text is collected first, so that one failure names them all.
    QStringList wrong;
    for (const QString& text : std::as_const(found))
        if (mac.match(text).hasMatch())
            wrong << text;
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u" | "_s)));
}

LARKSPINDLE_WIDGET_TEST_MAIN(ShellTest)
#include "tst_shell.moc"
