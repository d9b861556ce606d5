/*
 * Turns a stored choice of names into Open buttons and acts on a press, from one fixed table of
 * applications. openButtons() filters that table and may append the user's own application as an
 * entry of the same type, so the later functions treat both alike. The label, the missing note and
 * the press rest on installedApp(), which asks the launcher anew at each call and keeps no result.
 */
#include "openapps.h"

#include "locations.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

const QList<OpenApp>& openApps() {
    // Linux has no official desktop client for ChatGPT or Gemini; the community packages of
    // the Claude client agree on one entry ID.
    static const QList<OpenApp> table{
        {u"Claude"_s, {u"claude-desktop"_s}, u"https://claude.ai/new"_s, false},
        {u"ChatGPT"_s, {}, u"https://chatgpt.com/"_s, false},
        {u"Gemini"_s, {}, u"https://gemini.google.com/app"_s, false},
        // The common image viewers, the desktops' own first.
        {u"Preview"_s,
         {u"org.gnome.Loupe"_s, u"org.gnome.eog"_s, u"eog"_s, u"org.kde.gwenview"_s,
          u"org.xfce.ristretto"_s, u"ristretto"_s, u"eom"_s, u"xviewer"_s, u"org.gnome.gThumb"_s,
          u"org.nomacs.ImageLounge"_s, u"gpicview"_s},
         std::nullopt,
         true,
         u"Image Viewer"_s,
         u"No image viewer is installed. Install one, for example the package eog, gwenview or "
         "ristretto."_s},
        // Debian, Flatpak and Snap packaging of LibreOffice Impress.
        {u"Keynote"_s,
         {u"libreoffice-impress"_s, u"org.libreoffice.LibreOffice.impress"_s,
          u"libreoffice_impress"_s},
         std::nullopt,
         false,
         u"Impress"_s,
         u"LibreOffice Impress is not installed. Install the package libreoffice-impress."_s},
    };
    return table;
}

QString appName(const QString& path, const Launcher& launcher) {
    // Drops a trailing slash, which would leave QFileInfo an empty file name.
    const QString clean = QDir::cleanPath(path);
    if (clean.endsWith(u".desktop"_s)) {
        if (const std::optional<QString> name = launcher.name(QFileInfo(clean).absoluteFilePath()))
            return *name;
    }
    // Only the last suffix goes: "/opt/Foo-1.2.AppImage" gives "Foo-1.2". A desktop file for which
    // the launcher has no name ends here too.
    return QFileInfo(clean).completeBaseName();
}

QSet<QString> chosenSet(const QString& shown) {
    const QStringList names = shown.split(u',', Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

QList<OpenApp> openButtons(const QString& shown, const QString& other, const Launcher& launcher) {
    // As a set, so the order and repeats of the stored names have no effect on the buttons.
    const QSet<QString> chosen = chosenSet(shown);
    QList<OpenApp> result;
    for (const OpenApp& app : openApps()) {
        if (chosen.contains(app.name))
            result << app;
    }
    if (chosen.contains(otherKey) && !other.isEmpty()) {
        // The absolute path serves as the entry's only identifier, so installedApp() and openApp()
        // need no special case for it.
        const QString id = QFileInfo(QDir::cleanPath(other)).absoluteFilePath();
        if (launcher.installed(id))
            result << OpenApp{appName(other, launcher), {id}, std::nullopt, false};
    }
    // The user's own application stands last and is dropped first. Without the size test, resize()
    // would pad a shorter list with empty entries.
    if (result.size() > maxOpenButtons)
        result.resize(maxOpenButtons);
    return result;
}

std::optional<QString> installedApp(const OpenApp& app, const Launcher& launcher) {
    for (const QString& id : app.bundleIDs) {
        if (launcher.installed(id))
            return id;
    }
    return std::nullopt;
}

QString shownName(const OpenApp& app, const Launcher& launcher) {
    if (app.generic.isEmpty())
        return app.name;
    const std::optional<QString> id = installedApp(app, launcher);
    if (!id)
        return app.generic;
    // An installed program whose name the launcher can't tell still gets the generic label.
    return launcher.name(*id).value_or(app.generic);
}

std::optional<QString> missingNote(const OpenApp& app, const Launcher& launcher) {
    if (app.web || installedApp(app, launcher))
        return std::nullopt;
    return app.install.isEmpty() ? u"%1 is not installed."_s.arg(app.name) : app.install;
}

void openApp(const OpenApp& app, const std::optional<QString>& image, Launcher& launcher) {
    if (const std::optional<QString> id = installedApp(app, launcher)) {
        // The web page stands in only for an application that is not installed, not for a launch
        // that fails.
        launcher.launch(*id, app.opensImage ? image : std::nullopt);
        return;
    }
    if (!app.web)
        return;
    const QUrl url(*app.web, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    launcher.openUrl(url);
}
