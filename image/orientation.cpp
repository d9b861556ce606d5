#include "orientation.h"

namespace {

// A clockwise quarter turn of an image of size `size` moves `r` here.
QRect turnedClockwise(QRect r, QSize size) {
    return {size.height() - r.y() - r.height(), r.x(), r.height(), r.width()};
}

} // namespace

Orientation Orientation::of(int exif, int turns) {
    // EXIF 5 (transpose) is a mirror then three turns; 7 (transverse) a mirror then one.
    static constexpr Orientation byExif[] = {{false, 0}, {true, 0},  {false, 2}, {true, 2},
                                             {true, 3},  {false, 1}, {true, 1},  {false, 3}};
    const Orientation base = exif >= 1 && exif <= 8 ? byExif[exif - 1] : Orientation{};
    // Reduced first: any int is a valid count, and INT_MAX turns must not overflow the sum.
    return {base.mirrored, ((base.turns + turns % 4) % 4 + 4) % 4};
}

QRect Orientation::storedRect(QRect rect, QSize edit) const {
    // Undo the turns (three clockwise turns undo one), then the mirror.
    QSize size = edit;
    for (int i = 0; i < (4 - turns) % 4; ++i) {
        rect = turnedClockwise(rect, size);
        size.transpose();
    }
    if (mirrored)
        rect.moveLeft(size.width() - rect.x() - rect.width());
    return rect;
}

vips::VImage Orientation::apply(const vips::VImage& stored) const {
    const vips::VImage image = mirrored ? stored.flip(VIPS_DIRECTION_HORIZONTAL) : stored;
    switch (turns) {
    case 1:
        return image.rot(VIPS_ANGLE_D90);
    case 2:
        return image.rot(VIPS_ANGLE_D180);
    case 3:
        return image.rot(VIPS_ANGLE_D270);
    default:
        return image;
    }
}

vips::VImage turned(const vips::VImage& image, int turns) {
    return Orientation::of(1, turns).apply(image);
}
