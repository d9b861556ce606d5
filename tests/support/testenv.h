#pragma once

#include "imagefile.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QTest>

/// Points HOME, the XDG folders and TMPDIR at a fresh temporary folder for the rest of the
/// process, so no test reads or writes the user's real files. Returns that folder.
QString isolateHome();

/// The download folder of the isolated home, where the recent-image scan finds new images.
QString downloads();

/// Sets the modification time of the file at `path` (leaving its access time); false when
/// that fails.
[[nodiscard]] bool setModified(const QString& path, const QDateTime& when);

/// A written file decoded back by the app's own engine (upright, RGBA).
QImage readBack(const QString& path);

/// A `size` image whose left half is pure red and right half pure blue.
QImage redBlue(QSize size = QSize(400, 200));

/// Writes `image` as `path` (making its folder) dated a minute back, so the recent-image scan
/// lists it at once and it is not settling. Returns `path`.
QString addImage(const QString& path, const QImage& image = redBlue());

/// Writes `image` with the app's engine, in the format of the suffix (.png, .jpg, .heic),
/// storing the EXIF `orientation` tag when it is not 1.
void saveFixture(const QImage& image, const QString& path, int orientation = 1);

/// Writes `image` as a HEIC holding `thumbnail` (scaled to fit `box`) as its stored thumbnail,
/// the way phones write them, both tagged with the ICC `profile` when one is given; false when
/// libheif fails.
bool writeHeicWithThumbnail(const QString& path, const QImage& image, const QImage& thumbnail,
                            int box, const QByteArray& profile = {});

/// Writes a black JPEG of `size` as `path`, cheaply even when it is large.
void saveBlackJpeg(QSize size, const QString& path);

/// Pixel tests on channels in 0..255: "red" is red above half and blue below half, "blue" is
/// blue above half and red below 0.3.
bool isRed(QColor c);
bool isBlue(QColor c);

/// Whether two colours are within `tolerance` (0..255) on every channel.
bool near(QColor a, QColor b, int tolerance);

/// QTEST_MAIN with an isolated home folder and the engine started; `App` is QGuiApplication
/// (fonts need one) or, for widget tests, QApplication (include <QApplication> first).
#define LARKSPINDLE_TEST_MAIN_WITH(TestObject, App)                                                \
    int main(int argc, char** argv) {                                                              \
        isolateHome();                                                                             \
        initEngine();                                                                              \
        App app(argc, argv);                                                                       \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
#define LARKSPINDLE_TEST_MAIN(TestObject) LARKSPINDLE_TEST_MAIN_WITH(TestObject, QGuiApplication)
#define LARKSPINDLE_WIDGET_TEST_MAIN(TestObject)                                                   \
    LARKSPINDLE_TEST_MAIN_WITH(TestObject, QApplication)
