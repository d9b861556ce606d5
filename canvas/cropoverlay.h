#pragma once

#include "cropgesture.h"
#include "mark.h"
#include "markgesture.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class Model;
class Panel;
class Pop;
class QPushButton;
class RemoveButton;
class TypingField;

/// The editor canvas, laid exactly over the preview image: draws the crop frame and the marks
/// of `model` and turns pointer drags into edits of them.
///
/// The canvas must have the displayed image's size: its width over the width of the model's
/// `shown` region is the scale k (points per image pixel) of every mapping here. It keeps only
/// the drag in progress; everything it shows is read from the model, and every edit goes
/// through the model's setters.
class CropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CropOverlay(Model* model, QWidget* parent = nullptr);
    ~CropOverlay() override;

    /// The crop drag in progress, none at rest. (Not grab(): QWidget has one.)
    [[nodiscard]] const std::optional<Grab>& cropGrab() const { return m_grab; }
    /// The mark drag in progress, none at rest.
    [[nodiscard]] const std::optional<MarkGrab>& markGrab() const { return m_markGrab; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// A mark drawn once at the canvas's scale, to lay over the canvas at `at`.
    struct Sprite {
        QImage image;
        QRect at;
    };

    [[nodiscard]] double scale() const;
    [[nodiscard]] const Sprite& spriteOf(const Mark& mark);
    [[nodiscard]] QRect marksArea();

    void dragTo(QPointF loc);
    void endDrag(QPointF loc);
    void hover(QPointF q, Qt::KeyboardModifiers modifiers);

    void marksChanged();
    void selectionChanged();
    void wholeChanged();
    [[nodiscard]] QRegion cropRegion() const;
    void layoutControls();
    void typeInto(const Mark& mark, QRectF r);

    void paintMarks(QPainter& p, QRect exposed);
    void paintPicked(QPainter& p);
    void paintCrop(QPainter& p);

    Model* m_model;

    // The drag in progress.
    std::optional<Grab> m_grab;
    std::optional<MarkGrab> m_markGrab;
    bool m_pressed = false;
    bool m_copy = false; ///< the copy modifier was held at the press
    QPointF m_start;
    QPointF m_last;

    // The thirds grid fades out when a crop drag ends.
    QVariantAnimation m_gridFade;
    double m_grid = 0;

    // Controls.
    Panel* m_cropBar;
    QPushButton* m_cancel;
    QPushButton* m_crop;
    Pop* m_cropBarPop;
    Panel* m_wholePanel;
    QPushButton* m_whole;
    Pop* m_wholePop;
    RemoveButton* m_remove;
    Pop* m_removePop;
    /// Stands over the window while a text is typed, so the canvas's edge cuts nothing off;
    /// handed back to the canvas when the canvas goes.
    QPointer<TypingField> m_field;
    std::optional<QUuid> m_fieldMark; ///< the mark the field was opened for

    // The marks last drawn, rasterised for the shown region, scale, pixel ratio and canvas
    // size below, each cut to the canvas: a drag redraws only the mark it changes.
    QHash<Mark, Sprite> m_sprites;
    QTransform m_spriteTransform;
    double m_spriteRatio = 0;
    QSize m_spriteCanvas;
    QRect m_marksArea;             ///< what the marks and their decorations covered when last drawn
    std::optional<QRectF> m_frame; ///< the frame in canvas points when last drawn
    QRegion m_cropRegion;          ///< what the frame's lines and label covered when last drawn
};
