#pragma once

#include <QRect>
#include <QSize>

#include <vips/vips8>

/// How an image as stored in its file becomes the image the user edits: first mirrored left
/// to right (when `mirrored`), then turned `turns` quarter turns clockwise. Covers every EXIF
/// orientation followed by the user's quarter turns.
struct Orientation {
    bool mirrored = false;
    int turns = 0; ///< 0 to 3

    /// The stored EXIF orientation `exif` (1 to 8; anything else reads as 1), then `turns`
    /// more clockwise quarter turns.
    [[nodiscard]] static Orientation of(int exif, int turns);

    /// Size of the edited image for a stored image of `stored` pixels.
    [[nodiscard]] QSize editSize(QSize stored) const {
        return turns % 2 ? stored.transposed() : stored;
    }

    /// The stored pixels that show `rect`, a rectangle in pixels of the edited image of size
    /// `edit`.
    [[nodiscard]] QRect storedRect(QRect rect, QSize edit) const;

    /// `stored` mirrored and turned into the edited image's orientation.
    [[nodiscard]] vips::VImage apply(const vips::VImage& stored) const;
};

/// `image` turned clockwise by `turns` modulo 4 quarter turns.
[[nodiscard]] vips::VImage turned(const vips::VImage& image, int turns);
