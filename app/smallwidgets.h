#pragma once

#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

/// The first of the freedesktop theme icons `names` that exists (each also tried with its
/// "-symbolic" form, which is all some themes ship), else `fallback` drawn into a 16-point
/// square with the given pen colour.
[[nodiscard]] QIcon themeIcon(const QStringList& names,
                              const std::function<void(QPainter&, QColor)>& fallback);

// Drawn stand-ins for themes without an icon, for themeIcon(); each fills a 16 × 16 square
// in the colour `c`.
void drawRotate(QPainter& p, QColor c);
void drawCamera(QPainter& p, QColor c);
void drawFolder(QPainter& p, QColor c);
void drawGear(QPainter& p, QColor c);
void drawCopy(QPainter& p, QColor c);
/// A window with an arrow leaving it: handing a file on.
void drawSend(QPainter& p, QColor c);

/// The application's icon: a red oval on a white tile.
[[nodiscard]] QIcon appIcon();

/// Paints a busy indicator into the square `box`: a faint ring in `colour` and an arc of it,
/// turned clockwise by `degrees`.
void paintSpinner(QPainter& p, const QRectF& box, qreal degrees, const QColor& colour);

/// A small indeterminate progress indicator: a turning arc, animated only while visible.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int side, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
    QVariantAnimation* m_turn;
};

/// A one-line label that shortens its text with an ellipsis where `mode` says instead of
/// growing; text() and the accessible text stay whole.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};
