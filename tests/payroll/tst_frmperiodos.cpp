// The periods window driven by its controls: a year laid out and listed with the current
// period chosen, a payment date moved, an extraordinary payroll added, refusals told.
#include "../masterdata/FormFixture.h"
#include "PaidLines.h"

#include "db/Periods.h"
#include "db/Payroll.h"
#include "payroll/FrmCalculo.h"
#include "payroll/FrmPeriodos.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/PeriodRun.h"
#include "payroll/Periods.h"
#include "ui/ComboBox.h"
#include "ui/AppData.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {
// Sends a left-button press and release to the push button named name under form, so each test
// drives the window through its buttons as a user would instead of calling its slots.
void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

}  // namespace

// Each private slot is one QtTest case and builds its own FormFixture, so cases share no database
// rows or queued message answers.
class FrmPeriodosTest : public QObject {
    Q_OBJECT
private slots:
    // Checks the window's defaults for the current year, the 24 fortnights it lays out, and a
    // weekly year whose chosen first weekday is stored for the company.
    void yearIsLaidOutFromTheWindow()
    {
        FormFixture f;
        // The window opens on the periodicity most employees are paid by.
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET periodo = 4 WHERE Codigo <> 2")));
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        auto* periodicity = child<ui::ComboBox>(&form, "oCmbPeriodicidad");
        // Every employee but code 2 was just set to periodicity 4, so 4 is the majority and the
        // combo must open on "04  -  Quincenal".
        QCOMPARE(periodicity->text(), QStringLiteral("04  -  Quincenal"));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        const int year = QDate::currentDate().year();
        QCOMPARE(child<QSpinBox>(&form, "oSpnAnio")->value(), year);
        // The current year has no periods yet, so the grid is empty and the summary invites
        // generating them.
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(child<QLabel>(&form, "oLblResumen")->text().contains(QStringLiteral("Generar periodos")));
        // The week-start combo stays disabled while the periodicity is fortnightly; it is enabled
        // only after weeks are picked further down.
        QVERIFY(!child<ui::ComboBox>(&form, "oCmbInicioSemana")->isEnabled());

        click(&form, "oBtnGenerar");
        // Two fortnights for each of the 12 months give 24 rows; once the year exists, Generar is
        // disabled.
        QCOMPARE(grid->rowCount(), 24);
        QVERIFY(!child<QPushButton>(&form, "oBtnGenerar")->isEnabled());
        // The period paying today is the current row, its payment date below.
        const int row = grid->currentRow();
        // Columns 2 and 3 hold a period's start and end, 5 its payment date and 6 its status, so
        // the selected row must be the one that contains today.
        QVERIFY(grid->cell(row, 2).toDate() <= QDate::currentDate() && QDate::currentDate() <= grid->cell(row, 3).toDate());
        QCOMPARE(child<ui::DatePicker>(&form, "oFchPago")->value(), grid->cell(row, 5).toDate());
        QCOMPARE(grid->cellText(row, 6), QStringLiteral("abierto"));

        // Weeks: the company's first weekday is asked for, and kept.
        periodicity->setPosition(1);
        auto* weekStart = child<ui::ComboBox>(&form, "oCmbInicioSemana");
        QVERIFY(weekStart->isEnabled());
        // Qt::Friday is 5, and that weekday number is passed directly as the combo position.
        weekStart->setPosition(int(Qt::Friday));
        click(&form, "oBtnGenerar");
        // A year holds 52 or 53 weekly periods depending on where the weeks start, so only a lower
        // bound is checked, and row 0 must begin on a Friday.
        QVERIFY(grid->rowCount() >= 52);
        QCOMPARE(grid->cell(0, 2).toDate().dayOfWeek(), int(Qt::Friday));
        QVERIFY(!weekStart->isEnabled());
        db::DataSource source;
        // A new DataSource reads the stored week start, which proves the choice was written to the
        // company and not just kept in the window.
        QCOMPARE(db::CompanyWeekStart(source), int(Qt::Friday));
        // No step of the case may have raised a Stop message.
        QVERIFY(f.shownTexts(ui::MessageKind::Stop).isEmpty());
    }

    // A payment date inside the period's year is saved on the selected row; a date in another year
    // is refused with one Stop message and leaves the saved date as it was.
    void paymentDateMovesAndARefusalIsTold()
    {
        FormFixture f;
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        child<ui::ComboBox>(&form, "oCmbPeriodicidad")->setPosition(3);  // quincenal
        child<QSpinBox>(&form, "oSpnAnio")->setValue(2026);
        click(&form, "oBtnGenerar");
        // Rows 0 and 1 are January and rows 2 and 3 are February, so row 3 is the second February
        // fortnight, and its default payment date is its end, 28 February 2026.
        QVERIFY(grid->selectRow(3));  // 16 to 28 February
        auto* payment = child<ui::DatePicker>(&form, "oFchPago");
        QCOMPARE(payment->value(), QDate(2026, 2, 28));
        payment->setValue(QDate(2026, 2, 27));
        click(&form, "oBtnFechaPago");
        // After the date is saved the selection stays on the same row, which the next refusal
        // relies on.
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->cell(3, 5).toDate(), QDate(2026, 2, 27));
        // The date 2 January 2027 falls outside 2026, so exactly one Stop message naming the year
        // is expected, and the 27th stays stored.
        payment->setValue(QDate(2027, 1, 2));
        click(&form, "oBtnFechaPago");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QVERIFY2(f.shownTexts(ui::MessageKind::Stop)[0].contains(QStringLiteral("no es del año 2026")),
                 qPrintable(f.shownTexts(ui::MessageKind::Stop)[0]));
        QCOMPARE(grid->cell(3, 5).toDate(), QDate(2026, 2, 27));
    }

    // A fortnight of a varied staff calculated from the window equals each employee's calculation
    // through the calculation form, and the review shows each one and the period's totals.
    void periodCalculatedFromTheWindowEqualsTheCalculationForm()
    {
        FormFixture f;
        AppData::instance().createKeys();
        // Bonuses of every kind, a minimum-wage earner, the border zone, a high salary.
        const char* const staff[] = {
            "11, 'ANA RUIZ', 'RUAA800101AB1', 250.00, 240.00, 0, 1, '10', 0, '10', 1, '40'",
            "12, 'LUIS MORA', 'MOLL820202CD2', 330.58, 315.04, 0, 0, '10', 1, '15', 0, '40'",
            "13, 'EVA SOTO', 'SOTE850303EF3', 460.00, 440.87, 1, 1, '10', 1, '10', 1, '35'",
            "14, 'RAUL PAZ', 'PAZR900404GH4', 2600.00, 2500.00, 0, 0, '10', 0, '10', 0, '40'",
            "15, 'IRMA LUNA', 'LUNI910505IJ5', 410.00, 395.50, 0, 1, '7.5', 1, '10', 1, '40'",
        };
        // Each staff string fills the first twelve listed columns, and the template's tail adds
        // periodicity 4 and its text, so all five employees are fortnightly.
        for (const char* values : staff)
            QVERIFY(f.exec(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, rfc, sbc, sdi, zona_frontera, "
                                          "premio_puntualidad, tasa_puntualidad, premio_asistencia, tasa_asistencia, "
                                          "vales, tasa_vales, periodo, periodotxt) VALUES (%1, 4, '04  -  Quincenal')")
                               .arg(QLatin1String(values))));
        const QDate payment(2026, 3, 13);  // moved from the 15th, a Sunday
        QStringList codes;
        // Keyed by employee code, so the later walk runs in code order and looks up each
        // employee's lines from the calculation form by code.
        QMap<qint64, QStringList> byTheForm;
        {
            // The calculation form lives only inside this block, so it is destroyed before the
            // periods window is opened.
            FrmCalculo form;
            QVERIFY(showActive(&form));
            child<ui::DatePicker>(&form, "oFchPago")->setValue(payment);
            auto* employees = child<ui::ArrayBrowse>(&form, "oArrBrowEmp");
            // Every employee listed by the form is calculated, including fixture employees of
            // other periodicities; those are filtered out later by code.
            for (int row = 0; row < employees->rowCount(); ++row) {
                const qint64 code = employees->cell(row, 0).toLongLong();
                QVERIFY(employees->selectRow(row));
                for (const char* button : {"oBtnCalculo", "oBtnBmp1", "oButton1"})
                    QTest::mouseClick(child<QPushButton>(&form, button), Qt::LeftButton);
                db::DataSource source;
                byTheForm.insert(code, paid(db::PayrollLinesOf(source, code)));
            }
        }
        // Empties Nom_proc and the message log, so the period run is checked on its own and its
        // single Information message is counted alone.
        QVERIFY(f.exec(QStringLiteral("DELETE FROM Nom_proc")));
        f.messages.clear();

        FrmPeriodos form;
        QVERIFY(showActive(&form));
        child<ui::ComboBox>(&form, "oCmbPeriodicidad")->setPosition(3);
        child<QSpinBox>(&form, "oSpnAnio")->setValue(2026);
        click(&form, "oBtnGenerar");
        auto* periods = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        // Rows 0 to 3 are January and February, so row 4 is 1 to 15 March, and the message calls
        // it period 5.
        QVERIFY(periods->selectRow(4));  // 1 to 15 March
        child<ui::DatePicker>(&form, "oFchPago")->setValue(payment);
        // The payment date is saved on the period before calculating, so both paths use the same
        // 13 March date.
        click(&form, "oBtnFechaPago");
        click(&form, "oBtnCalcular");
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        // Six employees: the five inserted here plus fixture employee 1, the only fortnightly
        // employee the later cases find in a period.
        QVERIFY2(told[0].contains(QStringLiteral("Periodo 5 calculado: 6 empleados")), qPrintable(told[0]));
        QCOMPARE(periods->cellText(4, 6), QStringLiteral("calculado"));

        db::DataSource source;
        const qint64 id = periods->cell(4, 0).toLongLong();
        for (auto it = byTheForm.cbegin(); it != byTheForm.cend(); ++it) {
            const QList<db::PayrollRow> rows = db::PeriodLinesOf(source, id, it.key());
            // Codes 2 and 3 were calculated by the form but belong to other periodicities, so the
            // period must hold no lines for them.
            if (it.key() == 2 || it.key() == 3) {
                QVERIFY(rows.isEmpty());  // the weekly and the monthly employee are not of the fortnight
                continue;
            }
            // Guards against a trivial pass where both sides are empty.
            QVERIFY(!it.value().isEmpty());
            QCOMPARE(paid(rows), it.value());
        }

        // The review: one row per employee of the period, the totals at the foot equal their sums.
        auto* review = child<ui::ArrayBrowse>(&form, "oArrRevision");
        QCOMPARE(review->rowCount(), 6);
        double net = 0;
        for (int row = 0; row < review->rowCount(); ++row) {
            // Column 2 is the days paid; 1 to 15 March gives 15 for every row.
            QCOMPARE(review->cell(row, 2).toInt(), 15);
            // Each line counts in cents, as the receipt adds them up.
            qint64 perceptions = 0;
            qint64 deductions = 0;
            for (const db::PayrollRow& r : db::PeriodLinesOf(source, id, review->cell(row, 0).toLongLong()))
                (r.tipoConc == QStringLiteral("Deducción") ? deductions : perceptions) += qRound64(r.importe * 100);
            QCOMPARE(qRound64(review->cell(row, 3).toDouble() * 100), perceptions);
            // Column 3 holds the perceptions and column 8 the net, which is perceptions minus
            // deductions, both compared in cents.
            QCOMPARE(qRound64(review->cell(row, 8).toDouble() * 100), perceptions - deductions);
            net += review->cell(row, 8).toDouble();
        }
        // The footer of column 8 must be the summed net in the same picture format, compared after
        // trimming the padding.
        QCOMPARE(review->footerText(8), ui::FormatPicture(net, QStringLiteral("99,999,999.99")).trimmed());
        QCOMPARE(review->footerText(1), QStringLiteral("6 empleados"));
    }

    // An employee's period is adjusted in the calculation form opened from the review: a
    // commission added there is saved into the period, and stays when the period is calculated
    // again.
    void employeeAdjustedFromTheReviewKeepsHisAddedLine()
    {
        FormFixture f;
        AppData::instance().createKeys();
        // Gives employee 1 a known daily salary, so the period net is large enough to absorb the
        // added commission.
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET sdi = 500, sbc = 520 WHERE Codigo = 1")));
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        child<ui::ComboBox>(&form, "oCmbPeriodicidad")->setPosition(3);
        child<QSpinBox>(&form, "oSpnAnio")->setValue(2026);
        click(&form, "oBtnGenerar");
        auto* periods = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        // Row 2 is 1 to 15 February, which the form's title calls "Periodo 3".
        QVERIFY(periods->selectRow(2));  // 1 to 15 February
        click(&form, "oBtnCalcular");
        auto* review = child<ui::ArrayBrowse>(&form, "oArrRevision");
        QCOMPARE(review->rowCount(), 1);
        const double netBefore = review->cell(0, 8).toDouble();

        QString title;
        int shownLines = -1;
        bool paymentLocked = false;
        // A zero-delay timer fires only once the event loop runs, and that happens inside the
        // modal calculation form opened by oBtnAjustar, so the lambda acts on that dialog. If no
        // FrmCalculo is active, it returns and leaves title empty, which fails the title check
        // below.
        QTimer::singleShot(0, &form, [&] {
            auto* calculation = qobject_cast<FrmCalculo*>(QApplication::activeModalWidget());
            if (!calculation)
                return;
            title = calculation->windowTitle();
            shownLines = child<ui::ArrayBrowse>(calculation, "oArrayBrowCalculo")->rowCount();
            paymentLocked = !child<ui::DatePicker>(calculation, "oFchPago")->isEnabled();
            auto* concepts = child<ui::ComboBox>(calculation, "oCmbbxConceptos");
            // Combo positions are 1-based, so item index i is chosen with position i + 1; the last
            // item starting with "028" wins.
            for (int i = 0; i < concepts->count(); ++i)
                if (concepts->itemText(i).startsWith(QStringLiteral("028")))
                    concepts->setPosition(i + 1);
            // The 500 commission is entered as fully taxable, so part of it can be withheld.
            child<ui::MaskEdit>(calculation, "oImpteConcepto")->setValue(500);
            child<ui::MaskEdit>(calculation, "oImpteGrava")->setValue(500);
            for (const char* button : {"oButton2", "oBtnBmp1", "oButton1"})
                QTest::mouseClick(child<QPushButton>(calculation, button), Qt::LeftButton);
        });
        click(&form, "oBtnAjustar");
        QVERIFY2(title.contains(QStringLiteral("Periodo 3")), qPrintable(title));
        // The form opened for the period must already show the period's calculated lines, and its
        // payment date must be locked to the period's date.
        QVERIFY(shownLines >= 3);
        QVERIFY(paymentLocked);
        QCOMPARE(review->rowCount(), 1);
        const double netAdjusted = review->cell(0, 8).toDouble();
        // The net must grow by less than the 500 added but by more than 300, since the taxable
        // commission also raises the deductions.
        QVERIFY2(netAdjusted > netBefore + 300 && netAdjusted < netBefore + 500,
                 qPrintable(QStringLiteral("%1 -> %2").arg(netBefore).arg(netAdjusted)));
        // The a_mano flag marks the line added by hand; exactly one such 028 row must exist for
        // employee 1.
        const QString byHand = QStringLiteral("SELECT COUNT(*) FROM Nom_periodo WHERE codigo = 1 AND concepto = '028' "
                                              "AND a_mano = 1");
        QCOMPARE(f.query(byHand).value(0).value(0).toInt(), 1);

        // Calculated again: the commission stays, and so does the net.
        f.messages.clear();
        QVERIFY(periods->selectRow(2));
        click(&form, "oBtnCalcular");
        QCOMPARE(f.query(byHand).value(0).value(0).toInt(), 1);
        // Recalculating must neither drop nor duplicate the hand line, so the net comes back
        // exactly equal.
        QCOMPARE(review->cell(0, 8).toDouble(), netAdjusted);
    }

    // A period closes when each of its employees is stamped or marked as not paid, with the
    // reason; closed, it is not calculated again; opened again, it asks and keeps the reason.
    void periodClosesAndReopensOnRecord()
    {
        FormFixture f;
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        child<ui::ComboBox>(&form, "oCmbPeriodicidad")->setPosition(3);
        child<QSpinBox>(&form, "oSpnAnio")->setValue(2026);
        click(&form, "oBtnGenerar");
        auto* periods = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        QVERIFY(periods->selectRow(2));
        click(&form, "oBtnCalcular");
        f.messages.clear();
        auto* close = child<QPushButton>(&form, "oBtnCerrar");
        QCOMPARE(close->text(), QStringLiteral("Cerrar periodo"));
        // Closing is refused while employee 1 has neither a stamped receipt nor a no-pay mark, and
        // the status stays "calculado".
        click(&form, "oBtnCerrar");
        QStringList stopped = f.shownTexts(ui::MessageKind::Stop);
        QCOMPARE(stopped.size(), 1);
        QVERIFY2(stopped[0].contains(QStringLiteral("1 JUAN PEREZ LOPEZ: sin recibo timbrado")), qPrintable(stopped[0]));
        QCOMPARE(periods->cellText(2, 6), QStringLiteral("calculado"));

        auto* review = child<ui::ArrayBrowse>(&form, "oArrRevision");
        QVERIFY(review->selectRow(0));
        child<QLineEdit>(&form, "oMotivo")->setText(QStringLiteral("Incapacidad"));
        // The selected review row is marked unpaid with the reason typed in oMotivo, shown in
        // column 9, and that clears the last obstacle to closing.
        click(&form, "oBtnSinPago");
        QCOMPARE(review->cellText(0, 9), QStringLiteral("sin pago: Incapacidad"));
        click(&form, "oBtnCerrar");
        QCOMPARE(periods->cellText(2, 6), QStringLiteral("cerrado"));
        QCOMPARE(close->text(), QStringLiteral("Reabrir periodo"));
        // Once closed, Calcular is disabled in the window, and CalculatePeriod called directly
        // also refuses to store anything.
        QVERIFY(!child<QPushButton>(&form, "oBtnCalcular")->isEnabled());
        db::DataSource source;
        const qint64 id = periods->cell(2, 0).toLongLong();
        QVERIFY(!payroll::CalculatePeriod(source, id).stored);

        // Opened again only with a reason, and asked first (No keeps it closed).
        f.messages.clear();
        // Reopening with an empty reason is refused with one Stop message.
        click(&form, "oBtnCerrar");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        child<QLineEdit>(&form, "oMotivo")->setText(QStringLiteral("Se paga su incapacidad"));
        click(&form, "oBtnCerrar");
        // With a reason, a question is asked whose default is No; without a queued Yes, the period
        // stays closed.
        QVERIFY(f.messages.shown().back().defaultNo);
        QCOMPARE(periods->cellText(2, 6), QStringLiteral("cerrado"));
        f.messages.queueAnswer(true);
        click(&form, "oBtnCerrar");
        QCOMPARE(periods->cellText(2, 6), QStringLiteral("calculado"));
        // Every status change is logged in rowid order: generation with no reason, then the
        // calculation, the closing, and the reopening with its reason prefixed.
        QCOMPARE(f.query(QStringLiteral("SELECT estado, motivo FROM Periodos_cambios WHERE periodo = ? ORDER BY rowid"), {id}),
                 (db::Rows{{QStringLiteral("abierto"), QVariant()},
                           {QStringLiteral("calculado"), QStringLiteral("Calcular periodo")},
                           {QStringLiteral("cerrado"), QStringLiteral("Cerrar periodo")},
                           {QStringLiteral("calculado"), QStringLiteral("Reabierto: Se paga su incapacidad")}}));
    }

    // Opened for a period, the calculation form's overtime takes the period's own days: the
    // second fortnight of March has 16.
    void overtimeOfAPeriodTakesItsDays()
    {
        FormFixture f;
        AppData::instance().createKeys();
        db::DataSource source;
        QString reason;
        // Laid out directly through the library, without the window, as fortnights (periodicity 4)
        // with weeks starting on Monday.
        QVERIFY(payroll::GeneratePeriods(source, 4, 2026, Qt::Monday, &reason));
        // Index 5 of the 2026 fortnights is 16 to 31 March, which is 16 days long.
        const db::StoredPeriod march = db::OrdinaryPeriods(source, 4, 2026).at(5);
        QVERIFY(payroll::CalculatePeriod(source, march.id).stored);
        FrmCalculo calculation;
        QVERIFY(showActive(&calculation));
        calculation.setPeriod(march.id, 1);
        QString tip;
        // This timer has no context object. It reads the tooltip of the first day field in
        // whatever modal window is active once the loop runs, then closes that window.
        QTimer::singleShot(0, [&] {
            if (QWidget* overtime = QApplication::activeModalWidget()) {
                tip = child<QLineEdit>(overtime, "oDia1")->toolTip();
                overtime->close();
            }
        });
        auto* concepts = child<ui::ComboBox>(&calculation, "oCmbbxConceptos");
        // Focus is placed on the concepts combo first so that choosing concept 019 and then moving
        // focus away triggers the overtime window.
        concepts->setFocus();
        for (int i = 0; i < concepts->count(); ++i)
            if (concepts->itemText(i).startsWith(QStringLiteral("019")))
                concepts->setPosition(i + 1);
        child<ui::MaskEdit>(&calculation, "oImpteExento")->setFocus();
        // The tooltip must bound the day fields by the period's 16 days, not by a fixed 15.
        QVERIFY2(tip.endsWith(QStringLiteral("de 1 a 16.")), qPrintable(tip));
    }

    // An extraordinary payroll spanning 2026 is added and listed on its own, and an end date
    // before its start is refused.
    void extraordinaryPayrollIsAddedAndShown()
    {
        FormFixture f;
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        child<ui::DatePicker>(&form, "oFchIniExtra")->setValue(QDate(2026, 1, 1));
        child<ui::DatePicker>(&form, "oFchFinExtra")->setValue(QDate(2026, 12, 31));
        child<ui::DatePicker>(&form, "oFchPagoExtra")->setValue(QDate(2026, 12, 18));
        child<QLineEdit>(&form, "oDescExtra")->setText(QStringLiteral("Aguinaldo 2026"));
        click(&form, "oBtnExtra");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        // Adding it switches the year to that of the period, where it is the only row, and its
        // description appears in column 7, which is not hidden.
        QCOMPARE(child<QSpinBox>(&form, "oSpnAnio")->value(), 2026);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->cellText(0, 7), QStringLiteral("Aguinaldo 2026"));
        QCOMPARE(grid->cell(0, 5).toDate(), QDate(2026, 12, 18));
        QVERIFY(!grid->isColumnHidden(7));
        // Generar is disabled because the year now has a period.
        QVERIFY(!child<QPushButton>(&form, "oBtnGenerar")->isEnabled());

        // Its end before its start: refused, nothing added.
        child<ui::DatePicker>(&form, "oFchFinExtra")->setValue(QDate(2025, 12, 1));
        click(&form, "oBtnExtra");
        // An end of 1 December 2025 precedes the 1 January 2026 start, so there is one Stop
        // message and no second row.
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(grid->rowCount(), 1);
    }
};

// QTEST_MAIN supplies main with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(FrmPeriodosTest)
#include "tst_frmperiodos.moc"
