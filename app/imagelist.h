#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QStringList>
#include <QWidget>

class ElidedLabel;
class Model;
class QLabel;
class RowThumb;
class Spinner;

/// How long ago `added` lies before `now`, as a short English phrase: "now", "5 minutes ago",
/// "yesterday", "3 days ago", "2 weeks ago". A date after `now` reads as "now".
[[nodiscard]] QString ageText(const QDateTime& added, const QDateTime& now);

/// The list's section header for the source folders `dirs`: "From " and their names (last
/// path components) sorted by code point and joined by " and ".
[[nodiscard]] QString sourcesHeader(const QStringList& dirs);
/// Its tooltip: the full paths, sorted, one per line.
[[nodiscard]] QString sourcesTooltip(const QStringList& dirs);

/// `m.recents` as list rows, one per file path. A new list is applied as removals, moves and
/// insertions, so rows that stay keep their index widgets and the selection.
class RecentList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { PathRole = Qt::UserRole + 1, CaptionRole, ChangedRole };

    explicit RecentList(Model* model, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The row of `path`, -1 when it is not listed.
    [[nodiscard]] int rowOf(const QString& path) const { return int(m_paths.indexOf(path)); }
    [[nodiscard]] QString pathAt(int row) const { return m_paths.value(row); }

    /// Re-reads the ages and change dates of every row.
    void touch();

    /// Whether a new list is being applied: a view's current row that moves meanwhile moves
    /// because its row left, not because anyone picked another one.
    [[nodiscard]] bool following() const { return m_following; }

private:
    void follow(const QStringList& paths);

    Model* m_model;
    QStringList m_paths;
    bool m_following = false;
};

/// One row: the thumbnail, the name shortened in the middle, "{folder} · {age}" below it and,
/// while its drag-out file is being prepared, a progress indicator.
class RowWidget : public QWidget {
    Q_OBJECT

public:
    explicit RowWidget(QWidget* parent = nullptr);

    void setRow(const QString& path, const QString& caption, const QDateTime& changed);
    void setBusy(bool busy);
    void setSelected(bool selected);

    [[nodiscard]] bool busy() const;
    [[nodiscard]] QString caption() const;

private:
    RowThumb* m_thumb;
    ElidedLabel* m_name;
    ElidedLabel* m_caption;
    Spinner* m_busy;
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
    [[nodiscard]] RowWidget* rowWidget(int row) const;

    /// The context menu of the row for `path`, built anew.
    [[nodiscard]] QMenu* menuFor(const QString& path);

private:
    void showCurrent();
    void showBusy();
    void showHeader();
    void ensureRowWidgets();
    void picked(const QModelIndex& index);

    Model* m_model;
    RecentList* m_rows;
    QListView* m_view;
    QLabel* m_header;
    bool m_following = false; ///< the selection is being set from the model
};
