#pragma once

#include "workers.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

/// The list thumbnail of the image at `path`, at most `edge` pixels on its longer side: the
/// desktop's cached thumbnail when one is there for this version of the file and large enough
/// (the normal one, else the large one), else a decode, stored for the next start and for file
/// managers. The normal size is made and stored unless `edge` needs the large one; a large
/// entry read stands in for a missing or stale normal one too. None when the file cannot be
/// decoded. Any thread may call it.
[[nodiscard]] std::optional<QImage> listThumb(const QString& path, int edge);

/// The list thumbnails waiting to be made on the shared workers: two at a time, none started
/// while a preview decodes, so a preview shares the cores only with the rows already started.
/// Rows on screen go first, in the order asked; rows out of sight wait while no decode slot is
/// idle.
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

    QList<Request> m_queue;
    QStringList m_running; ///< the keys being made
};

/// The thumbnail of one list row: 40 × 40 logical pixels, a grey rounded placeholder until the
/// image is there. Its image comes from thumbCache() or, failing that, from an 80-pixel
/// thumb() decoded on a background thread, whenever the row is shown or its key changes.
class RowThumb : public QWidget {
    Q_OBJECT

public:
    explicit RowThumb(const QString& url = {}, const QDateTime& changed = {},
                      QWidget* parent = nullptr);
    ~RowThumb() override;

    /// The file's path.
    [[nodiscard]] QString url() const { return m_url; }
    void setUrl(const QString& url);

    /// The file's modification date, as the list row read it.
    [[nodiscard]] QDateTime changed() const { return m_changed; }
    void setChanged(const QDateTime& changed);

    /// The thumbnail shown, none while the placeholder is.
    [[nodiscard]] std::optional<QImage> img() const { return m_img; }

    /// The cache key of this row's file version.
    [[nodiscard]] QString key() const { return keyFor(m_url, m_changed); }

    /// `path`, "|" and `changed` in UTC to the whole second ("2024-07-03 12:05:09 +0000"): a
    /// file rewritten within the same second keeps the thumbnail of its first version.
    [[nodiscard]] static QString keyFor(const QString& path, const QDateTime& changed);

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

    static constexpr int side = 40;      ///< logical pixels
    static constexpr int pixelSize = 80; ///< sharp at two device pixels per logical one

    /// The pixels a thumbnail needs on its longer side to be sharp on the sharpest screen:
    /// pixelSize, or more above two device pixels per logical one. Main thread only.
    [[nodiscard]] static int pixelsWanted();
    static constexpr qreal radius = 4; ///< logical pixels
    static constexpr qreal placeholderOpacity = 0.15;

Q_SIGNALS:
    /// The image arrived.
    void imgChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fetch();
    void cancel();
    void arrived(const QString& key, bool made);

    QString m_url;
    QDateTime m_changed;
    std::optional<QImage> m_img;
    QString m_imgKey;     ///< the key m_img was found under
    QString m_pendingKey; ///< the key asked of ThumbQueue
};
