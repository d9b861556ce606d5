#include "settingswindow.h"

#include "capturecommand.h"
#include "locations.h"
#include "openapps.h"
#include "preferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Width of every tab's content, and its inset on all sides.
constexpr int contentWidth = 520;
constexpr int inset = 20;

const QColor orange(0xff, 0x95, 0x00);

/// One line of text, shortened in the middle when it does not fit; text() stays whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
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

/// A line drawing in the text colour, for desktops whose icon theme lacks the tab's icon.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QPalette().color(QPalette::WindowText), 2.5, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

QIcon captureIcon() {
    return QIcon::fromTheme(
        u"camera-photo"_s, drawnIcon([](QPainter& p) {
            // Viewfinder corners around a lens.
            for (const auto& [x, y, dx, dy] :
                 {std::array{4, 4, 1, 1}, {28, 4, -1, 1}, {4, 28, 1, -1}, {28, 28, -1, -1}}) {
                p.drawLine(x, y, x + 7 * dx, y);
                p.drawLine(x, y, x, y + 7 * dy);
            }
            p.drawEllipse(QPointF(16, 16), 6, 6);
        }));
}

QIcon folderIcon() {
    return QIcon::fromTheme(u"folder"_s, drawnIcon([](QPainter& p) {
                                QPainterPath path;
                                path.moveTo(4, 9);
                                path.lineTo(4, 26);
                                path.lineTo(28, 26);
                                path.lineTo(28, 11);
                                path.lineTo(15, 11);
                                path.lineTo(12, 7);
                                path.lineTo(5, 7);
                                path.closeSubpath();
                                p.drawPath(path);
                            }));
}

QIcon openAppsIcon() {
    return QIcon::fromTheme(u"document-send"_s, drawnIcon([](QPainter& p) {
                                // A window with an arrow leaving it at the top right.
                                QPainterPath frame;
                                frame.moveTo(14, 5);
                                frame.lineTo(5, 5);
                                frame.lineTo(5, 27);
                                frame.lineTo(27, 27);
                                frame.lineTo(27, 18);
                                p.drawPath(frame);
                                p.drawLine(14, 18, 27, 5);
                                p.drawLine(19, 5, 27, 5);
                                p.drawLine(27, 5, 27, 13);
                            }));
}

/// Shows directories, desktop files and executables only.
class ApplicationFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || isApplicationFile(info.filePath());
    }
};

} // namespace

std::optional<QString> FileSettingsDialogs::folder(QWidget* parent, const QString& start) {
    const QString path =
        QFileDialog::getExistingDirectory(parent, u"Choose the Output Folder"_s, start);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> FileSettingsDialogs::application(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent, u"Select an Application"_s, start);
    // Only Qt's own dialog takes a filter on more than the file name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setProxyModel(new ApplicationFilter(&dialog));
    dialog.setNameFilter(u"Applications (*)"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // A name typed into the dialog passes by the filter.
    const QString path = dialog.selectedFiles().constFirst();
    if (!isApplicationFile(path))
        return std::nullopt;
    return path;
}

bool isApplicationFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.suffix() == u"desktop"_s ? info.isReadable() : info.isExecutable();
}

QString storedChoice(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return sorted.join(u',');
}

SettingsWindow::SettingsWindow(PreferenceStore* store, std::shared_ptr<ScreenPermission> permission,
                               std::shared_ptr<Launcher> launcher,
                               std::shared_ptr<SettingsDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_permission(std::move(permission))
    , m_launcher(std::move(launcher))
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_shared<FileSettingsDialogs>())
    , m_granted(m_permission->granted())
    , m_tabs(new QTabBar(this)) {
    setWindowTitle(u"Larkspindle Settings"_s);

    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(captureIcon(), u"Capture"_s);
    m_tabs->addTab(folderIcon(), u"Folders"_s);
    m_tabs->addTab(openAppsIcon(), u"Open apps"_s);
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
    shortcut(QKeySequence::PreviousChild, [this] {
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + m_tabs->count() - 1) % m_tabs->count());
    });
    shortcut(QKeySequence::Close, [this] { close(); });

    connect(m_tabs, &QTabBar::currentChanged, this, &SettingsWindow::showPage);
    connect(m_store, &PreferenceStore::changed, this, &SettingsWindow::refresh);
    showPage(0);
    refresh();
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::capturePage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = column(page, 12);

    auto* tool = new QRadioButton(u"Uses the macOS Screenshot tool"_s, page);
    auto* direct = new QRadioButton(u"Captures directly"_s, page);
    m_mode = new QButtonGroup(page);
    m_mode->addButton(tool, 0);
    m_mode->addButton(direct, 1);
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { setDirect(id == 1); });

    m_permissionLine = wrapped(QString(), page);
    m_directTexts =
        group(page, 12,
              {wrapped(u"Larkspindle takes the picture itself and loads it at once. This needs "
                       "the Screen Recording permission."_s,
                       page),
               secondary(u"The macOS dialog also mentions audio, because it is one permission "
                         "for both. Larkspindle takes one still image when you click Capture. It "
                         "records no video or audio and sends nothing off your Mac."_s,
                         page),
               m_permissionLine});

    m_thumbnail = new QCheckBox(u"Show the macOS floating thumbnail"_s, page);
    m_thumbnail->setChecked(m_store->read(keys::showThumbnail));
    connect(m_thumbnail, &QCheckBox::clicked, this,
            [this](bool on) { m_store->write(keys::showThumbnail, on); });
    m_toolTexts = group(page, 12,
                        {wrapped(u"Apple's Screenshot tool takes the picture and Larkspindle "
                                 "loads it. No permission is needed."_s,
                                 page),
                         m_thumbnail,
                         secondary(u"Leave this off. While the thumbnail is on screen, about 5 "
                                   "seconds, macOS does not save the screenshot, so it reaches "
                                   "Larkspindle late."_s,
                                   page)});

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

    m_outPath = new ElidedLabel(page);
    auto* change = new QPushButton(u"Change…"_s, page);
    connect(change, &QPushButton::clicked, this, &SettingsWindow::changeFolder);
    auto* row = new QHBoxLayout;
    row->addWidget(m_outPath, 1);
    row->addWidget(change);

    m_shotsPath = new ElidedLabel(page);

    layout->addWidget(headline(u"Prepared images"_s, page));
    layout->addLayout(row);
    layout->addWidget(secondary(u"Files named snap-… are moved to the Trash after %1 days."_s.arg(
                                    static_cast<int>(purgeAfterDays)),
                                page));
    layout->addWidget(divider(page));
    layout->addWidget(headline(u"New images"_s, page));
    layout->addWidget(m_shotsPath);
    layout->addWidget(wrapped(u"iPhone photos: Downloads"_s, page));
    layout->addWidget(secondary(
        u"The screenshots folder is set in the macOS Screenshot tool (⇧⌘5 › Options)."_s, page));
    return page;
}

QWidget* SettingsWindow::openAppsPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = column(page, 10);

    layout->addWidget(wrapped(
        u"Choose up to %1 Open buttons for the bottom toolbar. A chat app opens its website if "
        "the app is not installed. Preview is given the prepared image. The other apps are "
        "brought to the front, so you can paste the image with ⌘V."_s.arg(maxOpenButtons),
        page));

    const auto addBox = [this, page](const QString& key, const QString& label) {
        auto* box = new QCheckBox(label, page);
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) { toggleApp(key, on); });
        m_appBoxes.append({key, box});
        return box;
    };
    for (const OpenApp& app : openApps())
        layout->addWidget(addBox(app.name, u"Open "_s + app.name));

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
    if (m_granted) {
        m_permissionLine->setText(u"Permission: granted."_s);
        m_permissionLine->setPalette(QPalette());
        m_permissionLine->setForegroundRole(QPalette::PlaceholderText);
    } else {
        m_permissionLine->setText(u"Permission: not granted yet. After you allow it, quit and "
                                  "reopen Larkspindle."_s);
        QPalette palette;
        palette.setColor(QPalette::WindowText, orange);
        m_permissionLine->setPalette(palette);
        m_permissionLine->setForegroundRole(QPalette::WindowText);
    }

    m_outPath->setText(outDir());
    m_outPath->setToolTip(outDir());
    m_shotsPath->setText(u"Screenshots: "_s + shotsDir());
    m_shotsPath->setToolTip(shotsDir());

    const QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    const bool full = chosen.size() >= maxOpenButtons;
    const QString other = m_store->read(keys::otherApp);
    for (const auto& [key, box] : std::as_const(m_appBoxes)) {
        const bool ticked = chosen.contains(key);
        box->setChecked(ticked);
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
    if (direct == m_store->read(keys::directCapture))
        return;
    m_store->write(keys::directCapture, direct);
    if (direct && !m_permission->granted())
        m_permission->request();
    m_granted = m_permission->granted();
    refresh();
}

void SettingsWindow::toggleApp(const QString& key, bool ticked) {
    QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    if (ticked)
        chosen.insert(key);
    else
        chosen.remove(key);
    m_store->write(keys::openApps, storedChoice(chosen));
}

void SettingsWindow::changeFolder() {
    if (const std::optional<QString> path = m_dialogs->folder(this, outDir());
        path && !path->isEmpty())
        m_store->write(keys::outDir, *path);
}

void SettingsWindow::selectApp() {
    const std::optional<QString> path = m_dialogs->application(this, applicationsFolder);
    if (!path || path->isEmpty())
        return;
    m_store->write(keys::otherApp, *path);
    QSet<QString> chosen = chosenSet(m_store->read(keys::openApps));
    chosen.insert(otherKey);
    if (chosen.size() <= maxOpenButtons)
        m_store->write(keys::openApps, storedChoice(chosen));
}
