/*
 * Builds a fixed-size window in its constructor: four centred widgets stacked in a column, with
 * small helpers that make the labels and derive their fonts from the window's own.
 */
#include "aboutwindow.h"

#include "smallwidgets.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const auto makerText =
    u"Made by a few people who paste a lot of screenshots into chats. "
    "Larkspindle crops, marks and shrinks them so they arrive small and clear."_s;

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

QFont scaled(QFont font, double factor, bool bold = false) {
    // The font is a copy, so the caller's keeps its size; 10 points with a factor of 1.6 come back
    // as 16.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

AboutWindow::AboutWindow(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(u"About Larkspindle"_s);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);

    auto* name = label(u"Larkspindle"_s, this);
    name->setFont(scaled(font(), 1.6, true));

    auto* versionLine = label(u"Version "_s + version, this);
    versionLine->setForegroundRole(QPalette::PlaceholderText);

    // The plain text set here is replaced below by the same sentence as rich text, escaped so that
    // an ampersand would show as itself.
    auto* maker = label(makerText, this);
    maker->setFont(scaled(font(), 1.15));
    // Three points of extra line spacing, as rich text is the only way a QLabel takes it.
    maker->setText(u"<p style=\"line-height: 130%\">"_s + makerText.toHtmlEscaped() + u"</p>"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(14);
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name),
                       static_cast<QWidget*>(versionLine), static_cast<QWidget*>(maker)})
        layout->addWidget(w);
    // The labels wrap, so the height depends on the width. The layout can give it only once the
    // widgets are in it.
    setFixedSize(500, layout->totalHeightForWidth(500));
}
