#include "cropoverlay.h"

#include "geometry.h"
#include "markimage.h"
#include "model.h"
#include "overlaycontrols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int gridFadeMs = 200;

/// Image pixels of the region `shown` to canvas points at `k` points per pixel.
QTransform toCanvas(QRectF shown, double k) {
    return QTransform::fromTranslate(-shown.x(), -shown.y()) * QTransform::fromScale(k, k);
}

QColor black(double opacity) {
    return QColor(0, 0, 0, int(std::lround(opacity * 255)));
}

QColor white(double opacity) {
    return QColor(255, 255, 255, int(std::lround(opacity * 255)));
}

// Where the decorations of the picked mark and of the crop frame go, in canvas points. The
// painting and the repainted regions both come from here, so they cannot drift apart.

/// The dashed outline's distance outside the picked mark's box, and its handles' radius with
/// and without their shadow.
constexpr double pickedOutset = 3;
constexpr double handleRadius = 4.5;
constexpr double handleShadowRadius = 6;

/// The dashed outline around the picked mark's box `box`.
QRectF pickedOutline(const QRectF& box) {
    return box.adjusted(-pickedOutset, -pickedOutset, pickedOutset, pickedOutset);
}

/// Everything painted for the picked mark's box `box`: the outline and the handles on its
/// corners, with their shadows.
QRectF pickedReach(const QRectF& box) {
    const double out = pickedOutset + handleShadowRadius;
    return box.adjusted(-out, -out, out, out);
}

/// The centre of the crop size label of the frame `frame`: above its top edge, or just inside
/// when the frame starts too near the top.
QPointF sizeLabelCentre(const QRectF& frame) {
    return {frame.center().x(), frame.top() > 24 ? frame.top() - 13 : frame.top() + 13};
}

/// Room the size label may take around its centre, whatever its text.
constexpr QSizeF sizeLabelRoom(160, 28);

QPushButton* barButton(const QIcon& icon, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    // Clicking must not take the keyboard from the window: Return saves, Delete removes.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

CropOverlay::CropOverlay(Model* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setAccessibleName(u"Image editor"_s);
    setMouseTracking(true);

    m_cropBar = new Panel(this);
    m_cropBar->setObjectName(u"cropBar"_s);
    auto* bar = new QHBoxLayout(m_cropBar);
    bar->setSpacing(6);
    bar->setContentsMargins(6, 6, 6, 6);
    m_cancel = barButton(QIcon::fromTheme(u"window-close"_s), u"Cancel"_s, m_cropBar);
    m_crop = barButton(QIcon::fromTheme(u"transform-crop"_s), u"Crop"_s, m_cropBar);
    m_crop->setDefault(true);
    // The prominent style: filled with the accent colour.
    QPalette prominent = m_crop->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    m_crop->setPalette(prominent);
    bar->addWidget(m_cancel);
    bar->addWidget(m_crop);
    m_cropBar->hide();
    m_cropBarPop = new Pop(m_cropBar, true);

    m_wholePanel = new Panel(this);
    m_wholePanel->setObjectName(u"wholePanel"_s);
    auto* whole = new QHBoxLayout(m_wholePanel);
    whole->setContentsMargins(6, 6, 6, 6);
    m_whole = barButton(QIcon::fromTheme(u"edit-undo"_s), u"Whole image"_s, m_wholePanel);
    m_whole->setToolTip(u"Undo the crop (Esc)"_s);
    m_whole->setFlat(true);
    whole->addWidget(m_whole);
    m_wholePanel->hide();
    m_wholePop = new Pop(m_wholePanel);

    m_remove = new RemoveButton(this);
    m_remove->setToolTip(u"Remove this mark (Delete)"_s);
    m_remove->setAccessibleName(u"Remove this mark (Delete)"_s);
    m_remove->hide();
    m_removePop = new Pop(m_remove);

    m_field = new TypingField(markColor(), this);
    m_field->setPlaceholderText(u"Text"_s);
    m_field->setAccessibleName(u"Mark text"_s);
    m_field->hide();
    m_field->installEventFilter(this);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model->setSelection(std::nullopt); });
    connect(m_crop, &QPushButton::clicked, this, [this] { m_model->applyCrop(); });
    connect(m_whole, &QPushButton::clicked, this, [this] { m_model->setCrop(std::nullopt); });
    connect(m_remove, &QToolButton::clicked, this, [this] { m_model->remove(m_model->picked()); });
    connect(m_field.data(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Every key goes into the model, so a save or a drag-out sees the text as typed.
        std::optional<Mark> mark = m_model->mark(m_fieldMark);
        if (!mark)
            return;
        mark->text = text;
        m_model->replaceMark(*mark);
    });
    connect(m_field.data(), &QLineEdit::returnPressed, this,
            [this] { m_model->setEditing(std::nullopt); });

    m_gridFade.setStartValue(1.0);
    m_gridFade.setEndValue(0.0);
    m_gridFade.setDuration(gridFadeMs);
    connect(&m_gridFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_grid = v.toDouble();
        update(m_cropRegion);
    });

    connect(m_model, &Model::selectionChanged, this, &CropOverlay::selectionChanged);
    for (auto signal : {&Model::cropChanged, &Model::previewChanged})
        connect(m_model, signal, this, &CropOverlay::wholeChanged);
    for (auto signal :
         {&Model::marksChanged, &Model::pickedChanged, &Model::editingChanged, &Model::toolChanged})
        connect(m_model, signal, this, &CropOverlay::marksChanged);
    layoutControls();
}

CropOverlay::~CropOverlay() {
    if (m_field && m_field->parentWidget() != this)
        m_field->setParent(this);
}

double CropOverlay::scale() const {
    return width() / m_model->shown().width();
}

// The mark's shared outline filled at the canvas's scale into an image of the pixels it
// touches: laid over the canvas, the same pixels as filling the outline there directly.
const CropOverlay::Sprite& CropOverlay::spriteOf(const Mark& mark) {
    const QTransform t = toCanvas(m_model->shown(), scale());
    const double ratio = devicePixelRatioF();
    if (t != m_spriteTransform || ratio != m_spriteRatio || size() != m_spriteCanvas) {
        m_sprites.clear();
        m_spriteTransform = t;
        m_spriteRatio = ratio;
        m_spriteCanvas = size();
    }
    auto it = m_sprites.find(mark);
    if (it != m_sprites.end())
        return *it;
    const QPainterPath shape = markShape(mark);
    Sprite sprite;
    // One point more on every side for the antialiased edge. Only the part on the canvas is
    // drawn: a mark pasted from a large photo onto a small image reaches far past it, and at
    // the canvas's scale all of it would not fit in memory. Cut while still in floating point,
    // where such a mark's extent may be beyond what an int holds.
    const QRectF reach =
        shape.isEmpty()
            ? QRectF()
            : t.mapRect(shape.controlPointRect()).adjusted(-1, -1, 1, 1) & QRectF(rect());
    if (!reach.isEmpty()) {
        sprite.at = reach.toAlignedRect() & rect();
        sprite.image = QImage(sprite.at.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        sprite.image.setDevicePixelRatio(ratio);
        sprite.image.fill(Qt::transparent);
        QPainter p(&sprite.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t * QTransform::fromTranslate(-sprite.at.x(), -sprite.at.y()), true);
        p.fillPath(shape, markColor());
    }
    return *m_sprites.insert(mark, sprite);
}

// Also drops the sprites of marks no longer in the list.
QRect CropOverlay::marksArea() {
    const QRectF shown = m_model->shown();
    const double k = scale();
    QHash<Mark, Sprite> kept;
    QRect area;
    for (const Mark& mark : m_model->marks())
        area |= kept.insert(mark, spriteOf(mark)).value().at;
    m_sprites = std::move(kept);
    if (const std::optional<Mark> picked = m_model->mark(m_model->picked())) {
        area |= (pickedReach(onScreen(picked->box(), shown, k)) & QRectF(rect())).toAlignedRect();
    }
    return area;
}

void CropOverlay::marksChanged() {
    layoutControls();
    const QRect area = marksArea();
    update(area | m_marksArea);
    m_marksArea = area;
}

// A frame that moves repaints the lines and labels it leaves and reaches, and the dimming
// only where one of the two frames covers.
void CropOverlay::selectionChanged() {
    layoutControls();
    const std::optional<QRectF> frame = m_model->selection()
                                            ? std::optional(onCanvas(*m_model->selection(), size()))
                                            : std::nullopt;
    const QRegion region = cropRegion();
    if (frame && m_frame)
        update(region | m_cropRegion |
               (QRegion(frame->toAlignedRect()) ^ QRegion(m_frame->toAlignedRect())));
    else if (frame || m_frame)
        update();
    m_frame = frame;
    m_cropRegion = region;
}

void CropOverlay::wholeChanged() {
    layoutControls();
    m_marksArea = marksArea();
    m_frame = m_model->selection() ? std::optional(onCanvas(*m_model->selection(), size()))
                                   : std::nullopt;
    m_cropRegion = cropRegion();
    update();
}

// What the crop layer draws besides the dimming, with the thirds grid while it shows.
QRegion CropOverlay::cropRegion() const {
    if (!m_model->selection())
        return {};
    const QRectF s = onCanvas(*m_model->selection(), size());
    // The frame with its handles and their shadows: 3 points either side of each edge.
    constexpr int band = 6;
    const QRect outer = s.toAlignedRect().adjusted(-band, -band, band, band);
    QRegion region =
        QRegion(outer) - QRegion(outer.adjusted(2 * band, 2 * band, -2 * band, -2 * band));
    for (double f : {1.0 / 3, 2.0 / 3}) {
        const double x = s.left() + s.width() * f;
        const double y = s.top() + s.height() * f;
        region |= QRectF(x - 2, s.top(), 4, s.height()).toAlignedRect();
        region |= QRectF(s.left(), y - 2, s.width(), 4).toAlignedRect();
    }
    const QPointF label = sizeLabelCentre(s);
    region |= QRectF(label - QPointF(sizeLabelRoom.width() / 2, sizeLabelRoom.height() / 2),
                     sizeLabelRoom)
                  .toAlignedRect();
    return region;
}

void CropOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    wholeChanged();
}

// The text field lives in the window's coordinates: it follows the canvas, and goes and comes
// back with it.
void CropOverlay::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    layoutControls();
}

void CropOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutControls();
}

void CropOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_field->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_field->hide();
}

void CropOverlay::layoutControls() {
    const double w = width();
    const double h = height();
    const QRectF shown = m_model->shown();
    const double k = scale();

    const std::optional<QRectF> selection = m_model->selection();
    if (selection && !m_grab) {
        const QRectF s = onCanvas(*selection, size());
        const double x = std::min(std::max(95.0, w - 95), std::max(95.0, s.center().x()));
        const double y = h > s.bottom() + 48 ? s.bottom() + 28 : s.bottom() - 28;
        m_cropBar->centreOn({x, y});
        m_cropBarPop->setWanted(true);
    } else {
        m_cropBarPop->setWanted(false);
    }

    if (!selection && m_model->crop()) {
        const QSize size = m_wholePanel->sizeHint();
        m_wholePanel->setGeometry(int(w) - 8 - size.width(), 8, size.width(), size.height());
        m_wholePop->setWanted(true);
    } else {
        m_wholePop->setWanted(false);
    }

    const std::optional<Mark> picked = m_model->mark(m_model->picked());
    const bool typing = picked && m_model->editing() == picked->id;
    if (picked && !m_markGrab && typing) {
        typeInto(*picked, onScreen(picked->box(), shown, k));
    } else if (!m_field->isHidden()) {
        // Hand the keyboard back to the canvas rather than to the next widget in the chain.
        if (m_field->hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_field->hide();
        m_fieldMark.reset();
    }
    if (picked && !m_markGrab && !typing) {
        const QRectF r = onScreen(picked->box(), shown, k);
        const QPointF c(std::min(r.right() + 16, w - 12), std::max(12.0, r.top() - 16));
        const QSize size = m_remove->sizeHint();
        m_remove->setGeometry(QRect(QPoint(int(std::lround(c.x() - size.width() / 2.0)),
                                           int(std::lround(c.y() - size.height() / 2.0))),
                                    size));
        m_removePop->setWanted(true);
    } else {
        m_removePop->setWanted(false);
    }
}

void CropOverlay::typeInto(const Mark& mark, QRectF r) {
    if (!isVisible())
        return;
    const bool opening = m_field->isHidden() || m_fieldMark != mark.id;
    m_fieldMark = mark.id;
    const double size = mark.size * scale();
    QFont font = markFont(size);
    // The drawn text's own fractional size, so that the typed line runs as long as the drawn.
    font.setPointSizeF(size * 72 / m_field->logicalDpiY());
    if (m_field->font() != font)
        m_field->setFont(font);
    const QString text = mark.text.value_or(QString());
    if (m_field->text() != text)
        m_field->setText(text);

    QWidget* host = window();
    if (m_field->parentWidget() != host)
        m_field->setParent(host);
    // The white area is max(140, r.width + 40) wide, and the typed line starts where the
    // drawn text will.
    const QPointF at =
        QPointF(mapTo(host, QPoint(0, 0))) + r.topLeft() - QPointF(TypingField::textOffset());
    QRect g(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))),
            TypingField::sizeFor(std::max(140.0, r.width() + 40), r.height()));
    // Near the window's edge the field first gives up its spare width, keeping the text where
    // it will be drawn; only a text that reaches the edge moves the field inward.
    const QRect room = host->rect();
    if (g.right() > room.right())
        g.setRight(
            std::max(room.right(), g.left() + TypingField::sizeAround(r.size()).width() - 1));
    if (g.right() > room.right())
        g.moveRight(room.right());
    if (g.bottom() > room.bottom())
        g.moveBottom(room.bottom());
    g.moveTopLeft(QPoint(std::max(g.left(), room.left()), std::max(g.top(), room.top())));
    m_field->setGeometry(g);
    if (!opening)
        return;
    m_field->show();
    m_field->raise();
    // The field takes the keyboard once it exists on screen, on the next turn of the loop.
    QTimer::singleShot(0, m_field.data(), [this] {
        if (m_field->isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

bool CropOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape ends this typing only; the window's own Escape must not see it as well.
        event->accept();
        return true;
    }
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_model->setEditing(std::nullopt);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Gestures.

void CropOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_start = event->position();
    // Ctrl copies too: window managers take Alt-drag to move windows.
    m_copy = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    dragTo(m_start);
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
    else if (!m_pressed)
        hover(event->position(), event->modifiers());
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    if (event->position() != m_last)
        dragTo(event->position());
    endDrag(event->position());
    hover(event->position(), event->modifiers());
}

void CropOverlay::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_grab && !m_markGrab)
        setCursor(Qt::ArrowCursor);
}

void CropOverlay::dragTo(QPointF loc) {
    m_last = loc;
    if (m_model->tool() == Tool::crop) {
        const CropStep step = cropDrag(m_grab, m_start, loc, size(), m_model->selection());
        if (!m_grab) {
            m_gridFade.stop();
            m_grid = 1;
        }
        m_grab = step.grab;
        m_model->setSelection(step.selection);
        return;
    }
    const QRectF shown = m_model->shown();
    const double k = scale();
    const QPointF p0 = inImage(m_start, shown, k);
    if (!m_markGrab) {
        const bool busy = m_model->editing() || m_model->picked();
        // Every press with a mark tool ends typing first; that may drop an empty text.
        m_model->setEditing(std::nullopt);
        const MarkPress press =
            markPress(p0, reach / k, m_model->tool(), m_model->marks(), m_model->picked(), busy,
                      m_copy, m_model->newLine(), m_model->newFont());
        m_markGrab = press.grab;
        if (press.marks)
            m_model->setMarks(*press.marks);
        m_model->setPicked(press.picked);
    }
    if (const auto marks = markDrag(*m_markGrab, p0, inImage(loc, shown, k), k, m_model->marks()))
        m_model->setMarks(*marks);
}

void CropOverlay::endDrag(QPointF loc) {
    m_pressed = false;
    if (m_model->tool() == Tool::crop) {
        if (m_grab) {
            m_grab.reset();
            m_gridFade.start();
        }
    } else {
        const QPointF travel = loc - m_start;
        const MarkDrop drop =
            markDrop(m_markGrab, std::hypot(travel.x(), travel.y()), scale(), m_model->marks());
        if (drop.remove)
            m_model->remove(drop.remove);
        if (drop.place) {
            m_model->setMarks(m_model->marks() + QList<Mark>{*drop.place});
            m_model->setPicked(drop.place->id);
            m_model->setEditing(drop.place->id);
        }
        if (drop.edit)
            m_model->setEditing(drop.edit);
    }
    // A tool changed in the middle of a drag leaves the other kind of drag behind.
    m_grab.reset();
    m_markGrab.reset();
    layoutControls();
}

void CropOverlay::hover(QPointF q, Qt::KeyboardModifiers modifiers) {
    if (m_grab || m_markGrab)
        return;
    const Tool tool = m_model->tool();
    const Qt::CursorShape shape =
        tool == Tool::crop
            ? ::cursor(hold(q, size(), m_model->selection()))
            : markCursor(q, tool, modifiers & (Qt::AltModifier | Qt::ControlModifier),
                         m_model->marks(), m_model->picked(), m_model->shown(), scale());
    if (cursor().shape() != shape)
        setCursor(shape);
}

// Painting, back to front: marks, the picked mark's outline, the crop frame. The buttons and
// the text field paint themselves above.

void CropOverlay::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMarks(p, event->rect());
    paintPicked(p);
    paintCrop(p);
}

void CropOverlay::paintMarks(QPainter& p, QRect exposed) {
    const std::optional<QUuid> editing = m_model->editing();
    for (const Mark& mark : m_model->marks()) {
        if (mark.isText() && mark.id == editing)
            continue; // the text field shows it
        const Sprite& sprite = spriteOf(mark);
        if (sprite.at.intersects(exposed))
            p.drawImage(sprite.at.topLeft(), sprite.image);
    }
}

void CropOverlay::paintPicked(QPainter& p) {
    const std::optional<Mark> picked = m_model->mark(m_model->picked());
    if (!picked || picked->id == m_model->editing())
        return;
    const QRectF r = onScreen(picked->box(), m_model->shown(), scale());
    // Dashed all around, an outline far larger than the canvas would be millions of dashes.
    const QRectF outline = pickedOutline(r) & QRectF(rect()).adjusted(-8, -8, 8, 8);
    p.setBrush(Qt::NoBrush);
    // Dash lengths are in pen widths: 4 on and 3 off, in points, for both pens.
    QPen shadow(black(0.35), 2);
    shadow.setDashPattern({2, 1.5});
    p.setPen(shadow);
    p.drawRect(outline);
    QPen dash(Qt::white, 1);
    dash.setDashPattern({4, 3});
    dash.setMiterLimit(10);
    p.setPen(dash);
    p.drawRect(outline);

    p.setPen(Qt::NoPen);
    for (int c : cornersOf(*picked)) {
        const QPointF at = cornerOf(r, c);
        p.setBrush(black(0.3));
        p.drawEllipse(at, handleShadowRadius, handleShadowRadius);
        p.setBrush(Qt::white);
        p.drawEllipse(at, handleRadius, handleRadius);
    }
}

void CropOverlay::paintCrop(QPainter& p) {
    const std::optional<QRectF> selection = m_model->selection();
    if (!selection)
        return;
    const QRectF s = onCanvas(*selection, size());

    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    dim.addRect(s);
    p.fillPath(dim, black(0.55));

    p.setBrush(Qt::NoBrush);
    if (m_grid > 0) {
        p.setPen(QPen(white(0.4 * m_grid), 0.5));
        for (double f : {1.0 / 3, 2.0 / 3}) {
            p.drawLine(QPointF(s.left() + s.width() * f, s.top()),
                       QPointF(s.left() + s.width() * f, s.bottom()));
            p.drawLine(QPointF(s.left(), s.top() + s.height() * f),
                       QPointF(s.right(), s.top() + s.height() * f));
        }
    }

    // The layer's shadow: the same lines a point wider on each side, dark, underneath.
    const QPainterPath arms = handles(s);
    p.setPen(QPen(black(0.4), 3));
    p.drawRect(s);
    p.strokePath(arms, QPen(black(0.4), 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(s);
    QPen arm(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    arm.setMiterLimit(10);
    p.strokePath(arms, arm);

    QFont caption = font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
    const QFontMetricsF metrics(caption);
    const QString text = m_model->cropSize();
    const QSizeF label(metrics.horizontalAdvance(text) + 14, metrics.height() + 4);
    const QPointF c = sizeLabelCentre(s);
    const QRectF capsule(c - QPointF(label.width() / 2, label.height() / 2), label);
    p.setPen(Qt::NoPen);
    p.setBrush(black(0.65));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setFont(caption);
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, text);
}
