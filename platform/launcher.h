#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

/// Starts other programs the way the desktop does. An application is named by an identifier:
/// either a desktop-entry ID without its ".desktop" suffix ("org.gnome.Loupe"), looked up in
/// the XDG data folders, or the absolute path of a desktop file or an executable the user
/// picked. Nothing here goes through a shell: files and paths reach the program as arguments
/// of their own.
class Launcher {
public:
    virtual ~Launcher() = default;

    /// Whether `app` can be started: a desktop entry that is found and whose program exists,
    /// a readable desktop file, or an executable regular file.
    [[nodiscard]] virtual bool installed(const QString& app) const = 0;

    /// What the desktop calls `app`: a desktop entry's Name; for an executable, nothing.
    [[nodiscard]] virtual std::optional<QString> name(const QString& app) const = 0;

    /// Starts `app`, handing it `file` (a local path) when given; an application that is
    /// already running is brought forward where it supports that. The result is not waited
    /// for: false only when the program could not be started at all.
    virtual bool launch(const QString& app, const std::optional<QString>& file) = 0;

    /// Opens `url` with its default handler, a web page in the browser.
    virtual bool openUrl(const QUrl& url) = 0;
};

/// An application of the desktop's menu.
struct InstalledApp {
    QString name; ///< its desktop entry's Name
    QString file; ///< the path of its desktop file, which the launcher takes as an identifier
    QString icon; ///< a theme icon name or an image file's path; may be empty

    bool operator==(const InstalledApp&) const = default;
};

/// The applications the desktop's menu shows, through GIO: entries that are hidden, marked
/// not to be shown, or whose program is missing are left out. Sorted by name, as people sort.
[[nodiscard]] QList<InstalledApp> installedApps();

/// Desktop entries through GIO, which caches the list of installed entries from its first use
/// on; executables are started directly with an argument vector.
class GioLauncher : public Launcher {
public:
    [[nodiscard]] bool installed(const QString& app) const override;
    [[nodiscard]] std::optional<QString> name(const QString& app) const override;
    bool launch(const QString& app, const std::optional<QString>& file) override;
    bool openUrl(const QUrl& url) override;
};
