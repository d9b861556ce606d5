#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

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

    /// The background threads every row decodes on: two, so HEIC photos and 5K screenshots
    /// never take all cores from the rest of the app.
    [[nodiscard]] static QThreadPool* decoders();

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

    static constexpr int side = 40;      ///< logical pixels
    static constexpr int pixelSize = 80; ///< sharp at two device pixels per logical one
    static constexpr qreal radius = 4;   ///< logical pixels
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

    QString m_url;
    QDateTime m_changed;
    std::optional<QImage> m_img;
    QString m_imgKey;     ///< the key m_img was found under
    QString m_pendingKey; ///< the key a background decode is running for
    /// Set when the pending decode is no longer wanted; a decode not yet started then skips.
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
