/*
 * Builds the settings window, with pages for capturing, folders and Open buttons, on top of a
 * preference store. The store is the source of the choices shown: a control's handler writes to
 * it, its changed signal is tied to refresh(), and refresh() sets the widgets from what it reads
 * back. The screen permission lives outside the store, so the handler that may ask for it
 * refreshes the window itself. Texts about the capture session and the listed apps are worked out
 * once, when the pages are built. The pages have to exist before the first refresh, which writes
 * into their widgets.
 */
#include "settingswindow.h"

#include "appchooser.h"
#include "capturecommand.h"
#include "launcher.h"
#include "locations.h"
#include "openapps.h"
#include "preferences.h"
#include "smallwidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Width of every tab's content, and its inset on all sides.
constexpr int contentWidth = 520;
constexpr int inset = 20;

const QColor orange(0xff, 0x95, 0x00);

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from reading markup into a program title that passes through here.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

/// A line the user has to act on, in orange.
QLabel* warning(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    // An otherwise empty palette overrides just WindowText, the role a label draws with; the other
    // colours are still inherited.
    QPalette palette;
    palette.setColor(QPalette::WindowText, orange);
    label->setPalette(palette);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

/// A tab's content: a column of full-width items, `spacing` between them.
QVBoxLayout* column(QWidget* page, int spacing) {
    // 520 + 2 × 20 = 560 for each tab, so switching tabs changes the window's height but not its
    // width.
    page->setFixedWidth(contentWidth + 2 * inset);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    return layout;
}

/// A group of items shown or hidden together, spaced like the column it sits in.
QWidget* group(QWidget* parent, int spacing, std::initializer_list<QWidget*> items) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        item->setParent(box);
        layout->addWidget(item);
    }
    return box;
}

/// The Capture tab's texts for `session`: the tool choice's label, what the tool does, and
/// what a direct capture does; a text that starts with "!" asks the user to act.
struct CaptureTexts {
    QString toolChoice;
    QString tool;
    QString direct;
};

// The tool's texts and the direct text are filled independently, since the user can switch between
// the two modes while the window is open. An empty session.tool means that no tool was found, and
// its text gets the "!" mark that described() turns into a warning.
CaptureTexts captureTexts(const CaptureSession& session) {
    CaptureTexts texts;
    if (session.tool.isEmpty()) {
        texts.toolChoice = u"Uses a Screenshot tool"_s;
        texts.tool = u"!No Screenshot tool is installed. Install one of the packages "
                     "gnome-screenshot, kde-spectacle or flameshot, or choose “Captures "
                     "directly”."_s;
    } else {
        const QString title = programTitle(session.tool);
        texts.toolChoice = u"Uses "_s + title;
        texts.tool = title + u" takes the picture and Larkspindle loads it. Save it into the "
                             "screenshots folder shown under Folders, or copy it to the "
                             "clipboard."_s;
    }
    switch (session.direct.kind) {
    case CaptureChoice::Kind::program:
        texts.direct = u"Larkspindle starts %1 to let you select an area, and loads the picture "
                       "at once."_s.arg(programTitle(session.direct.program));
        break;
    case CaptureChoice::Kind::portal:
        texts.direct =
            u"Larkspindle asks the desktop's screenshot portal for the picture and loads it at "
            "once. "_s +
            (session.wayland ? u"On Wayland the desktop first shows its own screenshot dialog, "
                               "and may ask whether Larkspindle may take screenshots: choose the "
                               "area there and confirm."_s
                             : u"The desktop first shows its own screenshot dialog: choose the "
                               "area there and confirm."_s);
        break;
    case CaptureChoice::Kind::none:
        texts.direct = u"!"_s + noCaptureCommandMessage();
        break;
    }
    return texts;
}

/// A wrapped line, or a warning for a text that starts with "!".
QLabel* described(const QString& text, QWidget* parent) {
    // "!No tool" becomes an orange "No tool": mid(1) drops the mark and nothing else.
    return text.startsWith(u'!') ? warning(text.mid(1), parent) : wrapped(text, parent);
}

QString shotsSourceText(ShotsSource source) {
    switch (source) {
    case ShotsSource::chosen:
        return u"You chose this folder. Set your Screenshot tool to save into it as well."_s;
    case ShotsSource::pictures:
        return u"The Screenshots folder in Pictures, where Linux desktops save screenshots."_s;
    case ShotsSource::desktop:
        break;
    }
    return u"There is no Screenshots folder in Pictures, where Linux desktops save screenshots, "
           "so the Desktop is watched. Choose the folder your Screenshot tool saves into."_s;
}

} // namespace

std::optional<QString> DesktopSettingsDialogs::folder(QWidget* parent, const QString& title,
                                                      const QString& start) {
    const QString path = QFileDialog::getExistingDirectory(parent, title, start);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DesktopSettingsDialogs::application(QWidget* parent) {
    AppChooser chooser(installedApps(), parent);
    // The chooser is also the connection's context, so the lambda's reference to it cannot outlive
    // it. A cancelled file dialog gives an empty path, which isApplicationFile() refuses, so
    // nothing is chosen.
    QObject::connect(&chooser, &AppChooser::programRequested, &chooser, [&chooser] {
        const QString path =
            QFileDialog::getOpenFileName(&chooser, u"Select a Program"_s, QDir::homePath());
        if (isApplicationFile(path))
            chooser.choose(path);
    });
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.chosen();
}

// A desktop entry is a description to be read, so it needs no execute permission; anything else
// has to be executable. "editor.desktop" with mode 644 passes, "run.sh" with mode 644 does not,
// and neither does a directory, an empty path or a missing file.
bool isApplicationFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.suffix() == u"desktop"_s ? info.isReadable() : info.isExecutable();
}

// Sets have no fixed order, so the names are sorted: the same choice gives the same string, {b, a}
// giving "a,b" and an empty set an empty string. Names are joined without escaping and must hold
// no comma.
QString storedChoice(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    // Compared by code point: QString's own order goes by UTF-16 units and would put a character
    // stored as a surrogate pair, such as U+1F600, before U+FF5E.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return sorted.join(u',');
}

// `store`, `permission` and `launcher` must not be null: they are dereferenced for the first
// refresh, the granted state and the app names. Null `dialogs` brings the desktop's own, and no
// `session` the current one. The store is not taken over here and has to live as long as the
// window.
SettingsWindow::SettingsWindow(PreferenceStore* store, std::shared_ptr<ScreenPermission> permission,
                               std::shared_ptr<Launcher> launcher,
                               std::shared_ptr<SettingsDialogs> dialogs,
                               std::optional<CaptureSession> session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_permission(std::move(permission))
    , m_launcher(std::move(launcher))
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_shared<DesktopSettingsDialogs>())
    , m_session(session ? *std::move(session) : currentCaptureSession())
    , m_granted(m_permission->granted())
    , m_tabs(new QTabBar(this)) {
    setWindowTitle(u"Larkspindle Settings"_s);

    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(themeIcon({u"camera-photo"_s}, drawCamera), u"Capture"_s);
    m_tabs->addTab(themeIcon({u"folder"_s}, drawFolder), u"Folders"_s);
    m_tabs->addTab(themeIcon({u"document-send"_s}, drawSend), u"Open apps"_s);
    // Same order as the tabs above: showPage() matches a page to a tab by index.
    m_pages = {capturePage(), foldersPage(), openAppsPage()};

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 8, 0, 0);
    tabRow->addStretch();
    tabRow->addWidget(m_tabs);
    tabRow->addStretch();

    // Hidden pages take no room, so the window's height follows the tab shown.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tabRow);
    layout->addWidget(divider(this));
    for (QWidget* page : std::as_const(m_pages))
        layout->addWidget(page);

    // The keys QTabWidget gives its tabs, and closing like any other window.
    const auto shortcut = [this](QKeySequence::StandardKey key, auto slot) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::NextChild,
             [this] { m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % m_tabs->count()); });
    // Adding count() first keeps the sum from going negative: with three tabs, going back from 0
    // gives (0 + 3 - 1) % 3 = 2.
    shortcut(QKeySequence::PreviousChild, [this] {
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + m_tabs->count() - 1) % m_tabs->count());
    });
    shortcut(QKeySequence::Close, [this] { close(); });

    connect(m_tabs, &QTabBar::currentChanged, this, &SettingsWindow::showPage);
    connect(m_store, &PreferenceStore::changed, this, &SettingsWindow::refresh);
    // The bar made its first tab current while tabs were being added, before currentChanged was
    // connected, so the first page is shown by hand.
    showPage(0);
    refresh();
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::capturePage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = column(page, 12);

    const CaptureTexts texts = captureTexts(m_session);
    auto* tool = new QRadioButton(texts.toolChoice, page);
    auto* direct = new QRadioButton(u"Captures directly"_s, page);
    // The ids 0 and 1 are also what refresh() looks up. idClicked comes from clicks alone, so the
    // setChecked() there does not lead back into setDirect().
    m_mode = new QButtonGroup(page);
    m_mode->addButton(tool, 0);
    m_mode->addButton(direct, 1);
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { setDirect(id == 1); });

    // Shown only while the desktop withholds the screen; an X11 session never does.
    m_permissionLine = warning(u"Permission: not granted yet. After you allow it, quit and "
                               "reopen Larkspindle."_s,
                               page);
    // Both groups go into the page and refresh() shows one of them. The permission line sits in
    // the direct group, so it is seen just when direct capture is chosen and permission is
    // missing.
    m_directTexts = group(page, 12,
                          {described(texts.direct, page),
                           secondary(u"Larkspindle takes one still image when you click Capture. "
                                     "It records no video or audio and sends nothing off this "
                                     "computer."_s,
                                     page),
                           m_permissionLine});
    m_toolTexts = group(page, 12, {described(texts.tool, page)});

    layout->addWidget(headline(u"The Capture button"_s, page));
    layout->addWidget(tool);
    layout->addWidget(direct);
    layout->addWidget(divider(page));
    layout->addWidget(m_directTexts);
    layout->addWidget(m_toolTexts);
    return page;
}

QWidget* SettingsWindow::foldersPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = column(page, 12);

    m_outPath = new ElidedLabel(Qt::ElideMiddle, page);
    auto* change = new QPushButton(u"Change…"_s, page);
    connect(change, &QPushButton::clicked, this, &SettingsWindow::changeFolder);
    auto* row = new QHBoxLayout;
    row->addWidget(m_outPath, 1);
    row->addWidget(change);

    m_shotsPath = new ElidedLabel(Qt::ElideMiddle, page);
    auto* changeShots = new QPushButton(u"Change…"_s, page);
    // Both buttons read "Change…", so a screen reader needs names that tell them apart.
    changeShots->setAccessibleName(u"Change the screenshots folder"_s);
    change->setAccessibleName(u"Change the output folder"_s);
    connect(changeShots, &QPushButton::clicked, this, &SettingsWindow::changeShotsFolder);
    auto* shotsRow = new QHBoxLayout;
    shotsRow->addWidget(m_shotsPath, 1);
    shotsRow->addWidget(changeShots);
    m_shotsSource = secondary(QString(), page);

    layout->addWidget(headline(u"Prepared images"_s, page));
    layout->addLayout(row);
    layout->addWidget(secondary(u"Files named snap-… are moved to the Trash after %1 days."_s.arg(
                                    static_cast<int>(purgeAfterDays)),
                                page));
    layout->addWidget(divider(page));
    layout->addWidget(headline(u"New images"_s, page));
    layout->addLayout(shotsRow);
    layout->addWidget(wrapped(u"Phone photos: Downloads"_s, page));
    layout->addWidget(m_shotsSource);
    return page;
}

QWidget* SettingsWindow::openAppsPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = column(page, 10);

    layout->addWidget(wrapped(
        u"Choose up to %1 Open buttons for the bottom toolbar. A chat app opens its website if "
        "the app is not installed. The image viewer is given the prepared image. The other apps "
        "are brought to the front, so you can paste the image with Ctrl+V."_s.arg(maxOpenButtons),
        page));

    // Pairs each box with the key saved for it, so refresh() can set them all in one loop.
    // clicked, unlike toggled, is not emitted by setChecked(), so a refresh does not write to the
    // store.
    const auto addBox = [this, page](const QString& key, const QString& label) {
        auto* box = new QCheckBox(label, page);
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) { toggleApp(key, on); });
        m_appBoxes.append({key, box});
        return box;
    };
    for (const OpenApp& app : openApps()) {
        // Named as the toolbar names it; one that could do nothing says so, and what to install.
        const std::optional<QString> missing = missingNote(app, *m_launcher);
        // Saved under app.name, whatever label the box shows. Label and note are made once, so an
        // app installed while the window is open is still marked as missing until the page is
        // built again.
        QCheckBox* box = addBox(app.name, u"Open "_s + shownName(app, *m_launcher) +
                                              (missing ? u" (not installed)"_s : QString()));
        box->setToolTip(missing.value_or(QString()));
        layout->addWidget(box);
    }

    m_otherBox = addBox(otherKey, QString());
    auto* select = new QPushButton(u"Select…"_s, page);
    connect(select, &QPushButton::clicked, this, &SettingsWindow::selectApp);
    auto* row = new QHBoxLayout;
    row->addWidget(m_otherBox);
    row->addWidget(select);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

void SettingsWindow::refresh() {
    const bool direct = m_store->read(keys::directCapture);
    m_mode->button(direct ? 1 : 0)->setChecked(true);
    m_directTexts->setVisible(direct);
    m_toolTexts->setVisible(!direct);
    m_permissionLine->setVisible(!m_granted);

    m_outPath->setText(outDir());
    m_outPath->setToolTip(outDir());
    m_shotsPath->setText(u"Screenshots: "_s + shotsDir());
    m_shotsPath->setToolTip(shotsDir());
    m_shotsSource->setText(shotsSourceText(shotsSource()));

    const QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    const bool full = chosen.size() >= maxOpenButtons;
    const QString other = m_store->read(keys::otherApp);
    for (const auto& [key, box] : std::as_const(m_appBoxes)) {
        const bool ticked = chosen.contains(key);
        box->setChecked(ticked);
        // At the limit the unticked boxes are disabled and the ticked ones stay usable, so that
        // one can be given up for another. The box for the other app also needs an app to open:
        // with none stored it is disabled, ticked or not.
        box->setEnabled((ticked || !full) && (box != m_otherBox || !other.isEmpty()));
    }
    m_otherBox->setText(other.isEmpty() ? u"Open other app"_s
                                        : u"Open "_s + appName(other, *m_launcher));
}

void SettingsWindow::showPage(int index) {
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == index);
}

void SettingsWindow::setDirect(bool direct) {
    // A click on the mode already in force ends here, so it does not ask for permission again.
    if (direct == m_store->read(keys::directCapture))
        return;
    m_store->write(keys::directCapture, direct);
    if (direct && !m_permission->granted())
        m_permission->request();
    // Read again, since request() may have changed the answer. The permission is not a preference,
    // so the window is refreshed here even if the write above has already done so.
    m_granted = m_permission->granted();
    refresh();
}

void SettingsWindow::toggleApp(const QString& key, bool ticked) {
    // Starts from the stored set, not from the boxes. The limit is not checked here: it rests on
    // refresh() disabling the boxes that would exceed it.
    QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    if (ticked)
        chosen.insert(key);
    else
        chosen.remove(key);
    m_store->write(keys::openApps, storedChoice(chosen));
}

void SettingsWindow::changeFolder() {
    // A cancelled dialog gives none and leaves the setting as it was; so does an empty path, which
    // would otherwise be stored as the folder.
    if (const std::optional<QString> path =
            m_dialogs->folder(this, u"Choose the Output Folder"_s, outDir());
        path && !path->isEmpty())
        m_store->write(keys::outDir, *path);
}

void SettingsWindow::changeShotsFolder() {
    if (const std::optional<QString> path =
            m_dialogs->folder(this, u"Choose the Screenshots Folder"_s, shotsDir());
        path && !path->isEmpty())
        m_store->write(keys::location, *path);
}

void SettingsWindow::selectApp() {
    const std::optional<QString> path = m_dialogs->application(this);
    if (!path || path->isEmpty())
        return;
    m_store->write(keys::otherApp, *path);
    QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    chosen.insert(otherKey);
    // The picked app is stored in any case, but its box is ticked only when there is room. If it
    // was ticked already, insert() leaves the size as it is, so at the limit one app can replace
    // another; if not, the size would be the limit plus one and the stored set stays unchanged.
    if (chosen.size() <= maxOpenButtons)
        m_store->write(keys::openApps, storedChoice(chosen));
}
