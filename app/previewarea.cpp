/*
 * Draws the model's current preview fitted and centred in the widget and keeps the crop overlay on
 * the same rectangle. The model's signals drive it: a new preview replaces the held image and
 * repositions the overlay, while a changed crop or turn count may first save the outgoing image
 * for a cross-fade. That saving reads the held image, so it has to happen before the new preview
 * replaces it. At rest, painting uses a smoothly scaled pixmap when one matches the image and
 * size; otherwise it draws the image directly and, when it is to be shrunk, has a worker make one.
 */
#include "previewarea.h"

#include "cropoverlay.h"
#include "geometry.h"
#include "model.h"
#include "recent.h"
#include "rowthumb.h"
#include "thumb.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QVariantAnimation>
#include <QtConcurrent>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double enterScale = 0.96;
constexpr int transitionMs = 350;

// The turns and the crop as one string, so a single comparison tells whether either changed. One
// turn without a crop gives "1"; with a crop of 0, 0, 0.5, 1 it gives "1|0,0,0.5,1".
QString identityOf(const Model& m) {
    const std::optional<QRectF> crop = m.crop();
    QString id = QString::number(m.turns());
    if (crop)
        id +=
            u"|%1,%2,%3,%4"_s.arg(crop->x()).arg(crop->y()).arg(crop->width()).arg(crop->height());
    return id;
}

/// `rect` scaled by `scale` about its centre.
QRectF scaledAbout(const QRectF& rect, double scale) {
    const QSizeF size = rect.size() * scale;
    return QRectF(rect.center() - QPointF(size.width(), size.height()) / 2, size);
}

} // namespace

QRectF fittedRect(QSizeF image, QSizeF area, double inset) {
    const QSizeF room(area.width() - 2 * inset, area.height() - 2 * inset);
    if (image.isEmpty() || room.isEmpty())
        return {};
    // For a 2000 × 1000 image in a 420 × 320 area with inset 10, the room is 400 × 300, the fit
    // 400 × 200 and the corner (10, 60). Smaller images are enlarged by the same rule.
    const QSizeF fit = image.scaled(room, Qt::KeepAspectRatio);
    return QRectF(QPointF((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2),
                  fit);
}

PreviewArea::PreviewArea(Model* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_overlay(new CropOverlay(model, this))
    , m_transition(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 120);
    m_overlay->hide();
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(transitionMs);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_transition, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        m_leaving = {};
        update();
    });

    connect(model, &Model::previewChanged, this, &PreviewArea::showPreview);
    connect(model, &Model::cropChanged, this, &PreviewArea::identityChanged);
    connect(model, &Model::turnsChanged, this, &PreviewArea::identityChanged);
    connect(model, &Model::currentChanged, this, [this] {
        // A new image comes in without the transition.
        m_transition->stop();
        // stop() before the end does not emit finished, so the leaving image has to be dropped
        // here.
        m_leaving = {};
        m_identity = identityOf(*m_model);
        m_animateNext = false;
    });
    m_identity = identityOf(*model);
    showPreview();
}

// The flag holds just while change() runs, so the model has to emit its crop and turns signals
// during that call; one emitted later switches without a fade.
void PreviewArea::animated(const std::function<void()>& change) {
    m_animateNext = true;
    change();
    m_animateNext = false;
}

QRectF PreviewArea::imageRect() const {
    if (!m_image)
        return {};
    // Rounded outwards to whole points, so the picture and the overlay, whose geometry is in
    // integers, share the same edges.
    return fittedRect(QSizeF(m_image->size()), QSizeF(size()), inset).toAlignedRect();
}

void PreviewArea::showPreview() {
    m_image = m_model->preview();
    if (m_image && m_image->isNull())
        m_image.reset();
    // Until the decode arrives, the row's thumbnail stands in, scaled up and turned; it
    // shows the whole image, so it only serves while no crop is applied.
    const std::optional<QString> current = m_model->current();
    if (!m_image && m_model->previewPending() && current && !m_model->crop()) {
        if (std::optional<QImage> small =
                thumbCache().value(rowthumb::keyFor(*current, changed(*current)))) {
            m_image = turnedImage(*small, m_model->turns());
        }
    }
    place();
    update();
}

void PreviewArea::identityChanged() {
    const QString identity = identityOf(*m_model);
    if (identity == m_identity)
        return;
    m_identity = identity;
    // A turn assigns turns and then crop; the preview that leaves is the one from before both.
    if (!m_animateNext || m_transition->state() == QAbstractAnimation::Running)
        return;
    if (!m_image) {
        m_leaving = {};
        return;
    }
    m_leaving = *m_image;
    // Taken while m_image is still the outgoing picture; after showPreview() it would give the new
    // one's rectangle.
    m_leavingRect = imageRect();
    m_transition->start();
}

void PreviewArea::place() {
    const QRect rect = imageRect().toRect();
    if (rect.isEmpty()) {
        m_overlay->hide();
        return;
    }
    m_overlay->setGeometry(rect);
    m_overlay->show();
    m_overlay->raise();
}

void PreviewArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_transition->state() == QAbstractAnimation::Running)
        m_leavingRect = fittedRect(QSizeF(m_leaving.size()), QSizeF(size()), inset);
    place();
}

void PreviewArea::scaleLater(QSize device) {
    const qint64 key = m_image->cacheKey();
    if (m_scalingKey == key && m_scalingSize == device)
        return;
    m_scalingKey = key;
    m_scalingSize = device;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, device] {
        watcher->deleteLater();
        // The image may have been replaced while the worker ran; a scale of the old one is
        // dropped.
        if (!m_image || m_image->cacheKey() != key)
            return;
        m_scaled = QPixmap::fromImage(watcher->result());
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
        m_scaledKey = key;
        // A resize during the work may have started a newer request; its guard stays until its own
        // result arrives.
        if (m_scalingKey == key && m_scalingSize == device)
            m_scalingKey = 0;
        update();
    });
    // The worker holds its own implicitly shared copy, so m_image can be replaced meanwhile.
    // Aspect is ignored to get exactly `device` pixels, the size paintEvent() compares.
    watcher->setFuture(QtConcurrent::run([image = *m_image, device] {
        return image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }));
}

void PreviewArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image) {
        if (m_model->previewPending() || !m_leaving.isNull())
            return;
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   u"Drop an image here, or pick one on the left."_s);
        return;
    }
    const double t = m_transition->state() == QAbstractAnimation::Running
                         ? m_transition->currentValue().toDouble()
                         : 1.0;
    // The two pictures cross: at t = 0.5 both have opacity 0.5 and scale 0.98, the old one
    // shrinking towards 0.96 and the new one growing from it to full size.
    if (t < 1.0 && !m_leaving.isNull()) {
        p.setOpacity(1.0 - t);
        p.drawImage(scaledAbout(m_leavingRect, 1.0 - (1.0 - enterScale) * t), m_leaving);
    }
    const QRectF target = imageRect();
    const QSize device = (target.size() * devicePixelRatioF()).toSize();
    // An enlarged image (the row's thumbnail standing in, a small picture) is filtered
    // bilinearly either way, so it is drawn as it is, without a scaled copy to make first.
    const bool enlarged = m_image->width() < device.width() && m_image->height() < device.height();
    if (t >= 1.0 && !enlarged) {
        if (m_scaledKey == m_image->cacheKey() && m_scaled.size() == device) {
            p.drawPixmap(target.topLeft(), m_scaled);
            return;
        }
        // A smooth scale of a 2400-pixel preview takes tens of milliseconds: it is made on a
        // worker, and until it is there the image is drawn with plain bilinear filtering.
        scaleLater(device);
    }
    p.setOpacity(t);
    p.drawImage(scaledAbout(target, enterScale + (1.0 - enterScale) * t), *m_image);
}
