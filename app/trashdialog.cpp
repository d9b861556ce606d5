#include "trashdialog.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Narrower boxes wrap a long file name into a ragged column.
constexpr int minWidth = 380;

} // namespace

TrashDialog::TrashDialog(QWidget* parent)
    : m_parent(parent) {}

bool TrashDialog::confirm(const QString& name) {
    QMessageBox box(m_parent);
    box.setWindowTitle(u"Move to Trash"_s);
    box.setIcon(QMessageBox::Question);
    box.setText(u"Move this file to the Trash?"_s);
    box.setInformativeText(
        name +
        u"\n\nThe file goes to the Trash, where you can get it back. You will not be asked again."_s);
    QPushButton* move = box.addButton(u"Move to Trash"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box.setDefaultButton(move);
    box.setEscapeButton(cancel);
    // QMessageBox has no minimum width of its own; a spacer across its grid gives one.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    return box.clickedButton() == move;
}
