#include "rowthumb.h"

#include "thumb.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

RowThumb::RowThumb(const QString& url, const QDateTime& changed, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_changed(changed) {
    setFixedSize(side, side);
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

QString RowThumb::keyFor(const QString& path, const QDateTime& changed) {
    return path + u'|' + changed.toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss"_s) +
           u" +0000"_s;
}

QThreadPool* RowThumb::decoders() {
    // Owned by the application, whose end waits for running decodes; their results are
    // posted to the pool itself, so they never reach a destroyed object.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

void RowThumb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fetch();
}

void RowThumb::cancel() {
    if (m_cancelled)
        *m_cancelled = true;
    m_cancelled.reset();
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
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    QThreadPool* pool = decoders();
    pool->start(
        [pool, self = QPointer<RowThumb>(this), path = m_url, wanted, cancelled = m_cancelled] {
            if (*cancelled)
                return;
            std::optional<QImage> image = thumb(path, pixelSize);
            QMetaObject::invokeMethod(
                pool,
                [self, wanted, cancelled, image = std::move(image)] {
                    // A cancelled decode belongs to a row that was destroyed or moved on.
                    if (*cancelled || !self || self->m_pendingKey != wanted)
                        return;
                    self->m_pendingKey.clear();
                    self->m_cancelled.reset();
                    // None leaves the placeholder and caches nothing: the next showing retries.
                    if (!image)
                        return;
                    thumbCache().insert(wanted, *image);
                    self->m_img = image;
                    self->m_imgKey = wanted;
                    self->update();
                    Q_EMIT self->imgChanged();
                },
                Qt::QueuedConnection);
        });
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
