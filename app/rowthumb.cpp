#include "rowthumb.h"

#include "thumb.h"
#include "thumbnails.h"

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

RowThumb::RowThumb(const QString& url, const QDateTime& changed, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_changed(changed) {
    setFixedSize(side, side);
    connect(ThumbQueue::instance(), &ThumbQueue::ready, this, &RowThumb::arrived);
}

RowThumb::~RowThumb() {
    cancel();
}

void RowThumb::setUrl(const QString& url) {
    m_url = url;
    if (m_pendingKey != key())
        cancel();
    if (isVisible())
        fetch();
}

void RowThumb::setChanged(const QDateTime& changed) {
    m_changed = changed;
    if (m_pendingKey != key())
        cancel();
    if (isVisible())
        fetch();
}

int RowThumb::pixelsWanted() {
    qreal ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return std::max(pixelSize, int(std::ceil(side * ratio)));
}

QString RowThumb::keyFor(const QString& path, const QDateTime& changed) {
    return path + u'|' + changed.toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss"_s) +
           u" +0000"_s;
}

void RowThumb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fetch();
}

void RowThumb::cancel() {
    if (!m_pendingKey.isEmpty())
        ThumbQueue::instance()->drop(m_pendingKey);
    m_pendingKey.clear();
}

void RowThumb::fetch() {
    const QString wanted = key();
    if (m_url.isEmpty() || (m_img && m_imgKey == wanted) || m_pendingKey == wanted)
        return;
    cancel();
    if (auto cached = thumbCache().value(wanted)) {
        m_img = std::move(cached);
        m_imgKey = wanted;
        update();
        Q_EMIT imgChanged();
        return;
    }
    m_pendingKey = wanted;
    ThumbQueue::instance()->request(wanted, m_url, Urgency::soon);
}

void RowThumb::arrived(const QString& key, bool made) {
    if (key != m_pendingKey)
        return;
    m_pendingKey.clear();
    // None leaves the placeholder: the next showing retries.
    if (!made)
        return;
    m_img = thumbCache().value(key);
    m_imgKey = key;
    update();
    Q_EMIT imgChanged();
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
}

bool ThumbQueue::waits(const QString& key) const {
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&](const Request& r) { return r.key == key; });
}

void ThumbQueue::next() {
    const WorkerSignals* busy = WorkerSignals::instance();
    while (!m_queue.isEmpty()) {
        // A preview has the cores to itself: rows wait until it is shown.
        if (busy->urgentRunning() > 0 || m_running.size() >= decodeSlots)
            return;
        // The first asked of the most urgent: rows are asked for top to bottom.
        qsizetype best = 0;
        for (qsizetype i = 1; i < m_queue.size(); ++i)
            if (m_queue.at(i).urgency > m_queue.at(best).urgency)
                best = i;
        // A row out of sight takes a slot only when one is idle: never one a preview waits for.
        if (m_queue.at(best).urgency == Urgency::later && busy->running() >= decodeSlots)
            return;
        const Request r = m_queue.takeAt(best);
        m_running.append(r.key);
        offThread(
            this, r.urgency,
            [path = r.path, edge = RowThumb::pixelsWanted()] { return listThumb(path, edge); },
            [this, key = r.key](const std::optional<QImage>& image) {
                m_running.removeOne(key);
                if (image)
                    thumbCache().insert(key, *image);
                Q_EMIT ready(key, image.has_value());
                // WorkerSignals::finished follows and starts the next ones.
            });
    }
}

void RowThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                       QSizeF(side, side));
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);

    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(fill.alphaF() * placeholderOpacity);
    p.fillPath(shape, fill);
    if (!m_img || m_img->isNull())
        return;
    const QSizeF fit = QSizeF(m_img->size()).scaled(frame.size(), Qt::KeepAspectRatio);
    p.setClipPath(shape);
    p.drawImage(QRectF(frame.center() - QPointF(fit.width(), fit.height()) / 2, fit), *m_img);
}
