#include "imagelist.h"

#include "locations.h"
#include "model.h"
#include "recent.h"
#include "rowthumb.h"
#include "smallwidgets.h"
#include "thumb.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString plural(qint64 n, const QString& unit) {
    return QString::number(n) + u' ' + unit + (n == 1 ? u""_s : u"s"_s) + u" ago"_s;
}

QString folderName(const QString& dir) {
    const QString name = QFileInfo(dir).fileName();
    return name.isEmpty() ? dir : name;
}

/// A list view whose rows drag out as the model's prepared file for them.
class DragListView : public QListView {
public:
    DragListView(Model* model, RecentList* rows, QWidget* parent)
        : QListView(parent)
        , m_model(model)
        , m_rows(rows) {}
    ~DragListView() override { setBusy(false); }

protected:
    // A right press only opens the row's menu: the view would make the row current first.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }

    // While a row's file is being prepared for a drag the button is still held: the rows
    // under the pointer are not picked as it moves.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_waiting) {
            event->accept();
            return;
        }
        QListView::mouseMoveEvent(event);
    }

    // Built when the drag starts. A file not prepared yet is prepared now, under a busy
    // pointer; the drag goes on once it is there, if the button is still held. Released before
    // then, the drag is over, and the next one finds the file ready.
    void startDrag(Qt::DropActions) override {
        const QString path = m_rows->pathAt(currentIndex().row());
        if (path.isEmpty() || m_waiting)
            return;
        m_waiting = true;
        m_model->dragWhenReady(path, this, [this, path](const std::optional<QString>& file) {
            const bool waited = m_busy;
            m_waiting = false;
            setBusy(false);
            if (file && (!waited || (QGuiApplication::mouseButtons() & Qt::LeftButton)))
                offer(path, *file);
        });
        setBusy(m_waiting);
    }

private:
    void offer(const QString& path, const QString& file) {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        if (const std::optional<QImage> thumb =
                thumbCache().value(rowthumb::keyFor(path, changed(path))))
            drag->setPixmap(QPixmap::fromImage(thumb->scaled(
                rowthumb::side, rowthumb::side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }

    void setBusy(bool busy) {
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    Model* m_model;
    RecentList* m_rows;
    bool m_waiting = false; ///< a drag waits for its file
    bool m_busy = false;    ///< the busy pointer is shown
};

} // namespace

QString ageText(const QDateTime& added, const QDateTime& now) {
    const qint64 seconds = added.secsTo(now);
    if (seconds < 60)
        return seconds < 1 ? u"now"_s : plural(seconds, u"second"_s);
    if (seconds < 3600)
        return plural(seconds / 60, u"minute"_s);
    if (seconds < 86400)
        return plural(seconds / 3600, u"hour"_s);
    const qint64 days = seconds / 86400;
    if (days == 1)
        return u"yesterday"_s;
    if (days < 7)
        return plural(days, u"day"_s);
    if (days < 31)
        return plural(days / 7, u"week"_s);
    if (days < 365)
        return plural(days / 30, u"month"_s);
    return plural(days / 365, u"year"_s);
}

QString sourcesHeader(const QStringList& dirs) {
    QStringList names;
    for (const QString& dir : dirs)
        names.append(folderName(dir));
    // QString's operator< compares UTF-16 code units: upper case before lower case.
    std::sort(names.begin(), names.end());
    return u"From "_s + names.join(u" and "_s);
}

QString sourcesTooltip(const QStringList& dirs) {
    QStringList sorted = dirs;
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u'\n');
}

// RecentList

RecentList::RecentList(Model* model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_thumbs(new RowThumbs(this)) {
    connect(m_thumbs, &RowThumbs::arrived, this,
            [this](int row) { Q_EMIT dataChanged(index(row), index(row), {ThumbRole}); });
    follow(model->recents());
    connect(model, &Model::recentsChanged, this, [this] { follow(m_model->recents()); });
    // Which row is busy follows the current image and the conversion.
    const auto busyMayMove = [this] {
        if (!m_paths.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_paths.size()) - 1), {BusyRole});
    };
    connect(model, &Model::currentChanged, this, busyMayMove);
    connect(model, &Model::convertingChanged, this, busyMayMove);
}

int RecentList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_paths.size());
}

QVariant RecentList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_paths.size())
        return {};
    const QString& path = m_paths.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QFileInfo(path).fileName();
    case Qt::ToolTipRole:
    case PathRole:
        return path;
    case CaptionRole:
        return m_facts.value(path).caption;
    case ChangedRole:
        return m_facts.value(path).changed;
    case ThumbRole:
        if (std::optional<QImage> thumb =
                thumbCache().value(rowthumb::keyFor(path, m_facts.value(path).changed)))
            return *thumb;
        return {};
    case BusyRole:
        return m_model->converting() && m_model->current() == path;
    default:
        return {};
    }
}

Qt::ItemFlags RecentList::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

void RecentList::touch() {
    for (const QString& path : std::as_const(m_paths))
        m_facts.insert(path, factsOf(path));
    askThumbs();
    if (!m_paths.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_paths.size()) - 1));
}

void RecentList::setOnScreen(int first, int last) {
    m_thumbs->setOnScreen(first, last);
}

RecentList::Facts RecentList::factsOf(const QString& path) const {
    const QDateTime now = m_model->services().clock->now();
    const QDateTime added = addedDate(path);
    // An unreadable date stands as the earliest one; the age then falls back to now.
    const QDateTime when = added == earliestDate() ? now : added;
    return {changed(path),
            folderName(QFileInfo(path).absolutePath()) + u" · "_s + ageText(when, now)};
}

void RecentList::askThumbs() {
    QList<RowThumbs::Row> rows;
    rows.reserve(m_paths.size());
    for (const QString& path : std::as_const(m_paths))
        rows.append({rowthumb::keyFor(path, m_facts.value(path).changed), path});
    m_thumbs->setRows(rows);
}

void RecentList::follow(const QStringList& paths) {
    m_following = true;
    const auto done = qScopeGuard([this] { m_following = false; });
    // Rows that left, from the bottom so the indexes above stay valid.
    for (int row = int(m_paths.size()) - 1; row >= 0; --row) {
        if (!paths.contains(m_paths.at(row))) {
            beginRemoveRows({}, row, row);
            m_facts.remove(m_paths.takeAt(row));
            endRemoveRows();
        }
    }
    // Then, top to bottom, move each staying row into place or insert the new one.
    for (int row = 0; row < paths.size(); ++row) {
        const QString& path = paths.at(row);
        if (row < m_paths.size() && m_paths.at(row) == path)
            continue;
        const int from = int(m_paths.indexOf(path, row));
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, row);
            m_paths.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_paths.insert(row, path);
            m_facts.insert(path, factsOf(path));
            endInsertRows();
        }
    }
    touch();
}

// RowDelegate

RowDelegate::Layout RowDelegate::layout(const QRect& row, int nameHeight, int captionHeight,
                                        bool busy) {
    // Margins of 6 left, 8 right and 5 above and below; 8 between the thumbnail, the text and
    // the indicator; 1 between the two lines, which stand in the middle of the height, any odd
    // pixel above them.
    const QRect inner = row.adjusted(6, 5, -8, -5);
    const int side = rowthumb::side;
    Layout l;
    l.thumb = QRect(inner.left(), inner.top() + (inner.height() - side) / 2, side, side);
    l.busy = QRect(inner.right() + 1 - busySide, inner.top() + (inner.height() - busySide) / 2,
                   busySide, busySide);
    const int left = l.thumb.right() + 1 + 8;
    const int right = busy ? l.busy.left() - 8 : inner.right() + 1;
    const int spare = std::max(0, inner.height() - (nameHeight + 1 + captionHeight));
    const int top = inner.top() + (spare + 1) / 2;
    l.name = QRect(left, top, right - left, nameHeight);
    l.caption = QRect(left, top + nameHeight + 1, right - left, captionHeight);
    return l;
}

QFont RowDelegate::captionFont(const QFont& font) {
    QFont small = font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    // The style draws the background, the selection and the focus frame; the parts are ours.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    const bool busy = index.data(RecentList::BusyRole).toBool();
    const QFont small = captionFont(option.font);
    const QFontMetrics nameMetrics(option.font), captionMetrics(small);
    const Layout l = layout(option.rect, nameMetrics.height(), captionMetrics.height(), busy);

    const QVariant thumb = index.data(RecentList::ThumbRole);
    rowthumb::paint(*painter, l.thumb,
                    thumb.isValid() ? std::optional(thumb.value<QImage>()) : std::nullopt,
                    option.palette.color(group, QPalette::PlaceholderText));

    painter->save();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::WindowText));
    painter->drawText(l.name, flags,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                             Qt::ElideMiddle, l.name.width()));
    painter->setFont(small);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText
                                                         : QPalette::PlaceholderText));
    painter->drawText(l.caption, flags,
                      captionMetrics.elidedText(index.data(RecentList::CaptionRole).toString(),
                                                Qt::ElideRight, l.caption.width()));
    painter->restore();

    if (busy)
        paintSpinner(*painter, l.busy, m_turn, option.palette.color(group, QPalette::WindowText));
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {100, rowHeight};
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QRect indicator = layout(option.rect, 0, 0, true).busy;
    if (event && event->type() == QEvent::ToolTip && index.data(RecentList::BusyRole).toBool() &&
        indicator.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Getting the photo ready to drag"_s, view,
                           indicator);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ImageList

ImageList::ImageList(Model* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rows(new RecentList(model, this))
    , m_header(new QLabel(this))
    , m_turn(new QVariantAnimation(this))
    , m_onScreen(new QTimer(this)) {
    m_view = new DragListView(model, m_rows, this);
    m_view->setModel(m_rows);
    m_delegate = new RowDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setUniformItemSizes(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->setDefaultDropAction(Qt::CopyAction);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAccessibleName(u"Recent images"_s);

    QFont bold = m_header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.9);
    m_header->setFont(bold);
    m_header->setForegroundRole(QPalette::PlaceholderText);
    m_header->setContentsMargins(10, 8, 10, 4);
    // "From Downloads and Screenshots" is wider than the list's ideal width.
    m_header->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_view, 1);

    // A pick is a row being selected, by a click or a key. Not the view's current row alone:
    // the view moves that to the first row on getting the focus when the current image is not
    // listed (one opened from elsewhere), and that must not replace it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.indexes().isEmpty())
                    picked(selected.indexes().first());
            });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QString path = m_rows->pathAt(m_view->indexAt(at).row());
        if (path.isEmpty())
            return;
        QMenu* menu = menuFor(path);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_view->viewport()->mapToGlobal(at));
    });

    connect(model, &Model::recentsChanged, this, [this] {
        showHeader();
        showCurrent();
    });
    connect(model, &Model::currentChanged, this, &ImageList::showCurrent);

    // The busy indicators turn while any row is busy, repainting those rows alone.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& degrees) { turnBusy(degrees.toDouble()); });
    connect(m_rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(RecentList::BusyRole))
                    showBusy();
            });
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &ImageList::showBusy);

    // Which rows are on screen is asked once the view has laid them out, after any number of
    // changes in one go.
    m_onScreen->setSingleShot(true);
    m_onScreen->setInterval(0);
    connect(m_onScreen, &QTimer::timeout, this, &ImageList::showOnScreen);
    const auto scheduleOnScreen = [this] { m_onScreen->start(); };
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, scheduleOnScreen);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, scheduleOnScreen);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, scheduleOnScreen);
    connect(m_rows, &QAbstractItemModel::rowsMoved, this, scheduleOnScreen);
    connect(m_rows, &QAbstractItemModel::dataChanged, this, scheduleOnScreen);
    m_view->viewport()->installEventFilter(this);

    // Ages move on while the window stays open.
    auto* ages = new QTimer(this);
    ages->setInterval(60'000);
    connect(ages, &QTimer::timeout, m_rows, &RecentList::touch);
    ages->start();

    showHeader();
    showCurrent();
    showBusy();
}

bool ImageList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::Resize))
        m_onScreen->start();
    return QWidget::eventFilter(watched, event);
}

QMenu* ImageList::menuFor(const QString& path) {
    auto* menu = new QMenu(this);
    menu->addAction(u"Open Containing Folder"_s, this,
                    [this, path] { m_model->services().fileManager->reveal(path); });
    menu->addSeparator();
    menu->addAction(u"Move to Trash"_s, this, [this, path] { m_model->trash(path); });
    return menu;
}

void ImageList::showHeader() {
    const QStringList dirs = sourceDirs();
    m_header->setText(sourcesHeader(dirs));
    m_header->setToolTip(sourcesTooltip(dirs));
}

void ImageList::showCurrent() {
    const std::optional<QString> current = m_model->current();
    const int row = current ? m_rows->rowOf(*current) : -1;
    QItemSelectionModel* selection = m_view->selectionModel();
    m_following = true;
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = m_rows->index(row);
        if (selection->currentIndex() != index || !selection->isSelected(index))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(index);
    }
    m_following = false;
}

void ImageList::showBusy() {
    bool any = false;
    for (int row = 0; row < m_rows->rowCount() && !any; ++row)
        any = m_rows->index(row).data(RecentList::BusyRole).toBool();
    if (any && m_turn->state() != QAbstractAnimation::Running)
        m_turn->start();
    else if (!any)
        m_turn->stop();
}

void ImageList::turnBusy(qreal degrees) {
    m_delegate->setTurn(degrees);
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const QModelIndex index = m_rows->index(row);
        if (index.data(RecentList::BusyRole).toBool())
            m_view->viewport()->update(
                RowDelegate::layout(m_view->visualRect(index), 0, 0, true).busy);
    }
}

void ImageList::showOnScreen() {
    int first = 0, last = -1;
    if (m_view->viewport()->isVisible()) {
        const QRect shown = m_view->viewport()->rect();
        for (int row = 0; row < m_rows->rowCount(); ++row) {
            if (!m_view->visualRect(m_rows->index(row)).intersects(shown))
                continue;
            if (last < first)
                first = row;
            last = row;
        }
    }
    m_rows->setOnScreen(first, last);
}

void ImageList::picked(const QModelIndex& index) {
    // A view gives the current row's neighbour the selection when that row leaves; which image
    // follows a vanished one is the model's to decide.
    if (m_following || m_rows->following() || !index.isValid())
        return;
    const QString path = m_rows->pathAt(index.row());
    // Picking the image already shown keeps it as it is, edits and all.
    if (path.isEmpty() || m_model->current() == path)
        return;
    m_model->setCurrent(path);
}
