#pragma once

#include "mark.h"
#include "tool.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <Qt>

#include <optional>

// Mark gestures as pure functions over values. Pointer positions here are already in
// edit-space pixels (inImage() of the canvas point) unless a name says points; `t` is the grab
// tolerance `reach` in pixels, reach / k.

/// Pointer travel, in canvas points, below which a press and release is a click.
inline constexpr double clickTravel = 4;
/// A new oval narrower or lower than this many canvas points is dropped at release.
inline constexpr double minOval = 6;
/// Smallest font size a handle drag leaves a text, in canvas points.
inline constexpr double minTextPoints = 8;
/// Smallest factor one handle drag scales a text by.
inline constexpr double minTextFactor = 0.1;

/// What a mark drag holds.
struct Hold {
    enum class Kind {
        corner,  ///< a handle of the picked mark, `corner` 0 to 3
        move,    ///< the mark's body
        newMark, ///< the mark this drag creates
    };
    Kind kind = Kind::move;
    /// Bit 0: the right edge (else the left), bit 1: the bottom edge (else the top).
    int corner = 0;

    friend bool operator==(const Hold&, const Hold&) = default;
};

/// The mark drag in progress.
struct MarkGrab {
    Hold hold;
    Mark from; ///< the mark as the drag began (for a new mark, the one being created)
    /// New mark: a mark was picked or typed into at the press. Hit mark: it was the picked one.
    bool busy = false;
    bool dup = false; ///< the drag moves a copy made by holding the copy modifier
};

/// The handles a mark has: the bottom-right one of a text's box, all four corners of an oval.
[[nodiscard]] QList<int> cornersOf(const Mark& mark);

/// Corner `corner` (see Hold) of `box`.
[[nodiscard]] QPointF cornerOf(QRectF box, int corner);

/// The topmost mark under a pointer and what a drag starting there holds.
struct Hit {
    Mark mark;
    Hold hold;
};

/// The topmost mark of `marks` (the last drawn) at pixel `p`, tolerance `t` pixels: a handle of
/// the `picked` mark, the body of a text (its box grown by t / 2), or the ring of an oval
/// (never its inside). None over empty canvas.
[[nodiscard]] std::optional<Hit> hit(QPointF p, double t, const QList<Mark>& marks,
                                     const std::optional<QUuid>& picked);

/// What the press of a mark drag changes, after the canvas has ended any typing.
struct MarkPress {
    MarkGrab grab;
    /// The list with a new oval or a copy appended, written before `picked`; none: unchanged.
    std::optional<QList<Mark>> marks;
    /// The mark to pick (none: no mark picked), always written.
    std::optional<QUuid> picked;
};

/// The press of a mark drag at pixel `p0`, tolerance `t` pixels, with the mark tool `tool`.
/// `marks` and `picked` are the model's after typing ended; `busy` says whether a mark was
/// picked or typed into before; `copy` whether the copy modifier is held. New marks get the
/// line width `newLine` or the font size `newFont`. A new text is only kept in the grab: it
/// joins the list when the press turns out to be a click (markDrop()).
[[nodiscard]] MarkPress markPress(QPointF p0, double t, Tool tool, const QList<Mark>& marks,
                                  const std::optional<QUuid>& picked, bool busy, bool copy,
                                  double newLine, double newFont);

/// One pointer event of the mark drag `grab` from pixel `p0` to `p1` at `k` points per pixel:
/// the list of marks to write, or none when the held mark is not in `marks`. Every event
/// starts from `grab.from` and the travel since the press.
[[nodiscard]] std::optional<QList<Mark>> markDrag(const MarkGrab& grab, QPointF p0, QPointF p1,
                                                  double k, const QList<Mark>& marks);

/// What the end of a mark drag changes, applied in this order.
struct MarkDrop {
    std::optional<QUuid> remove; ///< Model::remove() this id
    std::optional<Mark> place;   ///< append this text, pick it and open it for typing
    std::optional<QUuid> edit;   ///< open this text for typing
};

/// The end of the mark drag `grab` after `travel` canvas points of pointer travel, at `k`
/// points per pixel, with the model's `marks`.
[[nodiscard]] MarkDrop markDrop(const std::optional<MarkGrab>& grab, double travel, double k,
                                const QList<Mark>& marks);

/// The pointer shape at canvas point `q` with a mark tool: an open hand over a mark (the
/// drag-copy arrow with the copy modifier held), else an I-beam (text) or a crosshair (oval).
[[nodiscard]] Qt::CursorShape markCursor(QPointF q, Tool tool, bool copy, const QList<Mark>& marks,
                                         const std::optional<QUuid>& picked, QRectF shown,
                                         double k);
