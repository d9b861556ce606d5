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
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

/// 5 points above and below a 40-point thumbnail.
constexpr int rowHeight = RowThumb::side + 10;

QString plural(qint64 n, const QString& unit) {
    return QString::number(n) + u' ' + unit + (n == 1 ? u""_s : u"s"_s) + u" ago"_s;
}

QString folderName(const QString& dir) {
    const QString name = QFileInfo(dir).fileName();
    return name.isEmpty() ? dir : name;
}

/// Paints only the row's background and selection; the row's widget draws the rest.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, rowHeight};
    }
};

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
                thumbCache().value(RowThumb::keyFor(path, changed(path))))
            drag->setPixmap(QPixmap::fromImage(thumb->scaled(
                RowThumb::side, RowThumb::side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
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
    , m_model(model) {
    follow(model->recents());
    connect(model, &Model::recentsChanged, this, [this] { follow(m_model->recents()); });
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
    case CaptionRole: {
        const QDateTime now = m_model->services().clock->now();
        const QDateTime added = addedDate(path);
        // An unreadable date stands as the earliest one; the age then falls back to now.
        const QDateTime when = added == earliestDate() ? now : added;
        return folderName(QFileInfo(path).absolutePath()) + u" · "_s + ageText(when, now);
    }
    case ChangedRole:
        return changed(path);
    default:
        return {};
    }
}

Qt::ItemFlags RecentList::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

void RecentList::touch() {
    if (!m_paths.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_paths.size()) - 1));
}

void RecentList::follow(const QStringList& paths) {
    m_following = true;
    const auto done = qScopeGuard([this] { m_following = false; });
    // Rows that left, from the bottom so the indexes above stay valid.
    for (int row = int(m_paths.size()) - 1; row >= 0; --row) {
        if (!paths.contains(m_paths.at(row))) {
            beginRemoveRows({}, row, row);
            m_paths.removeAt(row);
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
            endInsertRows();
        }
    }
    touch();
}

// RowWidget

RowWidget::RowWidget(QWidget* parent)
    : QWidget(parent)
    , m_thumb(new RowThumb({}, {}, this))
    , m_name(new ElidedLabel(Qt::ElideMiddle, this))
    , m_caption(new ElidedLabel(Qt::ElideRight, this))
    , m_busy(new Spinner(14, this)) {
    // Clicks, drags and the context menu belong to the list underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = m_caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_caption->setFont(small);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    m_busy->setToolTip(u"Getting the photo ready to drag"_s);
    m_busy->hide();

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addStretch();
    lines->addWidget(m_name);
    lines->addWidget(m_caption);
    lines->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 8, 5);
    row->setSpacing(8);
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
}

void RowWidget::setRow(const QString& path, const QString& caption, const QDateTime& changed) {
    if (m_thumb->url() != path)
        m_thumb->setUrl(path);
    if (m_thumb->changed() != changed)
        m_thumb->setChanged(changed);
    m_name->setText(QFileInfo(path).fileName());
    m_caption->setText(caption);
}

void RowWidget::setBusy(bool busy) {
    m_busy->setVisible(busy);
}

bool RowWidget::busy() const {
    return !m_busy->isHidden();
}

QString RowWidget::caption() const {
    return m_caption->text();
}

void RowWidget::setSelected(bool selected) {
    m_name->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
    m_caption->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
}

// ImageList

ImageList::ImageList(Model* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rows(new RecentList(model, this))
    , m_header(new QLabel(this)) {
    m_view = new DragListView(model, m_rows, this);
    m_view->setModel(m_rows);
    m_view->setItemDelegate(new RowDelegate(m_view));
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

    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ImageList::ensureRowWidgets);
    connect(m_rows, &QAbstractItemModel::dataChanged, this, &ImageList::ensureRowWidgets);
    // A pick is a row being selected, by a click or a key. Not the view's current row alone:
    // the view moves that to the first row on getting the focus when the current image is not
    // listed (one opened from elsewhere), and that must not replace it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                for (int row = 0; row < m_rows->rowCount(); ++row)
                    if (RowWidget* widget = rowWidget(row))
                        widget->setSelected(m_view->selectionModel()->isRowSelected(row));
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
        showBusy();
    });
    connect(model, &Model::currentChanged, this, [this] {
        showCurrent();
        showBusy();
    });
    connect(model, &Model::convertingChanged, this, &ImageList::showBusy);

    // Ages move on while the window stays open.
    auto* ages = new QTimer(this);
    ages->setInterval(60'000);
    connect(ages, &QTimer::timeout, m_rows, &RecentList::touch);
    ages->start();

    ensureRowWidgets();
    showHeader();
    showCurrent();
}

RowWidget* ImageList::rowWidget(int row) const {
    return qobject_cast<RowWidget*>(m_view->indexWidget(m_rows->index(row)));
}

QMenu* ImageList::menuFor(const QString& path) {
    auto* menu = new QMenu(this);
    menu->addAction(u"Open Containing Folder"_s, this,
                    [this, path] { m_model->services().fileManager->reveal(path); });
    menu->addSeparator();
    menu->addAction(u"Move to Trash"_s, this, [this, path] { m_model->trash(path); });
    return menu;
}

void ImageList::ensureRowWidgets() {
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const QModelIndex index = m_rows->index(row);
        auto* widget = qobject_cast<RowWidget*>(m_view->indexWidget(index));
        if (!widget) {
            widget = new RowWidget;
            m_view->setIndexWidget(index, widget);
            widget->setSelected(m_view->selectionModel()->isRowSelected(row));
        }
        const QString path = index.data(RecentList::PathRole).toString();
        const QDateTime changed = index.data(RecentList::ChangedRole).toDateTime();
        widget->setRow(path, index.data(RecentList::CaptionRole).toString(), changed);
        // Rows out of sight are made when the workers have nothing else to do; a row shown
        // asks again, more urgently.
        const QString key = RowThumb::keyFor(path, changed);
        if (!thumbCache().contains(key))
            ThumbQueue::instance()->request(key, path, Urgency::later);
    }
    showBusy();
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
    const std::optional<QString> current = m_model->current();
    for (int row = 0; row < m_rows->rowCount(); ++row)
        if (RowWidget* widget = rowWidget(row))
            widget->setBusy(m_model->converting() && current == m_rows->pathAt(row));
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
