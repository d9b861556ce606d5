#pragma once

#include "trashquestion.h"

#include <QPointer>
#include <QWidget>

/// The question before the first move of a listed file to the Trash, as a modal message box
/// over `parent`.
class TrashDialog : public TrashQuestion {
public:
    explicit TrashDialog(QWidget* parent = nullptr);

    /// Blocks until answered; true for "Move to Trash", false for "Cancel" or a closed box.
    [[nodiscard]] bool confirm(const QString& name) override;

private:
    QPointer<QWidget> m_parent;
};
