/*
 * Lays out the main view and keeps it in step with the model and the preferences. Input goes from
 * a control to the model or the store; their change signals come back to showModel() and
 * showPrefs(), which set the controls anew. The controls are connected through signals that
 * setChecked() and setCurrentIndex() do not raise, so this does not feed back. The row with the
 * save button places its own children: it picks one of three arrangements by width, shortens names
 * when even the last is too narrow, and fixes its own height. Dropped files pass from the right
 * pane to dropped(), which filters them.
 */
#include "contentview.h"

#include "accessible.h"
#include "files.h"
#include "imagelist.h"
#include "locations.h"
#include "model.h"
#include "preferences.h"
#include "previewarea.h"
#include "smallwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int itemGap = 12; ///< between toolbar items
constexpr int lineGap = 8;  ///< between the two lines of arrangements 2 and 3
constexpr int statusHeight = 24;
constexpr int listMin = 180, listIdeal = 220, listMax = 320, editorMin = 640;
constexpr std::array<int, 4> maxEdges{0, 1024, 1600, 2048};

// Lines and tool buttons are made without a parent; adding them to a widget's layout gives them
// one, and with it an owner.
QFrame* line(QFrame::Shape shape) {
    auto* frame = new QFrame;
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    if (shape == QFrame::VLine)
        frame->setFixedHeight(18);
    return frame;
}

QToolButton* toolButton(const QString& text, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::StrongFocus);
    if (text.isEmpty())
        button->setAccessibleName(tip);
    return button;
}

/// The right pane: takes file drops for the editor.
class EditorPane : public QWidget {
public:
    explicit EditorPane(ContentView* content)
        : m_content(content) {
        setAcceptDrops(true);
    }

protected:
    // Whatever carries URLs is accepted here, local or not; dropped() decides what is used.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        event->acceptProposedAction();
        m_content->dropped(event->mimeData()->urls());
    }

private:
    ContentView* m_content;
};

/// The status line's band: the text colour at 5 % over the window.
class StatusBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.05f);
        p.fillRect(rect(), tint);
    }
};

} // namespace

// Arrangement 1 puts everything on one line, 2 moves the Open buttons to a second line, and 3 does
// so with short labels. With trash 120, save 140 and openLong 300, one line needs 120 + 24 + 140 +
// 12 + 300 = 596. The second needs the larger of 284 and 312, so 312; anything narrower gives 3.
// Without Open buttons openLong is 0 and the result is 1 or 3.
int arrangementFor(int width, int trash, int save, int openLong) {
    // The flexible space counts as an item: a gap on each side of it.
    const int open = openLong > 0 ? itemGap + openLong : 0;
    if (trash + 2 * itemGap + save + open <= width)
        return 1;
    const int first = trash + 2 * itemGap + save;
    if (std::max(first, openLong + itemGap) <= width)
        return 2;
    // Short labels are the last resort: they are used even when they do not fit either.
    return 3;
}

// SaveRow

SaveRow::SaveRow(QWidget* parent)
    : QWidget(parent)
    , m_trash(new QCheckBox(u"Trash original"_s, this))
    , m_save(new QPushButton(u"Save and copy"_s, this)) {
    m_trash->setToolTip(u"After saving, move the original screenshot or photo to the Trash"_s);
    m_save->setIcon(themeIcon({u"edit-copy"_s}, drawCopy));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No Open buttons exist yet, so this height comes from the check box and the save button
    // alone; setApps() has it worked out again.
    setFixedHeight(lineHeight());
}

QList<QPushButton*> SaveRow::openButtons() const {
    return m_arrangement == 3 ? m_short : m_long;
}

void SaveRow::setApps(const QList<OpenApp>& apps, const Launcher& launcher,
                      const std::function<void(const OpenApp&)>& pressed) {
    // The lists are emptied along with the buttons, as relayout() walks both and must not meet a
    // deleted one. From here on m_apps, m_missing, m_long and m_short share one index per
    // application.
    qDeleteAll(m_long);
    qDeleteAll(m_short);
    m_long.clear();
    m_short.clear();
    m_apps = apps;
    m_missing.clear();
    for (const OpenApp& app : apps) {
        const QString name = shownName(app, launcher);
        const std::optional<QString> missing = missingNote(app, launcher);
        // A note means the application is missing: it becomes the tip, and enableApps() keeps both
        // buttons disabled whatever its caller answers.
        m_missing.append(missing.has_value());
        const QString tip =
            missing          ? *missing
            : app.opensImage ? u"Open the prepared image in %1"_s.arg(name)
            : app.web ? u"Bring %1 to the front to paste the image (opens the website if the "
                        u"app is not installed)"_s.arg(name)
                      : u"Bring %1 to the front to paste the image"_s.arg(name);
        // Each application gets two buttons, a long "Open X" and a short "X", so a change of width
        // only swaps which of them is visible.
        for (auto [list, text] :
             {std::pair{&m_long, u"Open "_s + name}, std::pair{&m_short, name}}) {
            auto* button = new QPushButton(this);
            setLabel(button, text);
            button->setToolTip(tip);
            // The application and the callback are copied into the handler, because it outlives
            // this call and the list passed in.
            connect(button, &QPushButton::clicked, this, [app, pressed] { pressed(app); });
            list->append(button);
        }
    }
    relayout();
    updateGeometry();
}

void SaveRow::enableApps(const std::function<bool(const OpenApp&)>& enabled) {
    for (qsizetype i = 0; i < m_apps.size(); ++i) {
        const bool on = enabled(m_apps.at(i)) && !m_missing.at(i);
        m_long.at(i)->setEnabled(on);
        m_short.at(i)->setEnabled(on);
    }
}

void SaveRow::setLabel(QPushButton* button, const QString& text) {
    // The full name is kept as a property because the visible text may be shortened later and has
    // its ampersands doubled. fit() and the width functions start from the property.
    button->setProperty(fullTextProperty, text);
    button->setAccessibleName(text);
    // An ampersand in an application's name is a letter, not a keyboard shortcut.
    button->setText(QString(text).replace(u'&', u"&&"_s));
}

QString SaveRow::fullText(const QPushButton* button) {
    return button->property(fullTextProperty).toString();
}

// The size hint less the text now shown leaves the padding, to which the full text is added, so a
// shortened label still reports its full width. A hint of 90 with 50 of shown text and 130 of full
// text gives 40 + 130 = 170.
int SaveRow::naturalWidth(const QPushButton* button) {
    return button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text()) +
           button->fontMetrics().horizontalAdvance(
               QString(fullText(button)).replace(u'&', u"&&"_s));
}

int SaveRow::leastWidth(const QPushButton* button) {
    const int padding =
        button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text());
    // A name narrower than the sample needs no more than its own width, hence the smaller of the
    // two.
    return std::min(naturalWidth(button),
                    padding + button->fontMetrics().horizontalAdvance(u"Mmm…"_s));
}

void SaveRow::fit(const QList<QPushButton*>& buttons, int width) {
    // Full names come back first: the row may have grown since it was last shortened, and the sums
    // below need the unshortened widths.
    for (QPushButton* b : buttons)
        setLabel(b, fullText(b));
    if (buttons.isEmpty() || rowWidth(buttons) <= width)
        return;
    // The narrow buttons keep their names; the wide ones share what is left equally.
    QList<int> natural;
    for (const QPushButton* b : buttons)
        natural << naturalWidth(b);
    // From narrow to wide, each width is held against an equal share of the room left. Widths of
    // 60, 150 and 200 in a row of 284 have 260 after two gaps. 60 is within the share of 86 and is
    // taken off; 150 exceeds 200 / 2, so the cap is 100. The row becomes 60 + 100 + 100 plus gaps,
    // again 284.
    std::sort(natural.begin(), natural.end());
    int room = std::max(0, width - itemGap * int(buttons.size() - 1));
    int cap = 0;
    for (qsizetype i = 0; i < natural.size(); ++i) {
        const int share = room / int(natural.size() - i);
        if (natural.at(i) > share) {
            cap = share;
            break;
        }
        room -= natural.at(i);
    }
    for (QPushButton* b : buttons) {
        if (b->sizeHint().width() <= cap)
            continue;
        const QString full = fullText(b);
        const QFontMetrics metrics = b->fontMetrics();
        const int padding = b->sizeHint().width() - metrics.horizontalAdvance(b->text());
        // Each try takes 2 off the text width and asks for the size hint again, because the hint
        // is what relayout() places by. It stops at the cap, or at leastWidth() where that is
        // larger.
        for (int space = cap - padding; space > 0; space -= 2) {
            // The name is shortened before its ampersands are doubled, so the cut cannot fall
            // inside a doubled one.
            b->setText(metrics.elidedText(full, Qt::ElideRight, space).replace(u'&', u"&&"_s));
            if (b->sizeHint().width() <= std::max(cap, leastWidth(b)))
                break;
        }
    }
}

// Adds the size hints as they are now, shortened labels included, so relayout() has to call fit()
// before it relies on this.
int SaveRow::rowWidth(const QList<QPushButton*>& buttons) const {
    int width = 0;
    for (const QPushButton* b : buttons)
        width += b->sizeHint().width();
    return buttons.isEmpty() ? 0 : width + itemGap * int(buttons.size() - 1);
}

// Adds the widths of the full names instead, so a shortened label does not influence which
// arrangement is chosen.
int SaveRow::naturalRowWidth(const QList<QPushButton*>& buttons) {
    int width = 0;
    for (const QPushButton* b : buttons)
        width += naturalWidth(b);
    return buttons.isEmpty() ? 0 : width + itemGap * int(buttons.size() - 1);
}

int SaveRow::lineHeight() const {
    int height = std::max(m_trash->sizeHint().height(), m_save->sizeHint().height());
    for (const QPushButton* b : m_long)
        height = std::max(height, b->sizeHint().height());
    return height;
}

int SaveRow::choose(int width) const {
    return arrangementFor(width, m_trash->sizeHint().width(), m_save->sizeHint().width(),
                          naturalRowWidth(m_long));
}

QSize SaveRow::sizeHint() const {
    const int open = m_long.isEmpty() ? 0 : itemGap + naturalRowWidth(m_long);
    return {m_trash->sizeHint().width() + 2 * itemGap + m_save->sizeHint().width() + open,
            lineHeight()};
}

QSize SaveRow::minimumSizeHint() const {
    // The Open buttons' names are shortened rather than widen the window.
    const int first = m_trash->sizeHint().width() + 2 * itemGap + m_save->sizeHint().width();
    int open = 0;
    // The least width is that of arrangement 3 with its names cut short. The height counts a
    // single line; the fixed height set in relayout() takes precedence over it.
    for (const QPushButton* b : m_short)
        open += leastWidth(b);
    open += m_short.isEmpty() ? 0 : itemGap * int(m_short.size() - 1);
    return {std::max(first, open), lineHeight()};
}

void SaveRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void SaveRow::relayout() {
    m_arrangement = choose(width());
    const int h = lineHeight();
    const int lines = m_arrangement == 1 || m_apps.isEmpty() ? 1 : 2;
    const int height = lines * h + (lines - 1) * lineGap;
    // A new fixed height can bring another resize event and so another call. The width is the same
    // then, the same height comes out, and this comparison ends the round.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);

    // Gives a widget its hinted size, centred in its line: a hint of 22 in a line of 30 starts 4
    // down.
    const auto place = [h](QWidget* w, int x, int y) {
        const QSize s = w->sizeHint();
        w->setGeometry(x, y + (h - s.height()) / 2, s.width(), s.height());
    };
    const QList<QPushButton*> shown = m_arrangement == 3 ? m_short : m_long;
    for (QPushButton* b : m_long + m_short)
        b->setVisible(shown.contains(b));
    // Labels are shortened before the buttons are placed, because rowWidth() reads their size
    // hints. Arrangements 1 and 2 are chosen only when the long labels fit, so just the short ones
    // are ever cut.
    fit(shown, width());

    place(m_trash, 0, 0);
    int right = width();
    int openY = 0;
    if (lines == 2) {
        openY = h + lineGap;
    } else {
        // On one line the save button ends a gap before the Open buttons: at a width of 700 with
        // 300 of buttons it ends at 388 and they start at 400. On two lines it ends at the right
        // edge.
        right -= rowWidth(shown) + (shown.isEmpty() ? 0 : itemGap);
    }
    place(m_save, right - m_save->sizeHint().width(), 0);
    int x = width() - rowWidth(shown);
    for (QPushButton* b : shown) {
        place(b, x, openY);
        x += b->sizeHint().width() + itemGap;
    }
}

// ContentView

ContentView::ContentView(Model* model, PreferenceStore* prefs, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_model(model)
    , m_prefs(prefs)
    , m_list(new ImageList(model, this)) {
    m_list->setMinimumWidth(listMin);
    m_list->setMaximumWidth(listMax);

    m_editor = new EditorPane(this);
    m_editor->setMinimumWidth(editorMin);
    m_preview = new PreviewArea(model, m_editor);
    auto* stack = new QVBoxLayout(m_editor);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildEditRow());
    stack->addWidget(line(QFrame::HLine));
    stack->addWidget(m_preview, 1);
    stack->addWidget(buildToolbar());

    addWidget(m_list);
    addWidget(m_editor);
    setCollapsible(0, false);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({listIdeal, 1000});
    setChildrenCollapsible(false);
    // buildEditRow() and buildToolbar() create most of these parts, so this has to come after
    // both. The names let findChild() reach them.
    for (const auto& [part, name] :
         std::initializer_list<std::pair<QObject*, QString>>{{m_list, u"list"_s},
                                                             {m_editor, u"editor"_s},
                                                             {m_preview, u"preview"_s},
                                                             {m_editRow, u"editRow"_s},
                                                             {m_clear, u"clearMarkup"_s},
                                                             {m_rotate, u"rotate"_s},
                                                             {m_tools, u"tools"_s},
                                                             {m_capture, u"capture"_s},
                                                             {m_enhance, u"enhance"_s},
                                                             {m_jpeg, u"jpeg"_s},
                                                             {m_maxEdge, u"maxEdge"_s},
                                                             {m_snaps, u"snaps"_s},
                                                             {m_settings, u"settings"_s},
                                                             {m_saveRow, u"saveRow"_s},
                                                             {m_status, u"status"_s},
                                                             {m_waiting, u"waiting"_s}})
        part->setObjectName(name);

    // Each of these signals sets all the controls again, so showModel() need not know what
    // changed. It may run several times for one action, as with "Clear markup".
    for (auto signal :
         {&Model::currentChanged, &Model::marksChanged, &Model::toolChanged, &Model::enhanceChanged,
          &Model::jpegChanged, &Model::maxEdgeChanged, &Model::statusChanged,
          &Model::waitingChanged, &Model::editingChanged, &Model::savingChanged})
        connect(model, signal, this, &ContentView::showModel);
    connect(prefs, &PreferenceStore::changed, this, &ContentView::showPrefs);
    // A window that is not visible is skipped, as showEvent() refreshes it at its next showing.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible())
            m_model->refreshOffThread();
    });
    // showPrefs() makes the Open buttons and showModel() enables them, hence the order.
    showPrefs();
    showModel();
}

QWidget* ContentView::buildEditRow() {
    m_editRow = new QWidget;
    m_clear = new QPushButton(u"Clear markup"_s);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // All three are reset together, so that neither the picked nor the edited mark is left
        // over from the marks just removed.
        m_model->setMarks({});
        m_model->setPicked(std::nullopt);
        m_model->setEditing(std::nullopt);
    });
    m_rotate = toolButton(u"Rotate"_s, themeIcon({u"object-rotate-right"_s}, drawRotate),
                          u"Turn the image a quarter turn clockwise"_s);
    connect(m_rotate, &QToolButton::clicked, this,
            [this] { m_preview->animated([this] { m_model->rotate(); }); });

    auto* segments = new SegmentGroup;
    segments->setAccessibleName(u"Tool"_s);
    segments->setToolTip(
        u"What a drag on the image does: select an area to crop, draw a red oval, or add red text"_s);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    const std::array<std::pair<QString, Tool>, 3> choices{std::pair{u"Crop"_s, Tool::crop},
                                                          std::pair{u"Oval"_s, Tool::oval},
                                                          std::pair{u"Text"_s, Tool::text}};
    for (const auto& [label, tool] : choices) {
        auto* button = new SegmentButton;
        button->setText(label);
        button->setCheckable(true);
        button->setToolTip(segments->toolTip());
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumWidth(52);
        // The tool's number is the button's id: idClicked turns it back into a Tool, and
        // showModel() finds the button to check by the same number.
        m_tools->addButton(button, int(tool));
        segmentRow->addWidget(button);
    }
    connect(m_tools, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->setTool(Tool(id)); });

    auto* row = new QHBoxLayout(m_editRow);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(m_clear);
    row->addWidget(m_rotate);
    row->addWidget(segments);
    return m_editRow;
}

QWidget* ContentView::buildToolbar() {
    auto* bar = new QWidget;

    m_capture = toolButton(u"Capture"_s, themeIcon({u"camera-photo"_s}, drawCamera),
                           u"Take a new screenshot of an area and load it here"_s);
    connect(m_capture, &QToolButton::clicked, this,
            [this] { m_model->capture(m_prefs->read(keys::directCapture)); });
    m_enhance = new QCheckBox(u"Colour correct"_s);
    // Unlike toggled, clicked is not emitted by setChecked(), so showModel() can set the boxes
    // without writing back to the model.
    connect(m_enhance, &QCheckBox::clicked, m_model, &Model::setEnhance);
    m_jpeg = new QCheckBox(u"JPEG"_s);
    connect(m_jpeg, &QCheckBox::clicked, m_model, &Model::setJpeg);
    auto* maxEdgeLabel = new QLabel(u"Max edge"_s);
    m_maxEdge = new NamedComboBox;
    m_maxEdge->setAccessibleName(u"Max edge"_s);
    maxEdgeLabel->setBuddy(m_maxEdge);
    // Each entry carries its number as item data: 1600 reads "1600 px" and 0 reads "Original". The
    // handler and showModel() go by the data, not by the text.
    for (const int edge : maxEdges)
        m_maxEdge->addItem(edge ? u"%1 px"_s.arg(edge) : u"Original"_s, edge);
    connect(m_maxEdge, &QComboBox::activated, this,
            [this](int index) { m_model->setMaxEdge(m_maxEdge->itemData(index).toInt()); });
    m_snaps = toolButton(u"Snaps"_s, themeIcon({u"folder"_s}, drawFolder),
                         u"Open the folder where prepared images are saved"_s);
    connect(m_snaps, &QToolButton::clicked, this, &ContentView::openSnaps);
    m_settings = toolButton({}, themeIcon({u"emblem-system"_s, u"preferences-system"_s}, drawGear),
                            u"Settings"_s);
    connect(m_settings, &QToolButton::clicked, this, &ContentView::settingsRequested);

    auto* first = new QHBoxLayout;
    first->setSpacing(itemGap);
    first->addWidget(m_capture);
    first->addWidget(line(QFrame::VLine));
    first->addWidget(m_enhance);
    first->addWidget(m_jpeg);
    auto* maxEdge = new QHBoxLayout;
    maxEdge->setSpacing(6);
    maxEdge->addWidget(maxEdgeLabel);
    maxEdge->addWidget(m_maxEdge);
    first->addLayout(maxEdge);
    first->addStretch(1);
    first->addWidget(m_snaps);
    first->addWidget(m_settings);

    m_saveRow = new SaveRow;
    // The box writes to the store and the save button reads the store at the click, so the two
    // meet only there.
    connect(m_saveRow->trash(), &QCheckBox::clicked, this,
            [this](bool on) { m_prefs->write(keys::trashOriginal, on); });
    connect(m_saveRow->save(), &QPushButton::clicked, this,
            [this] { m_model->save(m_prefs->read(keys::trashOriginal)); });

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(14, 10, 14, 10);
    controls->setSpacing(10);
    controls->addLayout(first);
    controls->addWidget(m_saveRow);

    auto* band = new StatusBand;
    band->setFixedHeight(statusHeight);
    m_waiting = new Spinner(12, band);
    m_status = new ElidedLabel(Qt::ElideRight, band);
    QFont footnote = m_status->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    m_status->setFont(footnote);
    auto* statusRow = new QHBoxLayout(band);
    statusRow->setContentsMargins(14, 0, 14, 0);
    statusRow->setSpacing(6);
    statusRow->addWidget(m_waiting);
    statusRow->addWidget(m_status, 1);

    auto* stack = new QVBoxLayout(bar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(line(QFrame::HLine));
    stack->addLayout(controls);
    stack->addWidget(line(QFrame::HLine));
    stack->addWidget(band);
    return bar;
}

void ContentView::showModel() {
    const bool current = m_model->current().has_value();
    m_editRow->setEnabled(current);
    m_clear->setVisible(!m_model->marks().isEmpty());
    if (QAbstractButton* tool = m_tools->button(int(m_model->tool())))
        tool->setChecked(true);
    m_enhance->setChecked(m_model->enhance());
    m_jpeg->setChecked(m_model->jpeg());
    const int edge = m_maxEdge->findData(m_model->maxEdge());
    // findData() gives -1 for a value that is not in the list, and the box then shows no choice.
    m_maxEdge->setCurrentIndex(edge);
    m_saveRow->save()->setEnabled(current);
    // The default button on Return only while no text mark is typed into.
    m_saveRow->save()->setDefault(!m_model->editing());
    // Buttons that open the prepared image need a current one; those that only bring an
    // application to the front work without.
    m_saveRow->enableApps([current](const OpenApp& app) { return current || !app.opensImage; });
    m_status->setText(m_model->status());
    m_status->setForegroundRole(m_model->waiting() ? QPalette::WindowText
                                                   : QPalette::PlaceholderText);
    // The same spinner while a save is being written; its text comes when it is done.
    m_waiting->setVisible(m_model->waiting() || m_model->saving());
    m_waiting->setToolTip(m_model->saving() ? u"Saving…"_s : QString());
}

void ContentView::showPrefs() {
    m_saveRow->trash()->setChecked(m_prefs->read(keys::trashOriginal));
    const QString shown = m_prefs->read(keys::openApps);
    const QString other = m_prefs->read(keys::otherApp);
    // The line break keeps the two parts apart, so "ab" with "c" does not look like "a" with "bc".
    // An unchanged key spares the buttons from being deleted and made again.
    const QString key = shown + u'\n' + other;
    if (key == m_shownApps)
        return;
    m_shownApps = key;
    // The handlers below keep this plain pointer, so the launcher must live at least as long as
    // the Open buttons.
    Launcher* launcher = m_model->services().launcher.get();
    m_saveRow->setApps(openButtons(shown, other, *launcher), *launcher,
                       [this, launcher](const OpenApp& app) {
                           // The current image is looked up at the press, not when the button is
                           // made. Without one, or for an application that opens no image,
                           // openApp() gets no file.
                           const std::optional<QString> current = m_model->current();
                           if (!app.opensImage || !current) {
                               openApp(app, std::nullopt, *launcher);
                               return;
                           }
                           // Prepared on a worker when it is not ready yet: the viewer opens
                           // once the file is there, and the window never waits for it.
                           m_model->dragWhenReady(
                               *current, this, [app, launcher](const std::optional<QString>& file) {
                                   openApp(app, file, *launcher);
                               });
                       });
    // New buttons start out enabled, so the model's state has to be applied to them.
    showModel();
}

void ContentView::openSnaps() {
    const QString dir = outDir();
    try {
        files::makeFolder(dir);
    } catch (const std::exception&) {
        // Opening the folder then shows what is wrong, or nothing; there is no message.
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void ContentView::saveByKey() {
    // The key does nothing while a text mark is typed into or saving is disabled. click() is used
    // rather than the model, so key and mouse share one handler and its reading of the trash
    // setting.
    if (m_model->editing() || !m_saveRow->save()->isEnabled())
        return;
    m_saveRow->save()->click();
}

void ContentView::cancelByKey() {
    m_preview->animated([this] { m_model->cancelCrop(); });
}

void ContentView::dropped(const QList<QUrl>& urls) {
    // Only the first URL counts: others in the same drop are ignored, and a first one that is not
    // local ends it even when a local one follows.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    // Names that are not UTF-8 keep their bytes this way.
    const QString path = files::fromUrl(urls.first());
    // A prepared drag-out file dragged back must not replace the image it came from. The
    // folder itself is compared, so a sibling like "drag-old" is not taken for it.
    const QString drag = dragDir();
    // The equality covers the folder itself, and the added slash whatever lies below it.
    if (path == drag || path.startsWith(drag + u'/'))
        return;
    m_model->setCurrent(path);
}

void ContentView::showEvent(QShowEvent* event) {
    QSplitter::showEvent(event);
    // Every showing counts, the window system's own (restored from minimised) too.
    m_model->refresh();
}
