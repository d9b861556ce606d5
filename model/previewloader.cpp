#include "previewloader.h"

#include "geometry.h"
#include "preview.h"
#include "thumb.h"
#include "workers.h"

namespace {

constexpr int previewEdge = 2400;
constexpr int croppedPreviewEdge = 6000;
/// Stand-ins for a turned preview still decoding are made from `full` at this size: turning
/// it takes a few milliseconds on the main thread.
constexpr int quickEdge = 1024;
/// Above this many pixels a format without shrink-on-load (a HEIC of 48 MP takes 7 s on these
/// machines) decodes after the rows on screen, its stored thumbnail standing in.
constexpr qint64 slowPixels = 16'000'000;

/// What the preview of `crop` and `turns` looks like, made quickly from the loaded image
/// while the sharp one decodes: cut from `full` when there is no turn, else turned and cut
/// from `quick`, the small copy.
std::optional<QImage> standIn(const std::optional<QImage>& full, const std::optional<QImage>& quick,
                              const std::optional<QRectF>& crop, int turns) {
    const std::optional<QImage>& base = turns % 4 ? quick : full;
    if (!base || base->isNull())
        return std::nullopt;
    QImage image = turnedImage(*base, turns);
    if (crop) {
        const QRect cut = cropPixels(*crop, image.size());
        if (!cut.isEmpty())
            image = image.copy(cut);
    }
    return image;
}

} // namespace

PreviewLoader::PreviewLoader(Source source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source)) {}

void PreviewLoader::load(const std::optional<QString>& path, QSize pixels, bool shrinks) {
    const quint64 load = ++*m_loads;
    m_path = path;
    m_pixels = pixels;
    m_full.reset();
    m_quick.reset();
    m_fullPending = false;
    // The header says whether there is anything to decode; the decode itself runs on a
    // decoder thread (a HEIC takes seconds, a 5K PNG half of one) and arrives later.
    if (!path || pixels.isEmpty())
        return;
    m_fullPending = true;
    const auto decode = [loads = m_loads, load, path = *path]() -> std::optional<QImage> {
        if (*loads != load)
            return std::nullopt;
        return previewImage(path, 0, std::nullopt, previewEdge, previewEdge);
    };
    const auto decoded = [this, load](const std::optional<QImage>& full) {
        if (load == *m_loads)
            fullArrived(full);
    };
    if (shrinks || qint64(pixels.width()) * pixels.height() <= slowPixels) {
        offThread(this, Urgency::now, decode, decoded);
        return;
    }
    offThread(
        this, Urgency::now, [path = *path] { return embeddedThumbnail(path); },
        [this, load, decode, decoded](const std::optional<QImage>& small) {
            if (load != *m_loads)
                return;
            if (!small) {
                offThread(this, Urgency::now, decode, decoded);
                return;
            }
            standInArrived(*small);
            offThreadWhenIdle(this, decode, decoded);
        });
}

void PreviewLoader::standInArrived(const QImage& small) {
    // Turned stand-ins are made from it until `full` is there.
    m_quick = small;
    if (m_pending && !m_source.crop() && m_source.turns() % 4 == 0 && !m_source.showing())
        Q_EMIT show(small);
}

void PreviewLoader::fullArrived(const std::optional<QImage>& full) {
    m_fullPending = false;
    m_full = full;
    if (full && !full->isNull())
        m_quick =
            full->width() > quickEdge || full->height() > quickEdge
                ? full->scaled(quickEdge, quickEdge, Qt::KeepAspectRatio, Qt::FastTransformation)
                : *full;
    const std::optional<QRectF> crop = m_source.crop();
    const int turns = m_source.turns();
    if (!crop && turns % 4 == 0) {
        m_pending = false;
        Q_EMIT show(m_full);
        Q_EMIT arrived();
    } else if (m_pending && !m_source.showing()) {
        Q_EMIT show(standIn(m_full, m_quick, crop, turns));
    }
}

void PreviewLoader::render() {
    const quint64 render = ++*m_renders;
    const std::optional<QRectF> crop = m_source.crop();
    const int turns = m_source.turns() % 4;
    if (!m_path || (!crop && turns == 0)) {
        // The whole, unturned image is `full` itself, or arrives with it.
        m_pending = m_path && m_fullPending;
        Q_EMIT show(m_full);
        return;
    }
    if (m_pixels.isEmpty()) {
        m_pending = false;
        Q_EMIT show(m_full);
        return;
    }
    std::function<std::optional<QImage>()> work;
    if (!crop && m_full) {
        work = [full = *m_full, turns] { return std::optional(turnedImage(full, turns)); };
    } else {
        // A crop is cut from a decode of up to 6000 pixels and shown at that decode's full
        // size, so that it stays sharp on a large screen; only the cut's pixels are decoded.
        work = [path = *m_path, crop, turns] {
            const int edge = crop ? croppedPreviewEdge : previewEdge;
            return previewImage(path, turns, crop, edge, edge);
        };
    }
    m_pending = true;
    Q_EMIT show(standIn(m_full, m_quick, crop, turns));
    offThread(
        this, Urgency::now,
        [renders = m_renders, render, work = std::move(work)]() -> std::optional<QImage> {
            if (*renders != render)
                return std::nullopt;
            return work();
        },
        [this, render](const std::optional<QImage>& image) {
            if (render != *m_renders)
                return;
            m_pending = false;
            // A rendering that fails shows the whole image, as one without a crop would.
            Q_EMIT show(image ? image : m_full);
            Q_EMIT arrived();
        });
}
