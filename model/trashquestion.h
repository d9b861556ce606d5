#pragma once

#include <QString>

/// Asks the user before a listed file first goes to the Trash. The main window supplies a
/// dialog; tests supply a fake. `name` is the file's name; true means "Move to Trash".
class TrashQuestion {
public:
    virtual ~TrashQuestion() = default;
    [[nodiscard]] virtual bool confirm(const QString& name) = 0;
};
