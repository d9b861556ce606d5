// Times recentImages() over a screenshot folder and a download folder holding 10,000 entries in
// all, against the plainest scan that reads the same dates: readdir and stat of every entry.
// Both run in this process, alternately, warm cache. `bench_recent DATA-FOLDER [RUNS]`; the
// folders are made under DATA-FOLDER on first use. Prints both medians and their ratio.
#include "recent.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int totalEntries = 10'000;

void makeFile(const QString& path, qint64 ageSeconds) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(name.constData());
        std::exit(1);
    }
    const timespec when{::time(nullptr) - ageSeconds, 0};
    const timespec times[2] = {when, when};
    ::futimens(fd, times);
    ::close(fd);
}

// A screenshot folder of PNGs and a download folder like a real one: mostly documents and
// archives, a few hundred photos and screenshots, a few sub-folders. Returns the two folders.
QStringList makeFolders(const QString& root) {
    const QString shots = root + u"/Screenshots"_s;
    const QString downloads = root + u"/Downloads"_s;
    const QStringList folders{shots, downloads};
    if (QFileInfo::exists(root + u"/complete"_s))
        return folders;
    QDir(root).removeRecursively();
    QDir().mkpath(shots);
    QDir().mkpath(downloads);
    int made = 0;
    for (int i = 0; i < 190; ++i, ++made)
        makeFile(shots + u"/Screenshot %1.png"_s.arg(i), 60 * i);
    const char* images[] = {"jpg", "JPG", "png", "heic", "jpeg"};
    for (int i = 0; i < 200; ++i, ++made)
        makeFile(downloads + u"/IMG_%1.%2"_s.arg(i).arg(QLatin1StringView(images[i % 5])),
                 3600 * i);
    for (int i = 0; i < 10; ++i, ++made)
        QDir().mkpath(downloads + u"/folder %1"_s.arg(i));
    const char* others[] = {"pdf", "zip", "txt", "docx", "tar.gz", "dmg", "csv", "mp4"};
    for (int i = 0; made < totalEntries; ++i, ++made)
        makeFile(downloads + u"/document-%1.%2"_s.arg(i).arg(QLatin1StringView(others[i % 8])),
                 600 * i);
    QFile(root + u"/complete"_s).open(QIODevice::WriteOnly);
    return folders;
}

// The baseline: every entry of every folder read with stat, as a naive scan would.
int plainScan(const std::vector<std::string>& folders) {
    int stated = 0;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            struct stat info {};
            if (::stat((folder + '/' + e->d_name).c_str(), &info) == 0)
                stated += info.st_mtim.tv_sec > 0;
        }
        ::closedir(dir);
    }
    return stated;
}

template <typename F> double timeMs(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_recent DATA-FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    const QStringList folders = makeFolders(QFile::decodeName(argv[1]));
    std::vector<std::string> raw;
    for (const QString& f : folders)
        raw.push_back(QFile::encodeName(f).toStdString());

    const Now now = &QDateTime::currentDateTimeUtc;
    int listed = 0;
    int stated = 0;
    for (int i = 0; i < 3; ++i) { // warm-up: directory caches and first-use costs
        listed = recentImages(folders, now).urls.size();
        stated = plainScan(raw);
    }
    std::vector<double> ours;
    std::vector<double> plain;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeMs([&] { listed = recentImages(folders, now).urls.size(); }));
        plain.push_back(timeMs([&] { stated = plainScan(raw); }));
    }
    const double o = median(ours);
    const double p = median(plain);
    std::printf("entries %d (stat-ed by the plain scan), listed %d, runs %d\n", stated, listed,
                runs);
    std::printf("recentImages_ms %.2f\nplain_readdir_stat_ms %.2f\nratio %.3f\n", o, p, o / p);
    return listed == maxRecent ? 0 : 1;
}
