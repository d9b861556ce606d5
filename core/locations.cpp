/*
 * Looks up the app's folders on request; an unset outDir reads as an empty string, so one test
 * covers unset and blank.
 */
#include "locations.h"

#include <QDir>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

QString home() {
    return QDir::homePath();
}

QString outDir() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"Larkspindle"_s,
                             u"Larkspindle"_s);
    const QString chosen = settings.value(u"outDir"_s).toString();
    return chosen.isEmpty() ? home() + u"/Attach"_s : chosen;
}
