#pragma once

#include <QGraphicsEffect>
#include <QLineEdit>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

// The small controls the canvas lays over the image: a translucent capsule that holds
// buttons, a round remove button, and the fade-and-scale with which they come and go.

/// A rounded translucent capsule that holds a row of buttons.
class Panel : public QWidget {
    Q_OBJECT

public:
    explicit Panel(QWidget* parent = nullptr);

    /// Places the panel at its natural size with its centre at `c`.
    void centreOn(QPointF c);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A round ✕ button: white on a dark disc, readable on any photo. Takes the theme's close
/// icon when there is one, drawn in white; else draws the cross.
class RemoveButton : public QToolButton {
    Q_OBJECT

public:
    explicit RemoveButton(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};

/// The text field for typing into a text mark: borderless and mostly opaque white, with an
/// outline in the accent colour 2 points outside it. The outline is part of the widget, so the
/// field can stand over the canvas's edge with nothing of it cut off.
class TypingField : public QLineEdit {
    Q_OBJECT

public:
    /// Typed text shows in `ink`.
    explicit TypingField(const QColor& ink, QWidget* parent = nullptr);

    /// Where the top-left corner of the text's line lies, from the widget's own top-left
    /// corner: the outline's room and the line edit's own margins.
    [[nodiscard]] static QPoint textOffset();
    /// The widget's size for a white area `width` wide around a line `lineHeight` high.
    [[nodiscard]] static QSize sizeFor(double width, double lineHeight);
    /// The least size that shows a line `line` (laid-out width and height) whole, cursor and
    /// all.
    [[nodiscard]] static QSize sizeAround(QSizeF line);
    /// The white area, in the widget's coordinates.
    [[nodiscard]] QRect whiteArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Shows and hides a widget with a short fade and a scale from 85 % about its centre; with
/// `shadow`, casts the soft shadow of a capsule as wide as the widget below it. The shadow
/// lies outside the widget, so it takes no clicks from what is under it.
class Pop : public QGraphicsEffect {
    Q_OBJECT

public:
    /// Takes over `target`'s graphics effect; hidden widgets stay hidden until setWanted().
    explicit Pop(QWidget* target, bool shadow = false);

    /// Animates towards shown or hidden; the widget is hidden once the fade-out ends.
    void setWanted(bool shown);
    [[nodiscard]] bool wanted() const { return m_wanted; }

    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    void drawShadow(QPainter* painter, QRectF capsule) const;

    QWidget* m_target;
    bool m_shadow;
    QVariantAnimation m_animation;
    double m_value = 0; ///< 0 hidden, 1 fully shown
    bool m_wanted = false;
};
