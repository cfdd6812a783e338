// The receipt form driven headless by its control names, and "Timbrar" end to end against the
// library's sandbox with the demo CSD: XML, PDF, QR, folio.
#include "ReceiptFixture.h"

#include "cfdi/FrmProceso.h"
#include "cfdi/StampingAccount.h"
#include "db/Periods.h"
#include "payroll/FrmCalculo.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/PeriodRun.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/MaskEdit.h"
#include "ui/Report.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QLabel>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QStandardPaths>

using namespace receipt_test;

namespace {
QString totals(QWidget* form)
{
    return child<QLineEdit>(form, "oTotPercep")->text() + u'/' + child<QLineEdit>(form, "oTotDeduc")->text() + u'/' +
           child<QLineEdit>(form, "oTotalNeto")->text();
}
}  // namespace

class FrmNominaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppData::instance().createKeys(); }

    void loadedLinesAreTotalledTaxablePlusExempt()
    {
        FormFixture f;
        storeLines(f, 1);
        FrmNomina form;
        QVERIFY(showActive(&form));
        QCOMPARE(totals(&form), QStringLiteral("0.00/0.00/0.00"));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowPercep");
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->cell(1, 5).toString(), QStringLiteral("029"));  // own key defaults to the code
        QCOMPARE(totals(&form), QStringLiteral("4650.00/537.32/4112.68"));
        QVERIFY(child<QLineEdit>(&form, "oTotPercep")->isReadOnly());

        // An employee without stored lines empties the list.
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 1, 1);
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(totals(&form), QStringLiteral("0.00/0.00/0.00"));
    }

    void linesAddedAndDeletedByHandKeepTheTotalsTrue()
    {
        FormFixture f;
        storeLines(f, 1);
        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        auto* perceptions = child<ui::ComboBox>(&form, "oCmbboPercep");
        perceptions->setFocus();
        choose(perceptions, "019");
        child<ui::MaskEdit>(&form, "oImpteExenPerc")->setFocus();
        auto* ownKey = child<QLineEdit>(&form, "oCvePropiaPerc");
        QCOMPARE(ownKey->text(), QStringLiteral("019"));
        ownKey->setText(QStringLiteral(" HE2 "));
        child<ui::MaskEdit>(&form, "oImpteGravPerc")->setValue(100);
        child<ui::MaskEdit>(&form, "oImpteExenPerc")->setValue(50);
        click(&form, "oBtnBmpInserPerc");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowPercep");
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->cell(4, 2).toString(), QStringLiteral("Horas extra"));
        QCOMPARE(grid->cell(4, 5).toString(), QStringLiteral("HE2"));
        QCOMPARE(grid->cell(4, 7).toDouble(), 150.0);
        QCOMPARE(totals(&form), QStringLiteral("4800.00/537.32/4262.68"));

        choose(child<ui::ComboBox>(&form, "oCmbboDeduc"), "004");
        child<ui::MaskEdit>(&form, "oImpteDeduc")->setValue(62.68);
        click(&form, "oBtnBmp2");
        QCOMPARE(totals(&form), QStringLiteral("4800.00/600.00/4200.00"));

        grid->selectRow(4);  // the hand-added perception: all of it goes
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(totals(&form), QStringLiteral("4650.00/600.00/4050.00"));

        // Loading again drops what was added by hand.
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        QCOMPARE(totals(&form), QStringLiteral("4650.00/537.32/4112.68"));
        QVERIFY(f.messages.shown().empty());
    }

    // An employee whose lines were calculated for a period brings its dates; lines of no period
    // leave the dates as they are.
    void periodCalculatedFillsItsDates()
    {
        FormFixture f;
        db::DataSource source;
        QString reason;
        QVERIFY(payroll::GeneratePeriods(source, 4, 2026, Qt::Monday, &reason));
        const db::StoredPeriod period = db::OrdinaryPeriods(source, 4, 2026).at(5);  // 16 to 31 March
        QVERIFY(payroll::MovePeriodPayment(source, period.id, QDate(2026, 3, 30), &reason));
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        FrmNomina form;
        QVERIFY(showActive(&form));
        auto* start = child<ui::DatePicker>(&form, "oFchIniPer");
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);  // employee 1, quincenal
        QCOMPARE(start->value(), QDate(2026, 3, 16));
        QCOMPARE(child<ui::DatePicker>(&form, "oFchFinPer")->value(), QDate(2026, 3, 31));
        QCOMPARE(child<ui::DatePicker>(&form, "oFchPago")->value(), QDate(2026, 3, 30));
        QCOMPARE(child<ui::MaskEdit>(&form, "oDiasPago")->value(), 16.0);
        // Still the operator's to change for a one-off receipt.
        QVERIFY(start->isEnabled());
        start->setValue(QDate(2026, 3, 17));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 1, 1);  // employee 2: no period
        QCOMPARE(start->value(), QDate(2026, 3, 17));
    }

    void daysPaidFollowThePeriod()
    {
        FormFixture f;
        FrmNomina form;
        QVERIFY(showActive(&form));
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(QDate(2021, 3, 1));
        child<ui::DatePicker>(&form, "oFchFinPer")->setValue(QDate(2021, 3, 15));
        child<ui::DatePicker>(&form, "oFchPago")->setFocus();
        child<ui::MaskEdit>(&form, "oDiasPago")->setFocus();
        QCOMPARE(child<ui::MaskEdit>(&form, "oDiasPago")->value(), 15.0);
    }

    void daysFollowDatesSetWithoutTheKeyboard()
    {
        FormFixture f;
        FrmNomina form;
        QVERIFY(showActive(&form));
        auto* days = child<ui::MaskEdit>(&form, "oDiasPago");
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(QDate(2026, 2, 16));
        child<ui::DatePicker>(&form, "oFchFinPer")->setValue(QDate(2026, 2, 28));
        QCOMPARE(days->value(), 13.0);
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(QDate(2026, 2, 1));
        QCOMPARE(days->value(), 28.0);
    }

    // Each of these is refused before a folio is taken and before anything reaches the library.
    void timbrarRefusesBeforeTakingAFolio_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");  // a word of what the operator is told
        QTest::newRow("period ends before it starts") << "dates" << "días de pago son 0";
        QTest::newRow("days typed as 0") << "zero" << "días de pago son 0";
        QTest::newRow("overtime line, no overtime stored") << "no overtime" << "no hay horas extra guardadas";
        QTest::newRow("overtime of another period") << "stale overtime" << "parecen de otro periodo";
    }

    void timbrarRefusesBeforeTakingAFolio()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        FormFixture f;
        storeLines(f, 1);
        if (fault.contains(QStringLiteral("overtime")))
            QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, "
                           "impte_exe, importe) values (1, '019', 'Horas extra', ?, 15, 412.5, 0, 412.5)",
                           {QStringLiteral("Percepción")}));
        if (fault == QStringLiteral("stale overtime"))
            QVERIFY(f.exec("Insert into TiempoExtra (codigo, concepto, dia1, tipo1, hora1, impte1) "
                           "values (1, '019', '2', '01 - Dobles', 2, 150)"));
        const qint64 before = folio(f);
        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        const QDate end = QDate::currentDate();
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(end.addDays(-14));
        child<ui::DatePicker>(&form, "oFchFinPer")->setValue(fault == QStringLiteral("dates") ? end.addDays(-15) : end);
        if (fault == QStringLiteral("zero"))
            child<ui::MaskEdit>(&form, "oDiasPago")->setValue(0);
        click(&form, "oBtnBmp3");
        const QStringList stops = f.shownTexts(ui::MessageKind::Stop);
        QCOMPARE(stops.size(), 1);
        QVERIFY2(stops[0].contains(reason), qPrintable(stops[0]));
        QCOMPARE(folio(f), before);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 0);
        QVERIFY(!QDir(f.dir.filePath("Recibos")).exists() || QDir(f.dir.filePath("Recibos")).isEmpty());
    }

    void timbrarRefusesWhatCannotBeAReceipt()
    {
        FormFixture f;
        storeLines(f, 1);
        const qint64 before = folio(f);
        FrmNomina form;
        QVERIFY(showActive(&form));
        click(&form, "oBtnBmp3");  // nothing loaded
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado")->selectRow(2);
        click(&form, "oBtnBmp3");  // employee 1's lines, employee 3 selected
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 2);
        QVERIFY(f.shownTexts(ui::MessageKind::Stop)[1].contains(QStringLiteral("empleado 1")));

        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelqor"), QStringLiteral("Zelqor"));
        settings.setValue(QStringLiteral("StampingService"), QStringLiteral("proveedor"));
        settings.sync();
        child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado")->selectRow(0);
        click(&form, "oBtnBmp3");  // a real service without an account
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 3);
        QVERIFY(f.shownTexts(ui::MessageKind::Stop)[2].contains(QStringLiteral("cuenta de timbrado")));
        QCOMPARE(folio(f), before);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 0);
        QVERIFY(!QDir(f.dir.filePath("Recibos")).exists() || QDir(f.dir.filePath("Recibos")).isEmpty());
    }

    void timbrarIssuesTheReceiptEndToEnd()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        // Every preview is counted, never shown, for the whole test: a receipt stamped where none
        // should be fails a count instead of waiting on a modal window.
        int previews = 0;
        ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
        const auto unhook = qScopeGuard([] { ui::SetReportPreviewHook({}); });

        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        setFortnight(&form);
        form.Calcula_dias();
        const qint64 first = nextTestFolio(f);
        const qint64 companyFolio = folio(f);
        click(&form, "oBtnBmp3");

        QCOMPARE(f.shownTexts(ui::MessageKind::Error), QStringList());
        QCOMPARE(f.shownTexts(ui::MessageKind::Alert), QStringList());
        QCOMPARE(previews, 1);
        const QString base = f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1").arg(first));
        QVERIFY(QFile::exists(base + QStringLiteral(".XML")));
        QVERIFY(QFile::exists(base + QStringLiteral(".PDF")));
        // A receipt holds the employee's salary and tax ids: its files are the user's alone.
        for (const char* extension : {".XML", ".PDF"})
            QCOMPARE(QFile::permissions(base + QLatin1String(extension)) &
                         (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                          QFileDevice::WriteOther),
                     QFileDevice::Permissions());
        for (const char* leftover : {".XML.bmp", ".XML.jpg", ".XML.png"})
            QVERIFY(!QFile::exists(base + QLatin1String(leftover)));
        QCOMPARE(nextTestFolio(f), first + 1);
        QVERIFY(db::Paso::readField(f.dir.path(), QString::fromLatin1(db::Paso::kQrField)).startsWith("BM"));

        QFile xml(base + QStringLiteral(".XML"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray document = xml.readAll();
        QVERIFY(document.contains("TotalPercepciones=\"4650.00\""));
        // A test stamp never takes the company's folios.
        QVERIFY(document.contains("Serie=\"PRUEBA\""));
        QCOMPARE(folio(f), companyFolio);
        QVERIFY(document.contains("TotalImpuestosRetenidos=\"420.25\""));
        const int at = document.indexOf("UUID=\"");
        QVERIFY(at > 0);
        const QByteArray uuid = document.mid(at + 6, 36);

        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"), {base + QStringLiteral(".PDF"), QStringLiteral("-")});
            QVERIFY(pdftotext.waitForFinished(30000));
            const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
            QVERIFY2(text.contains(QString::fromLatin1(uuid), Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("CUATRO MIL")) && text.contains(QStringLiteral("DOCE")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("SIN VALIDEZ FISCAL")));
            // A new database's company issues CFDI 4.0: the receiver's regime and fiscal postal code.
            const QString words = text.simplified().replace(QChar(0xFB01), QStringLiteral("fi"));  // the "fi" ligature
            QVERIFY2(words.contains(QStringLiteral("Versión del CFDI 4.0")) && words.contains(QStringLiteral("605 - Sueldos")) &&
                         words.contains(QStringLiteral("C.P. fiscal 44100")),
                     qPrintable(words));
        }

        // The record of the receipt: its folio, UUID, files and the employee's period.
        const db::Rows record = f.query("Select estado, uuid, codigo, archivo_xml, archivo_pdf from Recibos_emitidos "
                                        "where folio = ?",
                                        {first});
        QCOMPARE(record.size(), 1);
        QCOMPARE(record[0][0].toString(), QStringLiteral("timbrado"));
        QCOMPARE(record[0][1].toString().toUpper(), QString::fromLatin1(uuid).toUpper());
        QVERIFY(record[0][4].toString().endsWith(QStringLiteral(".PDF")));

        // The same pay again is asked about, No by default; answered No, nothing happens.
        f.messages.clear();
        click(&form, "oBtnBmp3");
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("A%1").arg(first)) &&
                     asked[0].contains(QString::fromLatin1(uuid), Qt::CaseInsensitive),
                 qPrintable(asked[0]));
        QVERIFY(f.messages.shown().front().defaultNo);
        QCOMPARE(nextTestFolio(f), first + 1);
        QCOMPARE(previews, 1);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 1);

        // A key the stored password does not open (a new .KEY, or a password changed): refused
        // before a folio is taken, and the form keeps its data.
        QVERIFY(f.exec("Update Empresa set Clave = ?", {db::secret::Protect(QStringLiteral("no-es-la-clave"))}));
        f.messages.clear();
        f.messages.queueAnswer(true);
        click(&form, "oBtnBmp3");
        const QStringList stops = f.shownTexts(ui::MessageKind::Stop);
        QCOMPARE(stops.size(), 1);
        QVERIFY2(stops[0].contains(QStringLiteral("contraseña")) && stops[0].contains(QStringLiteral("Datos Fiscales")) &&
                     stops[0].contains(QStringLiteral("no se usó ningún folio")),
                 qPrintable(stops[0]));
        QCOMPARE(f.shownTexts(ui::MessageKind::Error), QStringList());
        QCOMPARE(nextTestFolio(f), first + 1);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 1);
        QCOMPARE(previews, 1);
        QCOMPARE(totals(&form), QStringLiteral("4650.00/537.32/4112.68"));

        QVERIFY(f.exec("Update Empresa set Clave = ?", {db::secret::Protect(password)}));
        f.messages.queueAnswer(true);
        click(&form, "oBtnBmp3");
        QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1.XML").arg(first + 1))));
        QCOMPARE(nextTestFolio(f), first + 2);
        QCOMPARE(previews, 2);

        // A file already at the next folio's name (a database restored from an older copy) is an
        // earlier receipt's: never written over; that folio is left used and the next one taken.
        const QString earlier = f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1.XML").arg(first + 2));
        QVERIFY(QFile::copy(f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1.XML").arg(first + 1)), earlier));
        const QByteArray earlierBytes = [&] {
            QFile file(earlier);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        f.messages.clear();
        f.messages.queueAnswer(true);
        click(&form, "oBtnBmp3");
        const QStringList refused = f.shownTexts(ui::MessageKind::Error);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].contains(QFileInfo(earlier).absoluteFilePath()), qPrintable(refused[0]));
        QFile kept(earlier);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlierBytes);
        QCOMPARE(nextTestFolio(f), first + 3);
        QCOMPARE(f.query("Select estado from Recibos_emitidos where folio = ?", {first + 2})[0][0].toString(),
                 QStringLiteral("no timbrado"));
        QCOMPARE(previews, 2);
    }

    // Data a PAC would refuse is refused through the form, on "Timbrar" and on "Timbrar todos",
    // before that employee takes a folio.
    void receiverRefusedBeforeAFolio_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");  // a word of what the operator is told
        QTest::newRow("RFC off SAT's pattern") << "rfc" << "XOJI7" << "\"RFC:\"";
        QTest::newRow("4.0 without fiscal postal code") << "cp_fiscal" << "" << "C.P. Fiscal";
    }
    void receiverRefusedBeforeAFolio()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        addFortnightlyEmployees(f, 2);
        QVERIFY(f.exec(QStringLiteral("Update Empleados set %1 = ? where Codigo in (1, 102)").arg(column), {value}));
        int previews = 0;
        ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
        const auto unhook = qScopeGuard([] { ui::SetReportPreviewHook({}); });
        const qint64 first = nextTestFolio(f);

        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        setFortnight(&form);
        click(&form, "oBtnBmp3");
        const QStringList stops = f.shownTexts(ui::MessageKind::Stop);
        QCOMPARE(stops.size(), 1);
        QVERIFY2(stops[0].contains(reason) && stops[0].contains(QStringLiteral("No se usó ningún folio")),
                 qPrintable(stops[0]));
        QCOMPARE(previews, 0);
        QCOMPARE(nextTestFolio(f), first);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 0);

        // The period: 101 is stamped; 1 and 102 are not, and take no folio.
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        auto* grid = child<ui::ArrayBrowse>(result, "oArrBrowResultado");
        QStringList states;
        for (int r = 0; r < grid->rowCount(); ++r)
            states << grid->cell(r, 0).toString() + u'=' + grid->cell(r, 2).toString();
        QCOMPARE(states, (QStringList{"1=no timbrado", "101=timbrado", "102=no timbrado"}));
        QVERIFY2(grid->cell(2, 5).toString().contains(reason), qPrintable(grid->cell(2, 5).toString()));
        QCOMPARE(nextTestFolio(f), first + 1);
        QCOMPARE(f.query("Select codigo from Recibos_emitidos"), (db::Rows{{qint64(101)}}));
    }

    // Lines computed with one payment date's figures are not stamped with another's: the form
    // says so before any folio is taken and offers to recalculate them.
    void receiptOfAnotherPaymentDatesFiguresIsNotStamped()
    {
        FormFixture f;
        storeLines(f, 1);
        QVERIFY(f.exec("Update Nom_proc set fch_pago = ? where codigo = 1", {QDate(2026, 1, 15)}));
        int previews = 0;
        ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
        const auto unhook = qScopeGuard([] { ui::SetReportPreviewHook({}); });
        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(QDate(2026, 2, 1));
        child<ui::DatePicker>(&form, "oFchFinPer")->setValue(QDate(2026, 2, 15));
        child<ui::DatePicker>(&form, "oFchPago")->setValue(QDate(2026, 2, 15));
        const qint64 first = nextTestFolio(f);

        click(&form, "oBtnBmp3");  // answered No: nothing happens
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("15/01/2026")) && asked[0].contains(QStringLiteral("15/02/2026")) &&
                     asked[0].contains(QStringLiteral("UMA 113.14 → 117.31")),
                 qPrintable(asked[0]));
        QVERIFY(f.messages.shown().front().defaultNo);
        QCOMPARE(f.query("Select importe from Nom_proc where codigo = 1 and concepto = '002'")[0][0].toDouble(), 420.25);
        QCOMPARE(nextTestFolio(f), first);
        QCOMPARE(previews, 0);

        // Yes: his IMSS and ISR are made again with February's figures and shown; still nothing
        // stamped until "Timbrar" is pressed again.
        f.messages.clear();
        f.messages.queueAnswer(true);
        click(&form, "oBtnBmp3");
        QCOMPARE(f.shownTexts(ui::MessageKind::Information).size(), 1);
        const db::Rows isr = f.query("Select importe, subsidio_causado, fch_pago from Nom_proc where codigo = 1 and "
                                     "concepto = '002'");
        QCOMPARE(isr.size(), 1);
        QVERIFY2(isr[0][0].toDouble() != 420.25 && isr[0][1].toDouble() > 0, qPrintable(isr[0][0].toString()));
        QCOMPARE(isr[0][2].toDate(), QDate(2026, 2, 15));
        QCOMPARE(f.query("Select count(distinct fch_pago) from Nom_proc where codigo = 1")[0][0].toInt(), 1);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowPercep");
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->cell(3, 7).toDouble(), isr[0][0].toDouble());
        QCOMPARE(nextTestFolio(f), first);
        QCOMPARE(previews, 0);

        // Another day whose figures are the same is no question.
        f.messages.clear();
        child<ui::DatePicker>(&form, "oFchPago")->setValue(QDate(2026, 2, 20));
        QVERIFY(f.exec("Update Empresa set Clave = ?", {db::secret::Protect(QStringLiteral("no-es-la-clave"))}));
        click(&form, "oBtnBmp3");  // stops later, at the key: the figures agreed
        QCOMPARE(f.shownTexts(ui::MessageKind::Question), QStringList());
        QCOMPARE(nextTestFolio(f), first);
    }

    // A fortnight with employment subsidy from the calculation form to the stamped receipt.
    void subsidyCalculatedReachesTheStampedReceipt()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        QVERIFY(f.exec("Update Empleados set sdi = 350, sbc = 350, periodo = 4 where Codigo = 1"));
        const QDate payment(2026, 4, 15);
        {
            FrmCalculo calculation;
            QVERIFY(showActive(&calculation));
            child<ui::DatePicker>(&calculation, "oFchPago")->setValue(payment);
            click(&calculation, "oBtnCalculo");
            click(&calculation, "oBtnBmp1");
            click(&calculation, "oButton1");
            QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"Datos Registrados con Exito!!"});
        }
        QCOMPARE(f.query("Select importe, subsidio_causado from Nom_proc where codigo = 1 and concepto = '002'"),
                 (db::Rows{{129.77, 264.30}}));
        int previews = 0;
        ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
        const auto unhook = qScopeGuard([] { ui::SetReportPreviewHook({}); });
        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        child<ui::DatePicker>(&form, "oFchIniPer")->setValue(QDate(2026, 4, 1));
        child<ui::DatePicker>(&form, "oFchFinPer")->setValue(payment);
        child<ui::DatePicker>(&form, "oFchPago")->setValue(payment);
        const qint64 issued = nextTestFolio(f);
        click(&form, "oBtnBmp3");
        QCOMPARE(f.shownTexts(ui::MessageKind::Error), QStringList());
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop), QStringList());
        QCOMPARE(previews, 1);
        QFile xml(f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1.XML").arg(issued)));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray document = xml.readAll();
        QVERIFY2(document.contains("TipoOtroPago=\"002\"") && document.contains("SubsidioCausado=\"264.30\""),
                 document.constData());
        QVERIFY(document.contains("TotalImpuestosRetenidos=\"129.77\""));
    }

    void extraordinaryPayrollIsSaidAlikeInTheXmlAndOnPaper()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        QVERIFY(f.exec("Update Empresa set tiponom = 2, tiponomtxt = 'E - Nomina extraordinaria'"));
        ui::SetReportPreviewHook([](const ui::Report&) {});
        FrmNomina form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        setFortnight(&form);
        const qint64 issued = nextTestFolio(f);
        click(&form, "oBtnBmp3");
        ui::SetReportPreviewHook({});
        QCOMPARE(f.shownTexts(ui::MessageKind::Error), QStringList());
        const QString base = f.dir.filePath(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA%1").arg(issued));
        QFile xml(base + QStringLiteral(".XML"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray document = xml.readAll();
        QVERIFY(document.contains("TipoNomina=\"E\""));
        QVERIFY(document.contains("PeriodicidadPago=\"99\""));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"), {base + QStringLiteral(".PDF"), QStringLiteral("-")});
            QVERIFY(pdftotext.waitForFinished(30000));
            const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
            QVERIFY2(text.simplified().contains(QStringLiteral("E - Nomina extraordinaria")), qPrintable(text));
        }
    }

    // "Timbrar todos" stamps no one whose lines were computed with another payment date's figures:
    // he takes no folio and the result says why; the others are stamped.
    void batchRefusesLinesOfAnotherPaymentDatesFigures()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        addFortnightlyEmployees(f, 2);
        QVERIFY(f.exec("Update Nom_proc set fch_pago = ? where codigo = 101", {QDate(2021, 1, 15)}));
        const qint64 first = nextTestFolio(f);
        FrmNomina form;
        QVERIFY(showActive(&form));
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        auto* grid = child<ui::ArrayBrowse>(result, "oArrBrowResultado");
        QStringList states;
        for (int r = 0; r < grid->rowCount(); ++r)
            states << grid->cell(r, 0).toString() + u'=' + grid->cell(r, 2).toString();
        QCOMPARE(states, (QStringList{"1=timbrado", "101=no timbrado", "102=timbrado"}));
        QVERIFY2(grid->cell(1, 5).toString().contains(QStringLiteral("fecha de pago 15/01/2021")),
                 qPrintable(grid->cell(1, 5).toString()));
        QCOMPARE(nextTestFolio(f), first + 2);
        result->close();
    }

    void aWholePeriodIsStampedAtOnce()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        addFortnightlyEmployees(f, 4);
        // Employee 102 has overtime in his lines but no hours stored: refused, no folio taken.
        QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, "
                       "impte_exe, importe) values (102, '019', 'Horas extra', ?, 15, 412.5, 0, 412.5)",
                       {QStringLiteral("Percepción")}));
        const qint64 first = nextTestFolio(f);
        FrmNomina form;
        QVERIFY(showActive(&form));
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        auto* grid = child<ui::ArrayBrowse>(result, "oArrBrowResultado");
        QCOMPARE(grid->rowCount(), 5);
        QStringList states;
        for (int r = 0; r < grid->rowCount(); ++r)
            states << grid->cell(r, 0).toString() + u'=' + grid->cell(r, 2).toString();
        QCOMPARE(states, (QStringList{"1=timbrado", "101=timbrado", "102=no timbrado", "103=timbrado", "104=timbrado"}));
        QVERIFY2(grid->cell(2, 5).toString().contains(QStringLiteral("horas extra")), qPrintable(grid->cell(2, 5).toString()));
        QCOMPARE(nextTestFolio(f), first + 4);
        const RecordedRun run = recorded(f);
        QCOMPARE(run.rows, 4);
        QCOMPARE(run.stampedPerEmployee.size(), 4);
        // One file of all the stamped receipts, for printing.
        const QString summary = child<QLabel>(result, "oLblResumen")->text();
        QVERIFY2(summary.contains(QStringLiteral("Timbrados: 4")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("Se canceló")), qPrintable(summary));
        const QStringList books = QDir(f.dir.filePath(QStringLiteral("Recibos/Pruebas"))).entryList({QStringLiteral("Lote-*.PDF")});
        QCOMPARE(books.size(), 1);
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {f.dir.filePath(QStringLiteral("Recibos/Pruebas/") + books.first())});
            QVERIFY(info.waitForFinished(30000));
            const QByteArray facts = info.readAllStandardOutput();
            QVERIFY2(facts.simplified().contains("Pages: 4"), facts.constData());  // four receipts, a page each
        }
        result->close();

        // Again for the same period: the stamped ones are skipped unless asked for (No).
        f.messages.clear();
        QWidget* again = stampPeriod(f, form);
        QVERIFY(again);
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].startsWith(QStringLiteral("4 de los 5")), qPrintable(asked[0]));
        QCOMPARE(nextTestFolio(f), first + 4);
        QCOMPARE(recorded(f).rows, 4);
    }

    void cancelLeavesEveryStartedReceiptWholeAndTheNextRunStampsTheRest()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        addFortnightlyEmployees(f, 49);
        FrmNomina form;
        QVERIFY(showActive(&form));
        QWidget* result = stampPeriod(f, form, 10);
        QVERIFY(result);
        QVERIFY(child<QLabel>(result, "oLblResumen")->text().contains(QStringLiteral("Se canceló")));
        const RecordedRun stopped = recorded(f);
        QVERIFY2(stopped.rows >= 10 && stopped.rows < 50, qPrintable(QString::number(stopped.rows)));
        QCOMPARE(stopped.stampedPerEmployee.size(), stopped.rows);  // every started one is whole
        result->close();

        QWidget* rest = stampPeriod(f, form);  // the question about the stamped ones: No
        QVERIFY(rest);
        const RecordedRun all = recorded(f);
        QCOMPARE(all.rows, 50);
        QCOMPARE(all.stampedPerEmployee.size(), 50);
        for (int count : all.stampedPerEmployee)
            QCOMPARE(count, 1);
        QCOMPARE(all.folios.size(), 50);
        const QDir receipts(f.dir.filePath(QStringLiteral("Recibos/Pruebas")));
        QCOMPARE(receipts.entryList({QStringLiteral("EKU9003173C9-PRUEBA*.XML")}).size(), 50);
        QCOMPARE(receipts.entryList({QStringLiteral("EKU9003173C9-PRUEBA*.PDF")}).size(), 50);
        QVERIFY(receipts.entryList({QStringLiteral("*.tmp"), QStringLiteral("*.pendiente")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }

    void testStampsAreMarkedAndRealOnesConfirmed()
    {
        FormFixture f;
        storeLines(f, 1);
        {
            FrmNomina form;
            QVERIFY(showActive(&form));
            QVERIFY(child<QLabel>(&form, "oLblPrueba")->isVisible());
            QCOMPARE(child<QPushButton>(&form, "oBtnPendientes")->text(), QStringLiteral("Pendientes: 0"));
        }
        QVERIFY(cfdi::SaveStampingSettings(QStringLiteral("finkok"), QStringLiteral("timbrador"), QStringLiteral("x")));
        FrmNomina form;
        QVERIFY(showActive(&form));
        QVERIFY(!child<QLabel>(&form, "oLblPrueba")->isVisible());
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmpleado"), 0, 1);
        const qint64 before = folio(f);
        click(&form, "oBtnBmp3");  // answered No: nothing is issued
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("validez fiscal")), qPrintable(asked[0]));
        QVERIFY(f.messages.shown().back().defaultNo);
        QCOMPARE(folio(f), before);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 0);
    }
};

QTEST_MAIN(FrmNominaTest)
#include "tst_frmnomina.moc"
