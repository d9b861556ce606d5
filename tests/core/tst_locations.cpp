/*
 * Registers a test class that declares no test methods with LARKSPINDLE_TEST_MAIN.
 */
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class LocationsTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(LocationsTest)
#include "tst_locations.moc"
