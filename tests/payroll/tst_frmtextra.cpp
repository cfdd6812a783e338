// The overtime form driven headless by its control names: hours typed and left as the operator
// does, the priced total handed back through AppData, and the employee's stored row.
#include "../masterdata/FormFixture.h"

#include "payroll/FrmTExtra.h"
#include "ui/AppData.h"
#include "ui/MaskEdit.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
// Every column the form writes, in insertion order, so a comparison lists rows in the order they
// were stored. An empty result means nothing reached TiempoExtra.
const char kStored[] = "Select codigo,Concepto,dia1,dia2,dia3,tipo1,tipo2,tipo3,hora1,hora2,hora3,"
                       "impte1,impte2,impte3 from TiempoExtra order by rowid";
// Compared whole against the only Stop message expected when the insert fails.
const QString kNotSaved = QStringLiteral("No se guardó el tiempo extra; se conservan los datos anteriores.");

// Controls are found by object name. valueOf reads the MaskEdit number, while shown reads the
// trimmed text. Formatting such as separators and two decimals is therefore checked through shown,
// and amounts through valueOf.
QLineEdit* box(QWidget* form, const char* name) { return child<QLineEdit>(form, name); }
double valueOf(QWidget* form, const char* name) { return child<ui::MaskEdit>(form, name)->value(); }
QString shown(QWidget* form, const char* name) { return box(form, name)->text().trimmed(); }

// Focus is set first so the keys land where the operator would type. The box is not left, so
// nothing tied to leaving it runs yet.
void type(QWidget* form, const char* name, const QString& text)
{
    QLineEdit* edit = box(form, name);
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Typed, then left with Tab: the move of the focus is what prices the rows.
void typeAndLeave(QWidget* form, const char* name, const QString& text)
{
    type(form, name, text);
    QTest::keyClick(box(form, name), Qt::Key_Tab);
}

// The rows go in the order doubles, triples, simples, matching ohora1 to ohora3 and the labels "01
// - Dobles" to "03 - Simples".
void typeHours(QWidget* form, const QString& doubles, const QString& triples, const QString& simples)
{
    typeAndLeave(form, "ohora1", doubles);
    typeAndLeave(form, "ohora2", triples);
    typeAndLeave(form, "ohora3", simples);
}

// The priced total lives in the shared AppData store, not in the form, so it can be read after the
// form is gone.
QVariant totalExtra() { return AppData::instance().value(QStringLiteral("nTotExtra")); }

void click(QWidget* form, const char* button) { QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton); }
}  // namespace

class FrmTExtraTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. Employee 1 and concept "019 " are set with a trailing space; the
    // first save later stores "019", so the concept is stored trimmed.
    void init()
    {
        AppData::instance().createKeys();
        AppData::instance().setValue(QStringLiteral("nNumEmpleado"), qlonglong(1));
        AppData::instance().setValue(QStringLiteral("cConcepto"), QStringLiteral("019 "));
    }

    void leavingTheHoursPricesTheRowsFromTheDailySalary()
    {
        FormFixture f;
        // The hour rate comes from sdi; sbc differs so that reading it would show.
        QCOMPARE(f.query("Select sdi, sbc from Empleados where Codigo = 1"), (db::Rows{{300.0, 320.0}}));
        FrmTExtra form;
        QVERIFY(showActive(&form));

        // From sdi 300 the hour costs 300 / 8 = 37.5. A double hour costs 75, so 3 hours give 225.
        // The AppData total is already updated after this one row.
        typeAndLeave(&form, "ohora1", "3");
        QCOMPARE(shown(&form, "oimpte1"), QStringLiteral("225.00"));
        QCOMPARE(totalExtra().toDouble(), 225.0);

        // Triples give 1 × 3 × 37.5 = 112.5 and simples 2 × 37.5 = 75. The total is 225 + 112.5 +
        // 75 = 412.5 over 3 + 1 + 2 = 6 hours.
        typeAndLeave(&form, "ohora2", "1");
        typeAndLeave(&form, "ohora3", "2");
        QCOMPARE(shown(&form, "oimpte1"), QStringLiteral("225.00"));
        QCOMPARE(shown(&form, "oimpte2"), QStringLiteral("112.50"));
        QCOMPARE(shown(&form, "oimpte3"), QStringLiteral("75.00"));
        QCOMPARE(shown(&form, "oTotHoras"), QStringLiteral("6"));
        QCOMPARE(shown(&form, "oTotImpteTXT"), QStringLiteral("412.50"));
        // The calculation form takes the total as a number.
        QCOMPARE(totalExtra().typeId(), QMetaType::Double);
        QCOMPARE(totalExtra().toDouble(), 412.5);

        // Pricing alone writes no row and raises no message; only Guardar stores.
        QVERIFY(f.query(kStored).isEmpty());
        QVERIFY(f.messages.shown().empty());
        QVERIFY(f.alerts.isEmpty());
    }

    void anAmountTypedByHandGivesWayToThePricedOne()
    {
        FormFixture f;
        FrmTExtra form;
        QVERIFY(showActive(&form));
        typeAndLeave(&form, "ohora1", "2");
        // Typed right after the Tab from the hours, as the operator goes on.
        type(&form, "oimpte1", "999");
        QCOMPARE(valueOf(&form, "oimpte1"), 999.0);
        // Leaving the amount box prices the row again from its hours: 2 doubles × 75 = 150
        // replaces the 999.
        QTest::keyClick(box(&form, "oimpte1"), Qt::Key_Tab);
        QCOMPARE(valueOf(&form, "oimpte1"), 150.0);
        type(&form, "oimpte3", "500");  // no simple hours
        QCOMPARE(valueOf(&form, "oimpte3"), 500.0);
        QTest::keyClick(box(&form, "oimpte3"), Qt::Key_Tab);
        // Row 3 has zero hours, so leaving its amount prices it to 0 and the 500 is dropped. The
        // total counts only the 150.
        QCOMPARE(valueOf(&form, "oimpte3"), 0.0);
        QCOMPARE(shown(&form, "oTotImpteTXT"), QStringLiteral("150.00"));
        QCOMPARE(totalExtra().toDouble(), 150.0);
    }

    void amountsWiderThanTheirPictureAreShownAndStoredWhole()
    {
        FormFixture f;
        // At 100000 the hour costs 12500, a triple hour 37500, and 8 of them 300000, a figure
        // wider than the amount's picture.
        QVERIFY(f.exec("Update Empleados set sdi = 100000 where Codigo = 1"));
        FrmTExtra form;
        QVERIFY(showActive(&form));
        // Row 2 gets a day count to go with its hours before Guardar.
        type(&form, "odia2", "1");
        typeHours(&form, "0", "8", "0");
        QCOMPARE(shown(&form, "oimpte2"), QStringLiteral("300,000.00"));
        QCOMPARE(shown(&form, "oTotImpteTXT"), QStringLiteral("300,000.00"));
        QCOMPARE(totalExtra().toDouble(), 300000.0);
        click(&form, "oButton1");
        QCOMPARE(f.query("Select impte2 from TiempoExtra"), (db::Rows{{300000.0}}));
    }

    void opensBlankWithTheTotalCleared()
    {
        FormFixture f;
        QVERIFY(f.exec("Insert into TiempoExtra (codigo, Concepto, dia1, hora1, impte1) "
                       "values (1, '019', 'lunes', 4, 300)"));
        // A stale total and a stored row are set up to show that constructing the form ignores
        // both.
        AppData::instance().setValue(QStringLiteral("nTotExtra"), 99);
        FrmTExtra form;
        // Construction alone, before the form is shown, sets the total to 0 rather than removing
        // the key.
        QVERIFY(totalExtra().isValid());
        QCOMPARE(totalExtra().toDouble(), 0.0);

        QCOMPARE(form.objectName(), QStringLiteral("FrmTExtra"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Registro de Tiempo Extra"));
        const char* types[] = {"otipo1", "otipo2", "otipo3"};
        const QString texts[] = {"01 - Dobles", "02 - Triples", "03 - Simples"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(box(&form, types[i])->text(), texts[i]);
            // The hour-type labels are fixed text the operator cannot edit.
            QVERIFY(!box(&form, types[i])->isEnabled());
        }
        for (const char* total : {"oTotHoras", "oTotImpteTXT"})
            QVERIFY(!box(&form, total)->isEnabled() || box(&form, total)->isReadOnly());
        // The stored row is not brought back.
        QCOMPARE(box(&form, "oDia1")->text(), QString());
        QCOMPARE(valueOf(&form, "ohora1"), 0.0);
        QCOMPARE(valueOf(&form, "oimpte1"), 0.0);
    }

    void anUnknownEmployeeLeavesEverythingAsItWas()
    {
        FormFixture f;
        FrmTExtra form;
        QVERIFY(showActive(&form));
        typeAndLeave(&form, "ohora1", "3");
        QCOMPARE(totalExtra().toDouble(), 225.0);

        // From here the employee has no row. The typed amount stays at 10, row 2 is not priced,
        // and the totals keep the 3 hours and 225 from before, without counting the new hours or
        // amount. No message is shown.
        AppData::instance().setValue(QStringLiteral("nNumEmpleado"), qlonglong(999));
        typeAndLeave(&form, "oimpte1", "10");
        typeAndLeave(&form, "ohora2", "4");
        QCOMPARE(valueOf(&form, "oimpte1"), 10.0);
        QCOMPARE(valueOf(&form, "oimpte2"), 0.0);
        QCOMPARE(shown(&form, "oTotHoras"), QStringLiteral("3"));
        QCOMPARE(shown(&form, "oTotImpteTXT"), QStringLiteral("225.00"));
        QCOMPARE(totalExtra().toDouble(), 225.0);
        QVERIFY(f.messages.shown().empty());
    }

    void savingTwiceLeavesTheSecondRowAsTyped()
    {
        FormFixture f;
        FrmTExtra first;
        QVERIFY(showActive(&first));
        type(&first, "oDia1", "2");
        type(&first, "odia2", "1");
        type(&first, "odia3", "1");
        typeHours(&first, "3", "1", "2");
        click(&first, "oButton1");
        // Guardar closes the dialog as accepted.
        QCOMPARE(first.result(), int(QDialog::Accepted));
        QVERIFY(!first.isVisible());
        // Days are stored as text, the type labels are stored with each row, and the concept is
        // stored without its trailing space.
        QCOMPARE(f.query(kStored), (db::Rows{{1, "019", "2", "1", "1", "01 - Dobles", "02 - Triples",
                                              "03 - Simples", 3, 1, 2, 225.0, 112.5, 75.0}}));

        // 62.6375, 93.95625 and 31.31875 are stored as paid, to the cent.
        QVERIFY(f.exec("Update Empleados set sdi = 250.55 where Codigo = 1"));
        AppData::instance().setValue(QStringLiteral("cConcepto"), QStringLiteral("019"));
        FrmTExtra second;
        QVERIFY(showActive(&second));
        type(&second, "oDia1", "1");
        type(&second, "odia2", "1");
        type(&second, "odia3", "3");
        typeHours(&second, "1", "1", "1");
        click(&second, "oButton1");
        QCOMPARE(second.result(), int(QDialog::Accepted));
        // One row remains, so the second save replaces the first. Each amount is sdi / 8 times its
        // factor, rounded to cents: 250.55 / 8 = 31.31875, giving 62.64, 93.96 and 31.32.
        QCOMPARE(f.query(kStored), (db::Rows{{1, "019", "1", "1", "3", "01 - Dobles",
                                              "02 - Triples", "03 - Simples", 1, 1, 1, 62.64, 93.96, 31.32}}));
        QVERIFY(f.messages.shown().empty());
        QVERIFY(f.alerts.isEmpty());
    }

    void leavingStoresNothingAndKeepsThePricedTotal_data()
    {
        QTest::addColumn<bool>("byButton");
        // Both ways out are checked: the Salir button and closing the window.
        QTest::newRow("Salir") << true;
        QTest::newRow("window closed") << false;
    }

    void leavingStoresNothingAndKeepsThePricedTotal()
    {
        QFETCH(bool, byButton);
        FormFixture f;
        FrmTExtra form;
        QVERIFY(showActive(&form));
        type(&form, "oDia1", "2");
        typeHours(&form, "3", "1", "2");
        if (byButton)
            click(&form, "oButton2");
        else
            form.close();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(f.query(kStored).isEmpty());
        // The total priced while typing stays in AppData even though nothing was stored, because
        // it is published when a box is left, not on save.
        QCOMPARE(totalExtra().toDouble(), 412.5);
    }

    void aFailedSaveKeepsTheEarlierRowAndTheForm()
    {
        FormFixture f;
        FrmTExtra first;
        QVERIFY(showActive(&first));
        type(&first, "oDia1", "1");
        typeHours(&first, "3", "0", "0");
        click(&first, "oButton1");
        // The first save's single row, kept to compare against after the failed attempt.
        const db::Rows earlier = f.query(kStored);
        QCOMPARE(earlier.size(), 1);

        // Every insert into TiempoExtra now fails.
        QVERIFY(f.exec("CREATE TRIGGER no_insert BEFORE INSERT ON TiempoExtra BEGIN SELECT RAISE(FAIL, 'x'); END"));
        FrmTExtra second;
        QVERIFY(showActive(&second));
        type(&second, "odia2", "2");
        typeHours(&second, "0", "5", "0");
        click(&second, "oButton1");
        // Although a save replaces the earlier row, the failed one leaves it in place.
        QCOMPARE(f.query(kStored), earlier);
        // Exactly one Stop message is shown and an alert is raised. The form stays open and is not
        // accepted.
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop), QStringList{kNotSaved});
        QVERIFY(!f.alerts.isEmpty());
        QVERIFY(second.isVisible());
        QVERIFY(second.result() != QDialog::Accepted);

        // What was typed is still there to be saved once the cause is gone.
        QVERIFY(f.exec("DROP TRIGGER no_insert"));
        click(&second, "oButton1");
        QVERIFY(!second.isVisible());
        const db::Rows now = f.query("Select dia2, hora2, impte2 from TiempoExtra");
        // The same typed values are saved once the trigger is gone: 5 triple hours × 112.5 = 562.5
        // on day count "2". A single row means the earlier one was replaced.
        QCOMPARE(now, (db::Rows{{"2", 5, 562.5}}));
    }

    // The CFDI counts the days on which the hours were worked: the boxes take no day names, and
    // "Guardar" stores nothing but a whole number from 1 to the days of the period.
    void daysAreAWholeNumberWithinThePeriod_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<bool>("stored");
        QTest::newRow("within") << "3" << true;
        QTest::newRow("the whole fortnight") << "15" << true;
        QTest::newRow("past the fortnight") << "20" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("none typed") << "" << false;
    }

    void daysAreAWholeNumberWithinThePeriod()
    {
        QFETCH(QString, days);
        QFETCH(bool, stored);
        FormFixture f;
        // The second argument is the days in the period, which the refusal message quotes as "de 1
        // a 15".
        FrmTExtra form(nullptr, 15);
        QVERIFY(showActive(&form));
        type(&form, "oDia1", "lun, mar");
        // The box rejects letters, commas and spaces, so the day names leave it empty.
        QCOMPARE(shown(&form, "oDia1"), QString());
        // setText skips the key filter, so the check made by Guardar itself is what gets tested.
        box(&form, "oDia1")->setText(days);  // as stored by an older version, past the box's check
        typeHours(&form, "3", "0", "0");
        click(&form, "oButton1");
        // A valid count stores one row and closes the form. For 20, 0 or nothing typed, no row is
        // stored, the form stays open, and the first Stop message names the range.
        QCOMPARE(f.query(kStored).size(), stored ? 1 : 0);
        QCOMPARE(form.isVisible(), !stored);
        if (!stored)
            QVERIFY2(f.shownTexts(ui::MessageKind::Stop).value(0).contains(QStringLiteral("de 1 a 15")),
                     qPrintable(f.shownTexts(ui::MessageKind::Stop).join(u'|')));
    }
};

QTEST_MAIN(FrmTExtraTest)
#include "tst_frmtextra.moc"
