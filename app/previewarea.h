#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class CropOverlay;
class Model;
class QVariantAnimation;

/// Where an image of `image` pixels is shown in an area of `area` points: scaled to fit
/// inside it less `inset` on every side, aspect kept, centred. Empty when nothing fits.
[[nodiscard]] QRectF fittedRect(QSizeF image, QSizeF area, double inset);

/// The preview of the current image with the editor canvas laid exactly over it, or the
/// placeholder text when there is none. A change of the crop or the turns fades and scales
/// the new preview in when the change was asked for with animate().
class PreviewArea : public QWidget {
    Q_OBJECT

public:
    explicit PreviewArea(Model* model, QWidget* parent = nullptr);

    /// Runs `change`; a change of the crop or the turns it makes is shown with the transition.
    void animated(const std::function<void()>& change);

    [[nodiscard]] CropOverlay* overlay() const { return m_overlay; }
    /// Where the image is drawn, in this widget's points; empty when none is.
    [[nodiscard]] QRectF imageRect() const;

    static constexpr double inset = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPreview();
    void identityChanged();
    void place();
    void scaleLater(QSize device);

    Model* m_model;
    CropOverlay* m_overlay;
    std::optional<QImage> m_image;
    QImage m_leaving; ///< the preview before the last change, while the transition runs
    QRectF m_leavingRect;
    QVariantAnimation* m_transition;
    /// m_image scaled to the size it is drawn at, so repaints under the canvas stay cheap.
    QPixmap m_scaled;
    qint64 m_scaledKey = 0;
    qint64 m_scalingKey = 0; ///< the image a scale is running for, with its size
    QSize m_scalingSize;
    QString m_identity; ///< the crop and turns the preview shows
    bool m_animateNext = false;
};
