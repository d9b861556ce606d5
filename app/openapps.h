#pragma once

#include "launcher.h"

#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/// One application an Open button hands the prepared image to.
struct OpenApp {
    /// Shown on the button and stored in the "openApps" choice; the entry's identity.
    QString name;
    /// Launcher identifiers (desktop-entry IDs, or the path of the user's own application),
    /// in order of preference; may be empty.
    QStringList bundleIDs;
    /// Opened in the browser when none of the applications is installed.
    std::optional<QString> web;
    /// true: the application is given the prepared file; false: it is only brought forward,
    /// for pasting from the clipboard.
    bool opensImage = false;
    /// For an entry that stands for whichever program of a kind is installed: what to call it
    /// while none is, and the sentence that says what to install. Empty for the others.
    QString generic{};
    QString install{};

    bool operator==(const OpenApp&) const = default;
};

/// The name that stands for the user's own application in the choice.
inline constexpr QLatin1StringView otherKey("Other");

/// The known applications, in the order of the buttons.
[[nodiscard]] const QList<OpenApp>& openApps();

/// The display name of the application at `path`: a desktop file's Name, otherwise the last
/// path component without its extension ("/opt/Foo.AppImage" gives "Foo").
[[nodiscard]] QString appName(const QString& path, const Launcher& launcher);

/// The names in a stored choice: the pieces between commas, empty ones dropped, taken as they
/// are (no trimming, no case folding).
[[nodiscard]] QSet<QString> chosenSet(const QString& shown);

/// The Open buttons for the stored choice `shown` and the user's own application at the path
/// `other`: the chosen table entries in table order, then the user's application when "Other"
/// is chosen and `other` is something the launcher can start; at most maxOpenButtons.
[[nodiscard]] QList<OpenApp> openButtons(const QString& shown, const QString& other,
                                         const Launcher& launcher);

/// The identifier of the first installed application of `app`, the one openApp() starts.
[[nodiscard]] std::optional<QString> installedApp(const OpenApp& app, const Launcher& launcher);

/// What `app` is called on a button: for an entry that stands for a kind of program, the Name
/// of the installed program's desktop entry ("Image Viewer", "Gwenview", "LibreOffice
/// Impress"), or its generic name while none is installed; otherwise its name.
[[nodiscard]] QString shownName(const OpenApp& app, const Launcher& launcher);

/// When pressing a button for `app` would do nothing here (no program installed and no web
/// page), a sentence that says what to install; otherwise nothing.
[[nodiscard]] std::optional<QString> missingNote(const OpenApp& app, const Launcher& launcher);

/// Starts or brings forward the first installed application of `app`, giving it `image` (a
/// local path to the prepared file) when it opens images; with none installed, opens its web
/// page if it has one. Reports nothing: every failure ends silently.
void openApp(const OpenApp& app, const std::optional<QString>& image, Launcher& launcher);
