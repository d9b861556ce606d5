#include "testenv.h"

#include <QApplication>
#include <QTest>

class OpenAppsTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_WIDGET_TEST_MAIN(OpenAppsTest)
#include "tst_openapps.moc"
