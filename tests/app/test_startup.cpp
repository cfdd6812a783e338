// Startup conventions and the delivered data files.
#include "ui/AppData.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "Zelqor.h"

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Paso.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { app::StartUp(*qApp); }

    void datesAndTitle()
    {
        QCOMPARE(ui::DateEpoch(), 1910);
        QCOMPARE(ui::ParseDate("03/04/05"), QDate(2005, 4, 3));
        QCOMPARE(ui::ParseDate("03/04/15"), QDate(1915, 4, 3));
        QCOMPARE(ui::FormatDate(QDate(2021, 1, 15)), QStringLiteral("15/01/2021"));
        QCOMPARE(ui::applicationTitle(), QStringLiteral("Zelqor"));
    }

    void appDataKeysInOrderWithInitialValues()
    {
        auto& data = AppData::instance();
        QCOMPARE(data.keys(), (QStringList{"nNumEmpleado", "cConcepto", "nTotExtra", "LogoEmp", "dFchIni",
                                           "dFchFin", "dFchPago", "Version", "Anio"}));
        QCOMPARE(data.value("nNumEmpleado").toInt(), 0);
        QCOMPARE(data.value("cConcepto").toString(), QString());
        QCOMPARE(data.value("nTotExtra").toInt(), 0);
        QCOMPARE(data.value("LogoEmp").toString(), QString());
        for (const char* key : {"dFchIni", "dFchFin", "dFchPago"}) {
            QCOMPARE(data.value(key).metaType().id(), QMetaType::QDate);
            QVERIFY(data.value(key).toDate().isNull());
        }
        QCOMPARE(data.value("Version").toString(), QStringLiteral("1.0"));
        QCOMPARE(data.value("Anio").toString(), QStringLiteral("2021"));

        // A key holds whatever was assigned last, of any type.
        data.setValue("dFchIni", QStringLiteral("01/01/2021"));
        QCOMPARE(data.value("dFchIni").toString(), QStringLiteral("01/01/2021"));
        data.createKeys();
    }

    void failedStatementIsShownAsAnAlert()
    {
        QTemporaryDir dir;
        ui::MessageRecorder recorder;
        db::DataSource source(dir.filePath("FastZelqor.db"));
        QVERIFY(source.QueryArray(QStringLiteral("Select x from NoSuchTable")).isEmpty());
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Alert);
        QCOMPARE(recorder.shown()[0].caption, QStringLiteral("Zelqor"));
        QVERIFY(recorder.shown()[0].text.startsWith(QStringLiteral("SQLITE:")));
        QVERIFY(recorder.shown()[0].text.contains(QStringLiteral("NoSuchTable")));
    }

    void missingDatabaseIsBuiltAndTheOperatorTold()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles());
        QDir::setCurrent(previous);

        QVERIFY(QFileInfo::exists(dir.filePath("FastZelqor.db")));
        QVERIFY(db::Paso::exists(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Information);
        QVERIFY(recorder.shown()[0].text.contains(QStringLiteral("FastZelqor.db")));

        // The built file is a usable database, not an empty one.
        db::DataSource source(dir.filePath("FastZelqor.db"));
        const auto rows = source.QueryArray(QStringLiteral("Select Rfc from Empresa"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(recorder.shown().size(), size_t(1));

        // A second start finds it and says nothing.
        QDir::setCurrent(dir.path());
        QVERIFY(app::EnsureDataFiles());
        QDir::setCurrent(previous);
        QCOMPARE(recorder.shown().size(), size_t(1));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
