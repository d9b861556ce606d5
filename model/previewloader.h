#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/// The preview of the current image, decoded off the main thread: on each load the image
/// upright at most 2400 pixels on its longer side (`full`), and on each render() the view of
/// the crop and turns its owner holds, with a stand-in cut from `full` shown until the sharp
/// one arrives. A load or rendering overtaken by a later one is dropped. Main thread only.
class PreviewLoader : public QObject {
    Q_OBJECT

public:
    /// What the loader reads of its owner, on the main thread, whenever it decides what to show.
    struct Source {
        /// The applied crop, in fractions of the turned image.
        std::function<std::optional<QRectF>()> crop;
        /// The clockwise quarter turns.
        std::function<int()> turns;
        /// Whether a preview is shown now: a stand-in that `full` makes possible on its
        /// arrival replaces only nothing.
        std::function<bool()> showing;
    };

    explicit PreviewLoader(Source source, QObject* parent = nullptr);

    /// Forgets the image loaded so far and, when `path` has pixels to decode (`pixels`, its
    /// upright size, is not empty), starts decoding its `full`. None: no image. `shrinks`: the
    /// format decodes at a fraction of its size (JPEG). A large image that cannot shows the
    /// thumbnail it stores at once, when it has one, and then decodes once the list rows on
    /// screen are made: its decode takes seconds, and they would wait for all of them.
    void load(const std::optional<QString>& path, QSize pixels, bool shrinks = true);
    /// Shows the preview of the crop and turns now held: at once when it is `full` itself (or
    /// arrives with it), else a stand-in now and the sharp one when it is decoded.
    void render();

    /// The loaded image upright, at most 2400 pixels on its longer side; none until decoded.
    [[nodiscard]] const std::optional<QImage>& full() const { return m_full; }
    /// Whether the preview of the crop and turns last rendered is still being decoded.
    [[nodiscard]] bool pending() const { return m_pending; }

Q_SIGNALS:
    /// `image` is the preview to show now: a stand-in while pending(), else the real one
    /// (none: nothing to show).
    void show(const std::optional<QImage>& image);
    /// A decode the preview waited for is shown and pending() has gone false.
    void arrived();

private:
    void fullArrived(const std::optional<QImage>& full);
    void standInArrived(const QImage& small);

    Source m_source;
    std::optional<QString> m_path;
    QSize m_pixels{0, 0};
    std::optional<QImage> m_full;
    std::optional<QImage> m_quick; ///< `full` scaled down, for quick stand-ins
    bool m_fullPending = false;    ///< `full` is being decoded for the current load
    bool m_pending = false;
    /// Counts loads; shared with the decoders, which skip a load that is outdated before it
    /// starts. A late `full` of an earlier one is dropped.
    std::shared_ptr<std::atomic<quint64>> m_loads = std::make_shared<std::atomic<quint64>>(0);
    /// Counts renderings; shared with the decoders, which skip a rendering that is outdated
    /// before it starts, and drop its result when it arrives late.
    std::shared_ptr<std::atomic<quint64>> m_renders = std::make_shared<std::atomic<quint64>>(0);
};
