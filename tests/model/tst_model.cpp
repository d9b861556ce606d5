#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class ModelTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(ModelTest)
#include "tst_model.moc"
