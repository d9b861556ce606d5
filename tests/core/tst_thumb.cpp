/*
 * Runs a QObject without test slots through LARKSPINDLE_TEST_MAIN.
 */
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class ThumbTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(ThumbTest)
#include "tst_thumb.moc"
