#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>

// The crop frame on the canvas as pure functions over values. Canvas points have their origin
// at the canvas's top-left, y downwards; the frame (`selection`) is in fractions of the shown
// region, so on a canvas of size (w, h) it covers onCanvas(selection, size).

/// Grab tolerance around the frame's edges and around marks, in canvas points.
inline constexpr double reach = 9;
/// Smallest width and height an edge drag leaves the frame, in canvas points.
inline constexpr double minFrame = 12;
/// A new frame narrower or lower than this many canvas points is dropped.
inline constexpr double minNewFrame = 4;
/// A frame edge longer than this many canvas points gets a tick at its middle.
inline constexpr double tickLength = 80;

/// What a crop drag holds: one or two edges (a corner), the whole frame, or nothing, which
/// draws a new frame. At most one of `l`/`r` and of `t`/`b`; `move` excludes the edges.
struct Grab {
    bool l = false;
    bool r = false;
    bool t = false;
    bool b = false;
    bool move = false;
    QRectF from; ///< the selection when the drag began (fractions); zero for a new frame

    [[nodiscard]] bool edges() const { return l || r || t || b; }
    friend bool operator==(const Grab&, const Grab&) = default;
};

/// What a drag starting at `p` on a canvas of `size` would hold of the frame `selection`.
/// The frame grown by `reach` counts, left and top borders in, right and bottom out; within
/// reach of both opposite edges, the left or top one wins.
[[nodiscard]] Grab hold(QPointF p, QSizeF size, const std::optional<QRectF>& selection);

/// The pointer shape over what `grab` holds: a resize arrow for edges and corners, an open
/// hand to move, a crosshair to draw.
[[nodiscard]] Qt::CursorShape cursor(const Grab& grab);

/// Length of the corner bracket arms and edge ticks of the canvas rectangle `r`.
[[nodiscard]] double handleArm(QRectF r);

/// The frame's corner brackets and, on edges longer than `tickLength`, middle ticks: open
/// polylines in canvas points, to be stroked.
[[nodiscard]] QPainterPath handles(QRectF r);

/// One step of a crop drag: the grab it holds and the selection to write.
struct CropStep {
    Grab grab;
    std::optional<QRectF> selection;
};

/// One pointer event of a crop drag from `start` to `loc` (canvas points) on a canvas of
/// `size`. `grab` is the drag's grab so far (none at its first event: it is then taken from
/// `start` and `selection`). The travel always counts from `start`, so each step depends only
/// on the grab and the pointer, never on the previous step. Edges never come closer than
/// `minFrame`, a moved frame stops at the border, a new frame is clipped to the canvas and
/// dropped (none) below `minNewFrame`.
[[nodiscard]] CropStep cropDrag(const std::optional<Grab>& grab, QPointF start, QPointF loc,
                                QSizeF size, const std::optional<QRectF>& selection);
