#include "rowthumb.h"

#include "thumb.h"
#include "thumbnails.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

/// `image` reduced to at most `edge` pixels on its longer side, never enlarged.
QImage fitted(const QImage& image, int edge) {
    if (image.width() <= edge && image.height() <= edge)
        return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QImage> listThumb(const QString& path, int edge) {
    const auto normal = ThumbnailSize::normal, large = ThumbnailSize::large;
    const ThumbnailSize made = edge <= int(normal) ? normal : large;
    const auto fitting = [&](ThumbnailSize size) -> std::optional<QImage> {
        std::optional<QImage> entry = cachedThumbnail(path, size);
        return entry && thumbnailFits(*entry, edge) ? entry : std::nullopt;
    };
    // Read before decoding: a file rewritten meanwhile leaves an entry that is already stale.
    const std::optional<qint64> mtime = thumbnailMTime(path);
    std::optional<QImage> image = made == normal ? fitting(normal) : std::nullopt;
    if (!image) {
        image = fitting(large);
        // Made again from the large one, the normal entry costs one small write, and the next
        // start reads the smaller file.
        if (image && made == normal && mtime)
            storeThumbnail(path, *mtime, fitted(*image, int(normal)), normal);
    }
    if (!image) {
        image = thumb(path, int(made));
        if (image && std::max(image->width(), image->height()) < int(made))
            setThumbnailSource(*image, image->size());
        if (image && mtime)
            storeThumbnail(path, *mtime, *image, made);
    }
    if (!image || image->isNull())
        return std::nullopt;
    return fitted(*image, edge);
}

namespace rowthumb {

int pixelsWanted() {
    qreal ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return std::max(pixelSize, int(std::ceil(side * ratio)));
}

QString keyFor(const QString& path, const QDateTime& changed) {
    return path + u'|' + changed.toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss"_s) +
           u" +0000"_s;
}

void paint(QPainter& p, const QRectF& frame, const std::optional<QImage>& image,
           QColor placeholder) {
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    placeholder.setAlphaF(placeholder.alphaF() * placeholderOpacity);
    p.fillPath(shape, placeholder);
    if (image && !image->isNull()) {
        const QSizeF fit = QSizeF(image->size()).scaled(frame.size(), Qt::KeepAspectRatio);
        p.setClipPath(shape, Qt::IntersectClip);
        p.drawImage(QRectF(frame.center() - QPointF(fit.width(), fit.height()) / 2, fit), *image);
    }
    p.restore();
}

} // namespace rowthumb

namespace {

/// Whether the desktop's thumbnail cache holds an entry for `path`: a stat per size, cheap
/// enough for the main thread. A stale entry still means a decode, a rare one.
bool onDisk(const QString& path) {
    return QFileInfo::exists(thumbnailFile(path, ThumbnailSize::normal)) ||
           QFileInfo::exists(thumbnailFile(path, ThumbnailSize::large));
}

} // namespace

// RowThumbs

RowThumbs::RowThumbs(QObject* parent)
    : QObject(parent) {
    connect(ThumbQueue::instance(), &ThumbQueue::ready, this, &RowThumbs::ready);
}

RowThumbs::~RowThumbs() {
    for (auto it = m_asked.cbegin(); it != m_asked.cend(); ++it)
        ThumbQueue::instance()->drop(it.key());
}

void RowThumbs::setRows(const QList<Row>& rows) {
    for (const Row& old : std::as_const(m_rows)) {
        const bool stays = std::any_of(rows.begin(), rows.end(),
                                       [&](const Row& row) { return row.key == old.key; });
        if (!stays && m_asked.remove(old.key))
            ThumbQueue::instance()->drop(old.key);
    }
    m_rows = rows;
    m_failed.clear();
    for (int row = 0; row < m_rows.size(); ++row)
        ask(row);
}

void RowThumbs::setOnScreen(int first, int last) {
    m_first = first;
    m_last = last;
    for (int row = 0; row < m_rows.size(); ++row)
        ask(row);
}

void RowThumbs::ask(int row) {
    const Row& r = m_rows.at(row);
    if (r.path.isEmpty() || m_failed.contains(r.key) || thumbCache().contains(r.key))
        return;
    const Urgency wanted = onScreen(row) ? Urgency::soon : Urgency::later;
    const auto asked = m_asked.constFind(r.key);
    if (asked != m_asked.cend() && *asked == wanted)
        return;
    // A row gone out of sight gives up its place among the rows on screen; one that has
    // started goes on, and request() leaves it be.
    if (asked != m_asked.cend() && wanted < *asked)
        ThumbQueue::instance()->drop(r.key);
    m_asked.insert(r.key, wanted);
    ThumbQueue::instance()->request(r.key, r.path, wanted);
}

void RowThumbs::ready(const QString& key, bool made) {
    const bool ours = m_asked.remove(key);
    if (!made) {
        // The placeholder stays; the next setRows() asks again.
        if (ours)
            m_failed.insert(key);
        return;
    }
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).key == key)
            Q_EMIT arrived(row);
}

// ThumbQueue

ThumbQueue* ThumbQueue::instance() {
    static auto* one = [] {
        auto* q = new ThumbQueue;
        q->setParent(workers());
        connect(WorkerSignals::instance(), &WorkerSignals::finished, q, &ThumbQueue::next);
        return q;
    }();
    return one;
}

void ThumbQueue::request(const QString& key, const QString& path, Urgency urgency) {
    if (m_running.contains(key))
        return;
    const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                 [&](const Request& r) { return r.key == key; });
    if (it != m_queue.end()) {
        if (urgency <= it->urgency)
            return;
        m_queue.erase(it);
    }
    m_queue.append({key, path, urgency});
    next();
}

void ThumbQueue::drop(const QString& key) {
    m_queue.removeIf([&](const Request& r) { return r.key == key; });
    reportWaiting();
}

bool ThumbQueue::waits(const QString& key) const {
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&](const Request& r) { return r.key == key; });
}

void ThumbQueue::next() {
    const WorkerSignals* busy = WorkerSignals::instance();
    while (!m_queue.isEmpty()) {
        // A preview has the cores to itself: rows wait until it is shown, but for rows read
        // from the disk cache, which take milliseconds. Other work beside the rows takes a
        // slot too.
        const bool previewDecodes = busy->urgentRunning() > 0;
        if (previewDecodes ? m_running.size() >= decodeSlots : busy->running() >= decodeSlots)
            break;
        // The first asked of the most urgent: rows are asked for top to bottom.
        qsizetype best = -1;
        for (qsizetype i = 0; i < m_queue.size(); ++i)
            if ((best < 0 || m_queue.at(i).urgency > m_queue.at(best).urgency) &&
                (!previewDecodes || onDisk(m_queue.at(i).path)))
                best = i;
        if (best < 0)
            break;
        // A row out of sight takes a slot only when one is idle: never one a preview waits for.
        if (m_queue.at(best).urgency == Urgency::later && busy->running() >= decodeSlots &&
            !previewDecodes)
            break;
        const Request r = m_queue.takeAt(best);
        m_running.append(r.key);
        offThread(
            this, r.urgency,
            [path = r.path, edge = rowthumb::pixelsWanted()] { return listThumb(path, edge); },
            [this, key = r.key](const std::optional<QImage>& image) {
                m_running.removeOne(key);
                if (image)
                    thumbCache().insert(key, *image);
                Q_EMIT ready(key, image.has_value());
                // WorkerSignals::finished follows and starts the next ones.
            });
    }
    reportWaiting();
}

void ThumbQueue::reportWaiting() {
    WorkerSignals::instance()->setSoonWaiting(
        std::count_if(m_queue.cbegin(), m_queue.cend(),
                      [](const Request& r) { return r.urgency >= Urgency::soon; }));
}
