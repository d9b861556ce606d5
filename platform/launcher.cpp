/*
 * Resolves an application identifier to an executable or a GIO desktop entry and starts it, and
 * lists the applications for a menu. An absolute path without the .desktop suffix can only be an
 * executable; any other identifier goes to GIO through entry(). installed(), name() and launch()
 * each resolve the identifier afresh, so no lookup result is held here between calls.
 */
#include "launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drops the one reference the GIO constructors hand over; unique_ptr skips it for null, their
// answer when loading fails.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, Unref>;

bool isPath(const QString& app) {
    return QDir::isAbsolutePath(app);
}

bool isDesktopFile(const QString& app) {
    return app.endsWith(u".desktop"_s);
}

// The desktop entry behind `app`, or nothing for an executable path, a missing entry or one
// whose program is not installed (GIO refuses those when it loads them).
AppInfo entry(const QString& app) {
    if (app.isEmpty())
        return nullptr;
    if (isPath(app)) {
        if (!isDesktopFile(app))
            return nullptr;
        return AppInfo(g_desktop_app_info_new_from_filename(QFile::encodeName(app).constData()));
    }
    return AppInfo(g_desktop_app_info_new((app + u".desktop"_s).toUtf8().constData()));
}

bool isExecutable(const QString& app) {
    // A desktop file with its execute bit set still goes through GIO and is not run as a program.
    if (!isPath(app) || isDesktopFile(app))
        return false;
    // Folders carry execute bits too, so isFile() is needed to rule them out.
    const QFileInfo info(app);
    return info.isFile() && info.isExecutable();
}

} // namespace

bool GioLauncher::installed(const QString& app) const {
    return entry(app) != nullptr || isExecutable(app);
}

std::optional<QString> GioLauncher::name(const QString& app) const {
    const AppInfo info = entry(app);
    if (!info)
        return std::nullopt;
    const char* name = g_app_info_get_name(G_APP_INFO(info.get()));
    if (!name || !*name)
        return std::nullopt;
    // The string belongs to `info`, so it is copied before that goes out of scope.
    return QString::fromUtf8(name);
}

bool GioLauncher::launch(const QString& app, const std::optional<QString>& file) {
    if (isExecutable(app)) {
        QStringList arguments;
        if (file)
            arguments << *file;
        return QProcess::startDetached(app, arguments);
    }
    const AppInfo info = entry(app);
    if (!info)
        return false;
    // A null GList is the empty list, which launches the application without a file.
    GList* files = nullptr;
    if (file)
        files = g_list_append(files, g_file_new_for_path(QFile::encodeName(*file).constData()));
    GError* error = nullptr;
    const bool started = g_app_info_launch(G_APP_INFO(info.get()), files, nullptr, &error);
    // The list owns the GFile reference made above, so both are released whether or not the launch
    // worked.
    g_list_free_full(files, g_object_unref);
    g_clear_error(&error);
    return started;
}

bool GioLauncher::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QList<InstalledApp> installedApps() {
    QList<InstalledApp> apps;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info))
            continue;
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        const char* name = g_app_info_get_name(info);
        if (!file || !name)
            continue;
        QString icon;
        if (GIcon* gicon = g_app_info_get_icon(info)) {
            // The text is newly allocated and ours to free; it is null for an icon that has no
            // text form, which leaves `icon` empty.
            gchar* text = g_icon_to_string(gicon);
            icon = QString::fromUtf8(text);
            g_free(text);
        }
        apps.append({QString::fromUtf8(name), QFile::decodeName(file), icon});
    }
    // The file, name and icon pointers were borrowed from these entries, so the list is freed only
    // after all copies are made.
    g_list_free_full(all, g_object_unref);
    // Entries with equal names may come out in either order, as std::sort is not stable.
    std::sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return apps;
}
