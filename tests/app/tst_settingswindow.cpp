/*
 * Drives the settings window and the application chooser as a user would and checks the texts
 * shown, the preferences stored and the permission requests made. Before a test function or data
 * row runs, init() empties the preference keys used here and builds a new store and new fakes;
 * open() then builds a window on them. A test therefore sets its preferences and session before
 * open(), and steers the fakes through the members it shares with the window. Results are read
 * back through the layouts of the pages and through the preference functions, so both what is
 * shown and what is stored get checked.
 */
#include "appchooser.h"
#include "capturecommand.h"
#include "fakes.h"
#include "launcher.h"
#include "locations.h"
#include "preferences.h"
#include "settingswindow.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Makes the type known to Qt's metatype system, so that addColumn() and QFETCH can carry a session
// in a data row. The macro has to stand at global scope, hence its place before the anonymous
// namespace.
Q_DECLARE_METATYPE(CaptureSession)

namespace {

// Stands in for the system's screen permission. request() only counts and leaves answer as it is,
// so a test that wants the user to have agreed must set answer itself; granted() reports the new
// value from the next call on.
class FakePermission : public ScreenPermission {
public:
    bool answer = false;
    int requests = 0;

    [[nodiscard]] bool granted() const override { return answer; }
    void request() override { ++requests; }
    void openSettings() override {}
};

/// Answers the dialogs with what the test put in; nothing means "Cancel".
class FakeDialogs : public SettingsDialogs {
public:
    // An empty optional is a cancelled dialog, and both start that way. A test can therefore click
    // first to check that nothing is stored, then set the answer and click the same button again.
    std::optional<QString> folderAnswer;
    std::optional<QString> appAnswer;
    // The title and start folder of the latest folder request, overwritten by each call. The
    // output and screenshots buttons share this one dialog, so the title shows which of them
    // asked.
    QString folderTitle;
    QString folderStart;
    int appAsked = 0;

    std::optional<QString> folder(QWidget*, const QString& title, const QString& start) override {
        folderTitle = title;
        folderStart = start;
        return folderAnswer;
    }
    std::optional<QString> application(QWidget*) override {
        ++appAsked;
        return appAnswer;
    }
};

// Walks the layout depth first, so the texts come out in layout order and not in the order the
// widgets were created. Nested layouts are entered directly; a widget that is neither label nor
// button is entered through its own layout, if it has one.
void collectTexts(QLayout* layout, QStringList& texts) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            collectTexts(inner, texts);
            continue;
        }
        QWidget* w = item->widget();
        // Spacers have no widget and are passed over. isHidden() looks at the widget's own hidden
        // state, not at its parents', so the texts of a page can be read while another tab is in
        // front; isVisible() would give an empty list there.
        if (!w || w->isHidden())
            continue;
        // QLabel comes first, then QAbstractButton, which covers push buttons, radio buttons and
        // check boxes alike. Only what is left is searched for a layout.
        if (const auto* label = qobject_cast<const QLabel*>(w))
            texts.append(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            texts.append(button->text());
        else if (w->layout())
            collectTexts(w->layout(), texts);
    }
}

/// The texts of the labels and buttons `page` shows, in the order of its layout.
QStringList shownTexts(QWidget* page) {
    QStringList texts;
    collectTexts(page->layout(), texts);
    return texts;
}

// Finds the first widget of type T below the window, on any tab, whose text matches exactly. The
// result is never null: without a match qFatal() ends the whole test run, which is why callers
// don't check and no return follows the loop. The match is made once, so a pointer taken earlier
// stays good when the widget's text changes later.
template <typename T> T* byText(QWidget* window, const QString& text) {
    for (T* w : window->findChildren<T*>()) {
        if (w->text() == text)
            return w;
    }
    qFatal("no widget with the text %s", qPrintable(text));
}

QCheckBox* box(QWidget* window, const QString& text) {
    return byText<QCheckBox>(window, text);
}

// Searches by accessible name, because the Folders tab has two buttons that both read "Change…"
// and byText() would return the first for either. As there, no match ends the run.
QPushButton* buttonNamed(QWidget* window, const QString& name) {
    for (QPushButton* w : window->findChildren<QPushButton*>()) {
        if (w->accessibleName() == name)
            return w;
    }
    qFatal("no button named %s", qPrintable(name));
}

/// Clicks the box itself: a full-width check box takes clicks on its box and label only.
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

/// An X11 session with GNOME Screenshot and maim, unless a test says otherwise.
const CaptureSession gnomeOnX11{
    u"gnome-screenshot"_s, {CaptureChoice::Kind::program, u"maim"_s}, false};

// This text depends on gnomeOnX11: the program gnome-screenshot appears under its display name.
// Tests that set another session spell out their own text.
const QString toolChoice = u"Uses GNOME Screenshot"_s;
const QString directChoice = u"Captures directly"_s;

// Built from the two constants above, which have to stay defined before it, since objects at
// namespace scope are initialised in the order of their definitions within a file.
const QStringList captureHead{u"The Capture button"_s, toolChoice, directChoice};
const QStringList toolTexts{
    u"GNOME Screenshot takes the picture and Larkspindle loads it. Save it into the screenshots "
    "folder shown under Folders, or copy it to the clipboard."_s};
// Shown in direct mode whatever carries out the capture, and kept apart so that the portal,
// program and no-command rows can all end with it.
const QString stillImage = u"Larkspindle takes one still image when you click Capture. It "
                           "records no video or audio and sends nothing off this computer."_s;
const QStringList directTexts{
    u"Larkspindle starts maim to let you select an area, and loads the picture at once."_s,
    stillImage};
const QString notGrantedLine =
    u"Permission: not granted yet. After you allow it, quit and reopen Larkspindle."_s;

/// The image viewer the launcher finds; Impress it does not.
const QString viewerBox = u"Open Image Viewer"_s;
const QString impressBox = u"Open Impress (not installed)"_s;

/// Writes through a store of its own, as another process would.
void writeElsewhere(const StringKey& key, const QString& value) {
    write(key, value);
}

} // namespace

// Qt Test runs the private slots in the order declared and takes the rows for a slot from the slot
// of the same name ending in _data. Both init() and the window under test rely on the members at
// the end of the class.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void tabsAndTexts_data();
    void tabsAndTexts();
    void captureModeWritesAndAsksForPermission();
    void permissionLineKeepsItsFirstAnswer();
    void captureTabDescribesTheSession_data();
    void captureTabDescribesTheSession();
    void outputFolderFromTheChooser();
    void screenshotsFolder_data();
    void screenshotsFolder();
    void openAppsStoreSortedChoice_data();
    void openAppsStoreSortedChoice();
    void atMostSixOpenButtons();
    void otherAppNeedsASelection();
    void selectingWithSixChosenKeepsTheChoice();
    void storeChangesShowInAnOpenWindow();
    void applicationFiles_data();
    void applicationFiles();
    void appChooser();

private:
    // Uses the members as they are at the time of the call, so m_session and stored preferences
    // have to be set first. The granted argument overwrites the answer in m_permission.
    std::unique_ptr<SettingsWindow> open(bool granted = true);

    // The window gets this as a plain pointer and does not own it. Each test keeps its window in a
    // local variable, which is gone before init() replaces the store.
    std::unique_ptr<PreferenceStore> m_store;
    // Shared with the window, so that a test can change the answers or read the counts while the
    // window is open.
    std::shared_ptr<FakePermission> m_permission;
    std::shared_ptr<FakeDialogs> m_dialogs;
    CaptureSession m_session;
};

// Runs before each test function and each data row, so no row sees what an earlier one stored.
void SettingsWindowTest::init() {
    // The same keys are removed from both stores, which saves keeping track of which key lives
    // where; the screenshots folder, for one, is kept in screenCapture and the output folder is
    // not.
    for (Store store : {Store::own, Store::screenCapture}) {
        Preferences prefs(store);
        for (QLatin1StringView key :
             {keys::outDir.name, keys::directCapture.name, keys::openApps.name, keys::otherApp.name,
              keys::location.name, keys::showThumbnail.name})
            prefs.remove(key);
        // The removal is synced before the new PreferenceStore is made below, so that it starts
        // from the emptied stores.
        prefs.sync();
    }
    m_store = std::make_unique<PreferenceStore>();
    m_permission = std::make_shared<FakePermission>();
    m_dialogs = std::make_shared<FakeDialogs>();
    m_session = gnomeOnX11;
}

std::unique_ptr<SettingsWindow> SettingsWindowTest::open(bool granted) {
    m_permission->answer = granted;
    // The launcher knows a single application, the image viewer. That is why the viewer's box
    // carries a plain name, while the Impress box says "(not installed)".
    auto launcher = std::make_shared<FakeLauncher>(
        QHash<QString, QString>{{u"org.gnome.eog"_s, u"Image Viewer"_s}});
    auto window = std::make_unique<SettingsWindow>(m_store.get(), m_permission, std::move(launcher),
                                                   m_dialogs, m_session);
    window->show();
    return window;
}

void SettingsWindowTest::tabsAndTexts_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("capture through the Screenshot tool")
        << 0 << false << true << captureHead + toolTexts;
    QTest::newRow("capture directly, granted") << 0 << true << true << captureHead + directTexts;
    // The permission line comes after the other direct texts. The colour check in tabsAndTexts()
    // counts on that, as it takes the last text of the row.
    QTest::newRow("capture directly, not granted")
        << 0 << true << false << captureHead + directTexts + QStringList{notGrantedLine};
    // Expects the Desktop as screenshots folder, which holds only while home() has no
    // Pictures/Screenshots. screenshotsFolder() creates that folder for one row and removes it
    // again.
    QTest::newRow("folders") << 1 << false << true
                             << QStringList{
                                    u"Prepared images"_s,
                                    home() + u"/Attach"_s,
                                    u"Change…"_s,
                                    u"Files named snap-… are moved to the Trash after 7 days."_s,
                                    u"New images"_s,
                                    u"Screenshots: "_s + home() + u"/Desktop"_s,
                                    u"Change…"_s,
                                    u"Phone photos: Downloads"_s,
                                    u"There is no Screenshots folder in Pictures, where Linux "
                                    "desktops save screenshots, so the Desktop is watched. Choose "
                                    "the folder your Screenshot tool saves into."_s};
    QTest::newRow("open apps")
        << 2 << false << true
        << QStringList{u"Choose up to 6 Open buttons for the bottom toolbar. A chat app opens "
                       "its website if the app is not installed. The image viewer is given the "
                       "prepared image. The other apps are brought to the front, so you can "
                       "paste the image with Ctrl+V."_s,
                       u"Open Claude"_s,
                       u"Open ChatGPT"_s,
                       u"Open Gemini"_s,
                       viewerBox,
                       impressBox,
                       u"Open other app"_s,
                       u"Select…"_s};
}

void SettingsWindowTest::tabsAndTexts() {
    QFETCH(int, tab);
    QFETCH(bool, direct);
    QFETCH(bool, granted);
    QFETCH(QStringList, texts);

    // Written before the window is opened, so this row tests what the window reads at the start
    // and not how it follows a later change.
    write(keys::directCapture, direct);
    const auto window = open(granted);
    // The main window's key commands recognise it by its title alone.
    QVERIFY(window->windowTitle() != u"Larkspindle"_s);
    QStringList labels;
    for (int i = 0; i < window->tabs()->count(); ++i) {
        labels.append(window->tabs()->tabText(i));
        QVERIFY(!window->tabs()->tabIcon(i).isNull());
    }
    QCOMPARE(labels, QStringList({u"Capture"_s, u"Folders"_s, u"Open apps"_s}));

    window->tabs()->setCurrentIndex(tab);
    // The pages have the same indexes as the tabs, and tests rely on it throughout: 0 is Capture,
    // 1 Folders, 2 Open apps.
    QWidget* page = window->pages()[tab];
    QTRY_VERIFY(page->isVisible());
    // The width without the margins: a page 560 wide, less 20 on the left and 20 on the right,
    // leaves 520 for the content. The label checks below use the same 520.
    QCOMPARE(page->contentsRect().marginsRemoved(page->layout()->contentsMargins()).width(), 520);
    QCOMPARE(page->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
    QCOMPARE(shownTexts(page), texts);
    // The window is as tall as the tab shown, not as the tallest tab.
    QTRY_COMPARE(page->geometry().bottom(), window->height() - 1);
    // Long texts wrap at the content width and are never cut.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        // Only wrapping labels on display are given the full width. isVisibleTo() leaves out those
        // hidden within the page itself.
        if (!label->isVisibleTo(page) || !label->wordWrap())
            continue;
        QCOMPARE(label->width(), 520);
        QVERIFY2(label->height() >= label->heightForWidth(520), qPrintable(label->text()));
    }

    // In direct mode the last text is the permission line if permission is lacking, otherwise the
    // still image text. The first has to be orange and the second must not be, so one comparison
    // against !granted covers both rows.
    if (direct) {
        const QLabel* line = byText<QLabel>(page, texts.last());
        const QColor colour = line->palette().color(line->foregroundRole());
        QCOMPARE(colour == QColor(0xff, 0x95, 0x00), !granted);
    }
}

void SettingsWindowTest::captureModeWritesAndAsksForPermission() {
    const auto window = open(false);
    QWidget* page = window->pages()[0];
    auto* tool = byText<QRadioButton>(page, toolChoice);
    auto* direct = byText<QRadioButton>(page, directChoice);
    QVERIFY(tool->isChecked());

    // Switching to direct capture stores the mode and asks for permission once. The fake still
    // answers no afterwards, so the permission line appears.
    direct->click();
    QCOMPARE(read(keys::directCapture), true);
    QCOMPARE(m_permission->requests, 1);
    QCOMPARE(shownTexts(page).last(), notGrantedLine);

    direct->click(); // no change, no question
    QCOMPARE(m_permission->requests, 1);

    tool->click(); // back to the tool: never asks
    QCOMPARE(read(keys::directCapture), false);
    QCOMPARE(m_permission->requests, 1);
    QCOMPARE(shownTexts(page), captureHead + toolTexts);

    m_permission->answer = true; // the user allowed it meanwhile
    // Switching to direct looks at the permission afresh: it is granted now, so the count stays at
    // 1 and the permission line is gone. Compare permissionLineKeepsItsFirstAnswer(), where a mere
    // store change does not update the line.
    direct->click();
    QCOMPARE(m_permission->requests, 1);
    QCOMPARE(shownTexts(page), captureHead + directTexts);
}

void SettingsWindowTest::permissionLineKeepsItsFirstAnswer() {
    write(keys::directCapture, true);
    const auto window = open(false);
    m_permission->answer = true;
    m_store->write(keys::openApps, u"Claude"_s); // any change: the window shows the store again
    QCOMPARE(shownTexts(window->pages()[0]).last(), notGrantedLine);
    // Opening with direct capture already stored does not ask either; a request comes from the
    // user's switch to that mode.
    QCOMPARE(m_permission->requests, 0);
}

// The Capture tab says what this session has: which Screenshot tool, what a direct capture
// runs, and what to install where something is missing.
void SettingsWindowTest::captureTabDescribesTheSession_data() {
    QTest::addColumn<CaptureSession>("session");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("warning"); // the last text is one the user has to act on

    // The tool and the means of direct capture are separate parts of a session. Here the tool is
    // Spectacle while direct capture goes through the portal, so the same session serves one row
    // for each mode.
    const CaptureSession kde{u"spectacle"_s, {CaptureChoice::Kind::portal, QString()}, true};
    QTest::newRow("Spectacle") << kde << false
                               << QStringList{u"Uses Spectacle"_s,
                                              u"Spectacle takes the picture and Larkspindle loads "
                                              "it. Save it into the screenshots folder shown under "
                                              "Folders, or copy it to the clipboard."_s}
                               << false;
    QTest::newRow("the portal on Wayland")
        << kde << true
        << QStringList{u"Uses Spectacle"_s,
                       u"Larkspindle asks the desktop's screenshot portal for the picture and "
                       "loads it at once. On Wayland the desktop first shows its own screenshot "
                       "dialog, and may ask whether Larkspindle may take screenshots: choose the "
                       "area there and confirm."_s,
                       stillImage}
        << false;
    // Has neither a tool nor a way to capture directly. With an empty tool name the first choice
    // falls back to the general wording "Uses a Screenshot tool".
    const CaptureSession bare{QString(), {CaptureChoice::Kind::none, QString()}, false};
    QTest::newRow("no Screenshot tool")
        << bare << false
        << QStringList{u"Uses a Screenshot tool"_s,
                       u"No Screenshot tool is installed. Install one of the packages "
                       "gnome-screenshot, kde-spectacle or flameshot, or choose “Captures "
                       "directly”."_s}
        << true;
    // The warning column is false although this row does show a warning: the column describes the
    // last text, which is the still image text here. The message before it is checked separately
    // at the end of the test.
    QTest::newRow("nothing to capture directly with")
        << bare << true
        << QStringList{u"Uses a Screenshot tool"_s, noCaptureCommandMessage(), stillImage} << false;
    // The program is not the session's tool, which shows that the description follows the program.
    // It also gets its display name here, whereas maim is shown under its command name.
    QTest::newRow("GNOME Screenshot run directly")
        << CaptureSession{u"flameshot"_s,
                          {CaptureChoice::Kind::program, u"gnome-screenshot"_s},
                          false}
        << true
        << QStringList{u"Uses Flameshot"_s,
                       u"Larkspindle starts GNOME Screenshot to let you select an area, and loads "
                       "the picture at once."_s,
                       stillImage}
        << false;
}

void SettingsWindowTest::captureTabDescribesTheSession() {
    QFETCH(CaptureSession, session);
    QFETCH(bool, direct);
    QFETCH(QStringList, texts);
    QFETCH(bool, warning);
    m_session = session;
    write(keys::directCapture, direct);
    // Opened with permission granted, so the permission line does not add itself to the texts of
    // the direct rows.
    const auto window = open();
    QWidget* page = window->pages()[0];
    // The list starts with the heading, the tool choice and the direct choice. Taking off the
    // heading and then index 1 leaves the tool choice followed by the description, which is the
    // form the rows are written in.
    QStringList shown = shownTexts(page);
    QCOMPARE(shown.takeFirst(), u"The Capture button"_s);
    shown.removeAt(1); // "Captures directly"
    QCOMPARE(shown, texts);
    const auto orange = [&](const QString& text) {
        const QLabel* line = byText<QLabel>(page, text);
        return line->palette().color(line->foregroundRole()) == QColor(0xff, 0x95, 0x00);
    };
    QCOMPARE(orange(texts.last()), warning);
    if (direct && session.direct.kind == CaptureChoice::Kind::none)
        QVERIFY(orange(noCaptureCommandMessage()));
    // The screenshot tool's floating thumbnail has no counterpart here: no box for it.
    QVERIFY(page->findChildren<QCheckBox*>().isEmpty());
}

void SettingsWindowTest::outputFolderFromTheChooser() {
    const auto window = open();
    auto* path = byText<QLabel>(window->pages()[1], home() + u"/Attach"_s);
    QCOMPARE(path->text(), home() + u"/Attach"_s);
    QPushButton* change = buttonNamed(window.get(), u"Change the output folder"_s);

    change->click(); // cancelled
    QCOMPARE(m_dialogs->folderTitle, u"Choose the Output Folder"_s);
    QCOMPARE(m_dialogs->folderStart, home() + u"/Attach"_s);
    // An empty value after the cancelled dialog shows that the default folder on display was not
    // written to the store as if it had been chosen.
    QCOMPARE(read(keys::outDir), QString());

    const QString chosen = home() + u"/A folder with a rather long name/that goes on/and on/and "
                                    "on/until it no longer fits on one line/Prepared"_s;
    m_dialogs->folderAnswer = chosen;
    change->click();
    QCOMPARE(read(keys::outDir), chosen);
    // The label keeps the whole path as its text and its tooltip, and only the display is
    // shortened. The width checks below confirm that the long path neither exceeds the 520 of
    // content nor stretches the page beyond 560.
    QCOMPARE(path->text(), chosen);
    QCOMPARE(path->toolTip(), chosen);
    QVERIFY(path->width() <= 520); // shortened to one line, not widening the window
    QCOMPARE(window->pages()[1]->width(), 560);
}

// Where the screenshots folder comes from is said, and it can be chosen here: it is stored where
// the screenshot tool's folder is, for the main window's list to follow.
void SettingsWindowTest::screenshotsFolder_data() {
    QTest::addColumn<bool>("picturesFolder"); // <pictures>/Screenshots exists
    QTest::addColumn<QString>("shots");
    QTest::addColumn<QString>("source");
    const QString chosen =
        u"You chose this folder. Set your Screenshot tool to save into it as well."_s;
    QTest::newRow("the desktops' usual folder")
        << true << home() + u"/Pictures/Screenshots"_s
        << u"The Screenshots folder in Pictures, where Linux desktops save screenshots."_s;
    QTest::newRow("no such folder: the Desktop")
        << false << home() + u"/Desktop"_s
        << u"There is no Screenshots folder in Pictures, where Linux desktops save screenshots, "
           "so the Desktop is watched. Choose the folder your Screenshot tool saves into."_s;
}

void SettingsWindowTest::screenshotsFolder() {
    QFETCH(bool, picturesFolder);
    QFETCH(QString, shots);
    QFETCH(QString, source);
    const QString pictures = home() + u"/Pictures/Screenshots"_s;
    if (picturesFolder)
        QVERIFY(QDir().mkpath(pictures));
    // Removes the folder even when a check fails and returns early; otherwise the row that expects
    // the Desktop would find it. The whole Pictures folder under home() goes, so nothing else may
    // be kept there.
    const auto unmake = qScopeGuard([&] { QDir(home() + u"/Pictures"_s).removeRecursively(); });
    const auto window = open();
    QWidget* page = window->pages()[1];
    QStringList texts = shownTexts(page);
    QVERIFY2(texts.contains(u"Screenshots: "_s + shots), qPrintable(texts.join(u'|')));
    // The sentence on where the folder comes from is the last text of the tab, here and after the
    // change below.
    QCOMPARE(texts.last(), source);

    QPushButton* change = buttonNamed(window.get(), u"Change the screenshots folder"_s);
    change->click(); // cancelled
    QCOMPARE(m_dialogs->folderTitle, u"Choose the Screenshots Folder"_s);
    QCOMPARE(m_dialogs->folderStart, shots);
    // Read without a default, so this tells a key that was never set from one that holds the
    // folder on display.
    QVERIFY(!Preferences(Store::screenCapture).value(keys::location.name));

    const QString mine = home() + u"/My shots"_s;
    QVERIFY(QDir().mkpath(mine));
    m_dialogs->folderAnswer = mine;
    change->click();
    QCOMPARE(Preferences(Store::screenCapture).string(keys::location.name), mine);
    QCOMPARE(read(keys::outDir), QString()); // the output folder stays
    // shotsDir() gives the new folder as well, so the choice takes effect outside the settings
    // window too.
    QCOMPARE(shotsDir(), mine);
    texts = shownTexts(page);
    QVERIFY(texts.contains(u"Screenshots: "_s + mine));
    QCOMPARE(texts.last(),
             u"You chose this folder. Set your Screenshot tool to save into it as well."_s);
}

void SettingsWindowTest::openAppsStoreSortedChoice_data() {
    // The start when nothing is stored is Claude,ChatGPT,Preview. The first row removes Claude and
    // adds it again, and the result is ChatGPT,Claude,Preview: the list is written back sorted,
    // not in the order of the clicks.
    QTest::addColumn<QString>("stored"); // empty: never set
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("result");

    QTest::newRow("untick and tick Claude again")
        << QString() << QStringList{u"Open Claude"_s, u"Open Claude"_s}
        << u"ChatGPT,Claude,Preview"_s;
    QTest::newRow("tick Gemini") << QString() << QStringList{u"Open Gemini"_s}
                                 << u"ChatGPT,Claude,Gemini,Preview"_s;
    // An empty result differs from a key never set: read() returns the empty list and does not
    // fall back to the three defaults, so a user can do without any Open buttons.
    QTest::newRow("untick all") << QString()
                                << QStringList{u"Open Claude"_s, u"Open ChatGPT"_s, viewerBox}
                                << QString();
    // Splitting bard,,Claude,Zed, gives empty entries, which are dropped. Ticking Impress adds its
    // key Keynote, and sorting by character code puts Claude, Keynote and Zed before the
    // lower-case bard.
    QTest::newRow("unknown names stay, upper case first")
        << u"bard,,Claude,Zed,"_s << QStringList{impressBox} << u"Claude,Keynote,Zed,bard"_s;
}

void SettingsWindowTest::openAppsStoreSortedChoice() {
    QFETCH(QString, stored);
    QFETCH(QStringList, clicks);
    QFETCH(QString, result);
    // Nothing is written for an empty column, because a stored empty list would mean no buttons at
    // all and not the defaults.
    if (!stored.isEmpty())
        write(keys::openApps, stored);
    const auto window = open();
    // tick() sends mouse events to a position in the box, so its tab has to be in front. The tests
    // that use click() don't need this.
    window->tabs()->setCurrentIndex(2);
    for (const QString& label : clicks)
        tick(box(window.get(), label));
    QCOMPARE(read(keys::openApps), result);
}

void SettingsWindowTest::atMostSixOpenButtons() {
    // Five names, of which Zed has no box. It still counts towards the six, so a single place is
    // free. The other app is selected but not among the names, so its box starts unticked.
    write(keys::openApps, u"Claude,ChatGPT,Gemini,Preview,Zed"_s);
    write(keys::otherApp, u"/usr/bin/true"_s);
    const auto window = open();
    const QStringList table{u"Open Claude"_s, u"Open ChatGPT"_s, u"Open Gemini"_s, viewerBox};
    QCheckBox* keynote = box(window.get(), impressBox);
    // A program that is not installed can be chosen; the box says what to install.
    QCOMPARE(keynote->toolTip(),
             u"LibreOffice Impress is not installed. Install the package libreoffice-impress."_s);
    QCheckBox* other = box(window.get(), u"Open true"_s);
    QVERIFY(keynote->isEnabled());
    QVERIFY(other->isEnabled());

    keynote->click(); // the sixth
    QCOMPARE(read(keys::openApps), u"ChatGPT,Claude,Gemini,Keynote,Preview,Zed"_s);
    // At six, only boxes that are not ticked are disabled. Unticking Claude below brings the count
    // to five and frees the box again.
    QVERIFY(!other->isEnabled());
    QVERIFY(!other->isChecked());
    for (const QString& label : table + QStringList{impressBox})
        QVERIFY2(box(window.get(), label)->isEnabled(), qPrintable(label));

    box(window.get(), u"Open Claude"_s)->click(); // a ticked box can always be unticked
    QCOMPARE(read(keys::openApps), u"ChatGPT,Gemini,Keynote,Preview,Zed"_s);
    QVERIFY(other->isEnabled());
}

void SettingsWindowTest::otherAppNeedsASelection() {
    const auto window = open();
    QCheckBox* other = box(window.get(), u"Open other app"_s);
    QVERIFY(!other->isEnabled());
    auto* select = byText<QPushButton>(window.get(), u"Select…"_s);

    select->click(); // cancelled
    QCOMPARE(m_dialogs->appAsked, 1);
    QCOMPARE(read(keys::otherApp), QString());
    // The list still has the default's unsorted order, a sign that cancelling wrote nothing; any
    // change through the window would have sorted it.
    QCOMPARE(read(keys::openApps), u"Claude,ChatGPT,Preview"_s);

    const QString tool = home() + u"/bin/Shot Tool.sh"_s;
    m_dialogs->appAnswer = tool;
    select->click();
    QCOMPARE(read(keys::otherApp), tool);
    // Selecting an application also ticks its box, stored as Other. The label comes from the file
    // name without its folder and suffix: Shot Tool.sh gives "Open Shot Tool".
    QCOMPARE(read(keys::openApps), u"ChatGPT,Claude,Other,Preview"_s);
    QCOMPARE(other->text(), u"Open Shot Tool"_s);
    QVERIFY(other->isChecked());
    QVERIFY(other->isEnabled());
}

void SettingsWindowTest::selectingWithSixChosenKeepsTheChoice() {
    write(keys::openApps, u"Claude,ChatGPT,Gemini,Preview,Keynote,Zed"_s);
    const auto window = open();
    m_dialogs->appAnswer = u"/opt/Editor.AppImage"_s;
    // The path is stored although all six places are taken, but Other is not added as a seventh.
    // The list even keeps its unsorted order, and the box shows the new name while staying
    // unticked and disabled.
    byText<QPushButton>(window.get(), u"Select…"_s)->click();
    QCOMPARE(read(keys::otherApp), u"/opt/Editor.AppImage"_s);
    QCOMPARE(read(keys::openApps), u"Claude,ChatGPT,Gemini,Preview,Keynote,Zed"_s);
    QCheckBox* other = box(window.get(), u"Open Editor"_s);
    QVERIFY(!other->isChecked());
    QVERIFY(!other->isEnabled());
}

void SettingsWindowTest::storeChangesShowInAnOpenWindow() {
    const auto window = open();
    // Through the run's one store, as the main window writes: shown at once.
    m_store->write(keys::openApps, u"Gemini"_s);
    QVERIFY(box(window.get(), u"Open Gemini"_s)->isChecked());
    QVERIFY(!box(window.get(), u"Open Claude"_s)->isChecked());
    m_store->write(keys::directCapture, true);
    QVERIFY(byText<QRadioButton>(window.get(), directChoice)->isChecked());
    QCOMPARE(shownTexts(window->pages()[0]), captureHead + directTexts);

    // By another process: seen through the store's watch a moment later.
    const QString shots = home() + u"/Shots"_s;
    QDir().mkpath(shots);
    // Stored with a tilde and shown as the full path under home(), so the window displays the
    // resolved folder and not the raw value.
    writeElsewhere(keys::location, u"~/Shots"_s);
    QTRY_VERIFY(shownTexts(window->pages()[1]).contains(u"Screenshots: "_s + shots));
    writeElsewhere(keys::outDir, u"/srv/out"_s);
    QTRY_VERIFY(shownTexts(window->pages()[1]).contains(u"/srv/out"_s));
}

void SettingsWindowTest::applicationFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QFile::Permissions>("permissions"); // none: a folder
    QTest::addColumn<bool>("application");
    const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("desktop file") << u"tool.desktop"_s << plain << true;
    QTest::newRow("executable") << u"tool"_s << (plain | QFile::ExeOwner) << true;
    QTest::newRow("executable with a suffix")
        << u"Tool.AppImage"_s << (plain | QFile::ExeOwner) << true;
    QTest::newRow("plain file") << u"notes.txt"_s << plain << false;
    // Folders usually have the execute bit set, so that bit alone must not make one an
    // application. The first row is the reverse: a desktop file counts without the bit.
    QTest::newRow("folder") << u"apps"_s << QFile::Permissions() << false;
}

void SettingsWindowTest::applicationFiles() {
    QFETCH(QString, name);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(bool, application);
    const QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Empty permissions stand for a folder. The files all get the same script line as content, so
    // the differing results can only come from name and permissions.
    if (permissions) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(permissions));
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QCOMPARE(isApplicationFile(path), application);
    // A suffix that would qualify is not enough; the file has to exist.
    QVERIFY(!isApplicationFile(dir.filePath(u"missing.desktop"_s)));
}

// "Select…" lists the desktop's applications by name; typing narrows the list, and Return takes
// the first match.
void SettingsWindowTest::appChooser() {
    // The third field is the icon, given in three forms: a plain name, a serialised themed icon,
    // and none at all. An entry without an icon must still be listed.
    const QList<InstalledApp> apps{
        {u"Firefox"_s, u"/usr/share/applications/firefox-esr.desktop"_s, u"firefox-esr"_s},
        {u"Image Viewer"_s, u"/usr/share/applications/org.gnome.eog.desktop"_s,
         u". GThemedIcon org.gnome.eog"_s},
        {u"Impress"_s, u"/usr/share/applications/libreoffice-impress.desktop"_s, QString()},
        {u"Signal"_s, home() + u"/.local/share/applications/signal.desktop"_s, QString()}};
    AppChooser chooser(apps);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QCOMPARE(chooser.windowTitle(), u"Select an Application"_s);
    QStringList names;
    for (int i = 0; i < chooser.list()->count(); ++i)
        names << chooser.list()->item(i)->text();
    QCOMPARE(names, (QStringList{u"Firefox"_s, u"Image Viewer"_s, u"Impress"_s, u"Signal"_s}));

    // Upper-case letters show that case is ignored: IM matches Image Viewer and Impress. Entries
    // that don't match are hidden and not removed, so the loop has to skip them.
    QTest::keyClicks(chooser.search(), u"IM"_s);
    QStringList shown;
    for (int i = 0; i < chooser.list()->count(); ++i)
        if (!chooser.list()->item(i)->isHidden())
            shown << chooser.list()->item(i)->text();
    QCOMPARE(shown, (QStringList{u"Image Viewer"_s, u"Impress"_s}));
    QTest::keyClick(chooser.search(), Qt::Key_Return);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    // The first match is the second entry of the full list, so the file returned must be that of
    // index 1, not of the first row.
    QCOMPARE(chooser.chosen(), apps.at(1).file);

    // Nothing matches: nothing to take.
    AppChooser none(apps);
    none.show();
    QTest::keyClicks(none.search(), u"gimp"_s);
    QTest::keyClick(none.search(), Qt::Key_Return);
    QVERIFY(none.isVisible());
    QVERIFY(!none.chosen());
}

// Supplies main() for this class. Since the Q_OBJECT class is defined in a .cpp file, the moc
// output has to be included after it, or its slots would have no meta-object code to link to.
LARKSPINDLE_WIDGET_TEST_MAIN(SettingsWindowTest)
#include "tst_settingswindow.moc"
