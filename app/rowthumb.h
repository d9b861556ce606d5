#pragma once

#include "workers.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QPainter;

/// The list thumbnail of the image at `path`, at most `edge` pixels on its longer side: the
/// desktop's cached thumbnail when one is there for this version of the file and large enough
/// (the normal one, else the large one), else a decode, stored for the next start and for file
/// managers. The normal size is made and stored unless `edge` needs the large one; a large
/// entry read stands in for a missing or stale normal one too. None when the file cannot be
/// decoded. Any thread may call it.
[[nodiscard]] std::optional<QImage> listThumb(const QString& path, int edge);

/// The list thumbnails waiting to be made on the shared workers: two at a time, none that
/// decodes started while a preview decodes, so a preview shares the cores only with the rows
/// already started; rows the disk cache holds are read beside it. Rows on screen go first, in
/// the order asked; rows out of sight wait while no decode slot is idle.
class ThumbQueue : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] static ThumbQueue* instance();

    /// Asks for the thumbnail of `path` under `key`, or raises the urgency of a request
    /// already waiting. Made ones land in thumbCache() before ready() says so.
    void request(const QString& key, const QString& path, Urgency urgency);
    /// Forgets a request that has not started.
    void drop(const QString& key);

    [[nodiscard]] qsizetype waiting() const { return m_queue.size(); }
    /// Whether the request under `key` is waiting, not started.
    [[nodiscard]] bool waits(const QString& key) const;

Q_SIGNALS:
    /// The thumbnail for `key` was made (`made`) or could not be (the next request retries).
    void ready(const QString& key, bool made);

private:
    struct Request {
        QString key;
        QString path;
        Urgency urgency;
    };
    void next();
    /// Tells the workers how many rows on screen wait, which work started when idle waits for.
    void reportWaiting();

    QList<Request> m_queue;
    QStringList m_running; ///< the keys being made
};

namespace rowthumb {

inline constexpr int side = 40;      ///< logical pixels
inline constexpr int pixelSize = 80; ///< sharp at two device pixels per logical one
inline constexpr qreal radius = 4;   ///< logical pixels
inline constexpr qreal placeholderOpacity = 0.15;

/// The pixels a thumbnail needs on its longer side to be sharp on the sharpest screen:
/// pixelSize, or more above two device pixels per logical one. Main thread only.
[[nodiscard]] int pixelsWanted();

/// The cache key of a file version: `path`, "|" and `changed` in UTC to the whole second
/// ("2024-07-03 12:05:09 +0000"): a file rewritten within the same second keeps the thumbnail
/// of its first version.
[[nodiscard]] QString keyFor(const QString& path, const QDateTime& changed);

/// Paints a row's thumbnail into `frame` (the painter's coordinates, side × side): the
/// rounded square in `placeholder` at placeholderOpacity, and over it `image` fitted inside
/// and clipped to the rounded corners, when there is one.
void paint(QPainter& p, const QRectF& frame, const std::optional<QImage>& image,
           QColor placeholder);

} // namespace rowthumb

/// The thumbnails of a list's rows, asked of ThumbQueue: rows on screen `soon`, the others
/// `later`. A row that leaves, or whose key changes, drops its waiting request, and so does
/// a row that goes out of sight before its turn (it waits at `later` again). A thumbnail that
/// could not be made leaves the placeholder until the rows are set again. Main thread only.
class RowThumbs : public QObject {
    Q_OBJECT

public:
    struct Row {
        QString key; ///< rowthumb::keyFor() of the row's file version
        QString path;
    };

    explicit RowThumbs(QObject* parent = nullptr);
    ~RowThumbs() override;

    /// The rows, top to bottom; each one whose thumbnail is not made yet is asked for.
    void setRows(const QList<Row>& rows);
    /// Rows `first` to `last`, both included, are on screen; none when `last` < `first`.
    void setOnScreen(int first, int last);

Q_SIGNALS:
    /// The thumbnail of `row` arrived in thumbCache().
    void arrived(int row);

private:
    [[nodiscard]] bool onScreen(int row) const { return row >= m_first && row <= m_last; }
    void ask(int row);
    void ready(const QString& key, bool made);

    QList<Row> m_rows;
    int m_first = 0;
    int m_last = -1;
    QHash<QString, Urgency> m_asked; ///< keys asked of ThumbQueue and not answered yet
    QSet<QString> m_failed;          ///< keys not made since the rows were last set
};
