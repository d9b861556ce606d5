#pragma once

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

/// One annotation: a red oval outline (no text) or a line of red text.
///
/// `rect` is in edit-space pixels: the image after its quarter turns, uncropped, origin at the
/// top-left, y downwards. For an oval it is the ellipse's bounding box; for a text only its
/// origin counts, the top-left corner of the text line.
struct Mark {
    QUuid id = QUuid::createUuid();
    std::optional<QString> text; ///< absent: an oval; present (maybe empty): a text
    QRectF rect;
    double size = 0; ///< oval: line width; text: font size; both in edit-space pixels

    Mark() = default;
    Mark(std::optional<QString> text, QRectF rect, double size)
        : text(std::move(text))
        , rect(rect)
        , size(size) {}

    [[nodiscard]] bool isText() const { return text.has_value(); }

    /// The same mark under a fresh id; never equal to this one.
    [[nodiscard]] Mark copy() const { return Mark(text, rect, size); }

    /// The area the mark covers, in edit-space pixels: the oval's rect, or the text's origin
    /// with the laid-out size of its text (of one space when the text is empty).
    [[nodiscard]] QRectF box() const;

    /// This mark after the image turned a quarter turn clockwise; `before` is the image size
    /// before the turn (only its height counts). Ovals turn with the image; texts stay upright
    /// and only their box centre moves.
    [[nodiscard]] Mark turned(QSizeF before) const;

    /// Same id, text, size and rect (rects compared in standardised form).
    friend bool operator==(const Mark& a, const Mark& b);
};

size_t qHash(const Mark& mark, size_t seed = 0);

/// The bundled bold face at `size` pixels (rounded), for widgets that need a QFont. Marks
/// themselves are measured and drawn at their exact size through markTextSize/markTextPath.
[[nodiscard]] QFont markFont(double size);

/// Laid-out size of one line of `text` at `size` pixels: advance width by ascent + descent.
[[nodiscard]] QSizeF markTextSize(const QString& text, double size);

/// The font's ascent at `size` pixels: how far the baseline lies below a text's top edge.
[[nodiscard]] double markAscent(double size);

/// The outline of one line of `text` at `size` pixels with its top-left corner at (0, 0).
[[nodiscard]] QPainterPath markTextPath(const QString& text, double size);

/// What `mark` covers, as a path to fill, in edit-space pixels: the oval's ring of its line
/// width, or the outline of its text; empty for a text with no characters. The canvas and the
/// prepared file both fill this path (mapped to their own scale), so the marks on screen are
/// where their pixels land.
[[nodiscard]] QPainterPath markShape(const Mark& mark);
