#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class Model;
class QLabel;
class QTimer;
class QVariantAnimation;
class RowThumbs;

/// How long ago `added` lies before `now`, as a short English phrase: "now", "5 minutes ago",
/// "yesterday", "3 days ago", "2 weeks ago". A date after `now` reads as "now".
[[nodiscard]] QString ageText(const QDateTime& added, const QDateTime& now);

/// The list's section header for the source folders `dirs`: "From " and their names (last
/// path components) sorted by code point and joined by " and ".
[[nodiscard]] QString sourcesHeader(const QStringList& dirs);
/// Its tooltip: the full paths, sorted, one per line.
[[nodiscard]] QString sourcesTooltip(const QStringList& dirs);

/// `m.recents` as list rows, one per file path. A new list is applied as removals, moves and
/// insertions, so rows that stay keep their place in views and the selection.
class RecentList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        CaptionRole, ///< "{folder} · {age}", as of the last touch()
        ChangedRole, ///< the file's modification date, as of the last touch()
        ThumbRole,   ///< the thumbnail QImage, invalid while there is none
        BusyRole,    ///< whether the row's drag-out file is being prepared
    };

    explicit RecentList(Model* model, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The row of `path`, -1 when it is not listed.
    [[nodiscard]] int rowOf(const QString& path) const { return int(m_paths.indexOf(path)); }
    [[nodiscard]] QString pathAt(int row) const { return m_paths.value(row); }

    /// Re-reads the ages and change dates of every row, and asks again for the thumbnails
    /// that could not be made.
    void touch();

    /// Rows `first` to `last`, both included, are on screen (none when `last` < `first`):
    /// their thumbnails are made before the others.
    void setOnScreen(int first, int last);

    /// Whether a new list is being applied: a view's current row that moves meanwhile moves
    /// because its row left, not because anyone picked another one.
    [[nodiscard]] bool following() const { return m_following; }

private:
    /// What a row shows of its file, read from the disk and the clock when the row comes or
    /// is touched rather than each time it is painted.
    struct Facts {
        QDateTime changed;
        QString caption;
    };
    [[nodiscard]] Facts factsOf(const QString& path) const;
    void follow(const QStringList& paths);
    void askThumbs();

    Model* m_model;
    RowThumbs* m_thumbs;
    QStringList m_paths;
    QHash<QString, Facts> m_facts; ///< by path
    bool m_following = false;
};

/// Paints a RecentList row: the thumbnail, the name shortened in the middle,
/// "{folder} · {age}" below it in a smaller font and, while BusyRole holds, a turning busy
/// indicator at the right end.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    /// Where a row's parts go, in the coordinates of the row's rectangle (the viewport's).
    struct Layout {
        QRect thumb;
        QRect name;
        QRect caption;
        QRect busy; ///< where the indicator goes while the row is busy
    };
    /// The parts of `row` for text lines `nameHeight` and `captionHeight` high; the text
    /// gives the busy indicator room only while `busy`.
    [[nodiscard]] static Layout layout(const QRect& row, int nameHeight, int captionHeight,
                                       bool busy);
    /// The caption's font for a row in `font`.
    [[nodiscard]] static QFont captionFont(const QFont& font);

    static constexpr int rowHeight = 50; ///< logical pixels: 5 above and below the thumbnail
    static constexpr int busySide = 14;  ///< logical pixels

    using QStyledItemDelegate::QStyledItemDelegate;

    /// How far the busy indicators have turned, in degrees.
    void setTurn(qreal degrees) { m_turn = degrees; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    qreal m_turn = 0;
};

/// The list of recent images, bound to `m.current`: picking a row makes it current (picking
/// the current one again does nothing); a current image that is not listed selects no row.
/// Rows drag out as their prepared file and have a context menu.
class ImageList : public QWidget {
    Q_OBJECT

public:
    explicit ImageList(Model* model, QWidget* parent = nullptr);

    [[nodiscard]] QListView* view() const { return m_view; }
    [[nodiscard]] RecentList* rows() const { return m_rows; }
    [[nodiscard]] QLabel* header() const { return m_header; }

    /// The context menu of the row for `path`, built anew.
    [[nodiscard]] QMenu* menuFor(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent();
    void showBusy();
    void showHeader();
    void showOnScreen();
    void turnBusy(qreal degrees);
    void picked(const QModelIndex& index);

    Model* m_model;
    RecentList* m_rows;
    QListView* m_view;
    RowDelegate* m_delegate;
    QLabel* m_header;
    QVariantAnimation* m_turn; ///< runs while a row is busy
    QTimer* m_onScreen;        ///< tells m_rows the rows on screen once the view has settled
    bool m_following = false;  ///< the selection is being set from the model
};
