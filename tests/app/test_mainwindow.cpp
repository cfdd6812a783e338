// The main window driven headless by its object names.
#include "Acerca.h"
#include "CompanyFolder.h"
#include "ZelqorVersion.h"
#include "ui/AppData.h"
#include "ExplorerBar.h"
#include "FormRegistry.h"
#include "MenPrinFrm.h"
#include "ui/Shell.h"
#include "Zelqor.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {
// A stand-in form that records how it was opened and closes itself once shown.
struct OpenLog {
    // Names of the forms the factory built, in build order. Tests compare the whole list, so an
    // extra build or a missing one fails.
    QStringList opened;
};

// Builds a plain dialog owned by the given widget and logs its name. It then queues accept, so a
// modal run of the dialog returns once its event loop starts instead of blocking the test.
QDialog* recordingForm(OpenLog* log, const QString& name, QWidget* owner)
{
    auto* form = new QDialog(owner);
    form->setObjectName(name);
    log->opened << name;
    // A zero-delay timer fires on the first pass of the event loop, which for a modal run is the
    // dialog's own loop. Because the timer is tied to form, it is dropped if the form is destroyed
    // first.
    QTimer::singleShot(0, form, &QDialog::accept);
    return form;
}

void clickOption(OptionList* list, const QString& text)
{
    // An exact match must give exactly one item; zero or several fail, with the option text as the
    // message. QVERIFY2 returns only from this helper, so the caller keeps running after a failure
    // here.
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(text));
    const QRect r = list->visualItemRect(items.first());
    // Mouse events for a list arrive on its viewport, so the click goes to the viewport at the
    // item's center. Callers show the window first so the item rect is laid out.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}
}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Writes the default AppData keys once before any test, so version reads see a set value.
        // aboutReadsAppDataEachTime calls it again to undo its override.
        AppData::instance().createKeys();
    }

    void layoutMatchesTheDescription()
    {
        TForm1 window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Zelqor de Personal"));

        auto* menu = window.findChild<QMenuBar*>(QStringLiteral("oMenu1"));
        QVERIFY(menu);
        const auto top = menu->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("Archivo"));
        QVERIFY(top[0]->menu());
        QStringList archivo;
        for (QAction* item : top[0]->menu()->actions())
            archivo << item->text();
        // The empty text is the separator between Configuracion and the company entries. The
        // comparison runs element by element, so order matters.
        QCOMPARE(archivo, (QStringList{"Configuracion", "", "Abrir empresa…", "Nueva empresa de demostración",
                                       "Empresas recientes"}));
        QCOMPARE(top[1]->text(), QStringLiteral("Ayuda"));
        // Ayuda is a bare action with no submenu. helpOpensTheManualByPath triggers it directly.
        QVERIFY(!top[1]->menu());

        auto* bar = window.findChild<ExplorerBar*>(QStringLiteral("oExplorerBar1"));
        QVERIFY(bar);
        QCOMPARE(bar->width(), 198);
        QCOMPARE(bar->groupTitles(), (QStringList{"Personal", "Configuracion", "Impresion", "Terminar"}));
        QCOMPARE(bar->background().style(), Qt::HorPattern);
        QCOMPARE(bar->background().color(), QColor(Qt::blue));

        // Each row holds an object name, the expected item texts in order, and the bold font point
        // size: 10 for the first list, 8 for the other two.
        const QList<std::tuple<QString, QStringList, int>> lists = {
            {"oOptionList1", {"Empleados", "Periodos de Pago", "Conceptos Automaticos", "Timbrar Recibo"}, 10},
            {"oOptionList2", {"Datos Fiscales", "Conceptos Nominales"}, 8},
            {"oOptionList3", {"Impresion de Nomina", "ReImpresion de CFDI"}, 8},
        };
        for (const auto& [name, items, points] : lists) {
            auto* list = window.findChild<OptionList*>(name);
            QVERIFY2(list, qPrintable(name));
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
            QCOMPARE(texts, items);
            QCOMPARE(list->font().pointSize(), points);
            QVERIFY(list->font().bold());
        }

        auto* exit = window.findChild<QPushButton*>(QStringLiteral("oBtnBmp1"));
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("Salir de Sistema"));
        QVERIFY(!exit->icon().isNull());
        // The pixmap check makes sure the icon yields an image at button size, beyond merely being
        // set.
        QVERIFY(!exit->icon().pixmap(24, 24).isNull());

        auto* logo = window.findChild<QLabel*>(QStringLiteral("oImage1"));
        auto* help = window.findChild<QLabel*>(QStringLiteral("oImage2"));
        QVERIFY(logo && help);
        QVERIFY(!logo->pixmap().isNull());
        QVERIFY(!help->pixmap().isNull());
        QVERIFY(logo->toolTip().contains(QStringLiteral("Acerca de....")));
        QVERIFY(help->toolTip().contains(QStringLiteral("Ayuda en la operación del sistema")));
        QVERIFY(help->toolTip().contains(QStringLiteral("Manual de Ayuda")));
        QCOMPARE(help->size(), QSize(90, 90));
        QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(help->cursor().shape(), Qt::PointingHandCursor);
    }

    void statusBarShowsTheVersion()
    {
        TForm1 window;
        auto* status = window.findChild<QStatusBar*>(QStringLiteral("oStatusBar1"));
        QVERIFY(status);
        // ZELQOR_VERSION expands to a string literal, so adjacent-literal concatenation builds the
        // expected suffix at compile time.
        QVERIFY(status->currentMessage().endsWith(QStringLiteral("Version: " ZELQOR_VERSION)));
        QVERIFY(status->currentMessage().contains(QStringLiteral("©")));
    }

    void optionsOpenTheirForms_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("form");
        QTest::newRow("Empleados") << "oOptionList1" << "Empleados" << "FrmEmp";
        QTest::newRow("Periodos de Pago") << "oOptionList1" << "Periodos de Pago" << "FrmPeriodos";
        QTest::newRow("Conceptos Automaticos") << "oOptionList1" << "Conceptos Automaticos" << "FrmCalculo";
        QTest::newRow("Timbrar Recibo") << "oOptionList1" << "Timbrar Recibo" << "FrmNomina";
        QTest::newRow("Datos Fiscales") << "oOptionList2" << "Datos Fiscales" << "FrmDatosFiscales";
        QTest::newRow("Conceptos Nominales") << "oOptionList2" << "Conceptos Nominales" << "FrmConceptos";
        QTest::newRow("Impresion de Nomina") << "oOptionList3" << "Impresion de Nomina" << "FrmFchImpresion";
        QTest::newRow("ReImpresion de CFDI") << "oOptionList3" << "ReImpresion de CFDI" << "FrmReimpresionCfdi";
    }

    void optionsOpenTheirForms()
    {
        QFETCH(QString, list);
        QFETCH(QString, option);
        QFETCH(QString, form);

        // A fresh window is built per data row, so no state from one row reaches the next.
        TForm1 window;
        window.show();
        auto* options = window.findChild<OptionList*>(list);
        QVERIFY(options);

        // Not built yet: nothing happens.
        clickOption(options, option);

        // The factory is registered only after the first click. A log holding exactly one name
        // shows that the window looks the form up at click time and that the first click built
        // nothing.
        OpenLog log;
        // form is captured by value and log by reference. log must outlive every call, which holds
        // because the factory is unregistered before the scope ends.
        app::RegisterForm(form, [&log, form](QWidget* owner) { return recordingForm(&log, form, owner); });
        clickOption(options, option);
        // Unregistering comes before the comparison, because a failing QCOMPARE returns early and
        // would leave the factory registered for later tests.
        app::UnregisterForm(form);
        QCOMPARE(log.opened, QStringList{form});
    }

    void configurationMenuOpensTheFiscalDataForm()
    {
        TForm1 window;
        OpenLog log;
        app::RegisterForm("FrmDatosFiscales",
                          [&log](QWidget* owner) { return recordingForm(&log, "FrmDatosFiscales", owner); });
        auto* menu = window.findChild<QMenuBar*>(QStringLiteral("oMenu1"));
        // The first Archivo action is Configuracion. Triggering it and calling DatFiscales
        // directly must both reach the same registry name, hence two log entries.
        menu->actions()[0]->menu()->actions()[0]->trigger();
        window.DatFiscales();
        app::UnregisterForm("FrmDatosFiscales");
        QCOMPARE(log.opened, (QStringList{"FrmDatosFiscales", "FrmDatosFiscales"}));
    }

    void openedFormIsModalAndOwnedByTheMainWindow()
    {
        TForm1 window;
        window.show();
        QWidget* seenParent = nullptr;
        bool seenModal = false;
        app::RegisterForm("FrmEmp", [&](QWidget* owner) {
            auto* form = new QDialog(owner);
            QTimer::singleShot(0, form, [&, form] {
                // These are read inside the timer, while the dialog is running, so the parent and
                // modality in effect during its run are what get checked.
                seenParent = form->parentWidget();
                seenModal = form->isModal() || form->windowModality() != Qt::NonModal;
                form->accept();
            });
            return form;
        });
        window.alta_emp();
        app::UnregisterForm("FrmEmp");
        QCOMPARE(seenParent, &window);
        QVERIFY(seenModal);
    }

    void helpOpensTheManualByPath()
    {
        TForm1 window;
        QStringList opened;
        // The hook records names instead of passing them on, so nothing is opened during the test.
        // It is cleared before the assertions, so a failure leaves no hook behind.
        ui::SetShellOpenHook([&](const QString& name) { opened << name; });
        window.findChild<QMenuBar*>(QStringLiteral("oMenu1"))->actions()[1]->trigger();
        auto* help = window.findChild<QLabel*>(QStringLiteral("oImage2"));
        // The menu trigger works on a hidden window. The window is shown only before the label
        // click, which needs a visible widget.
        window.show();
        QTest::mouseClick(help, Qt::LeftButton);
        ui::SetShellOpenHook({});
        // The working folder has no manual of its own: the delivered one, by its full path.
        const QString manual = QDir(app::DeliveredFolder()).filePath(QStringLiteral("MANUAL ZELQOR.PDF"));
        QVERIFY(QFileInfo(manual).isFile());
        // One entry comes from the Ayuda action and one from the label click, both with the same
        // full path.
        QCOMPARE(opened, (QStringList{manual, manual}));
    }

    void aboutShowsVersionAndYearAndClosesOnClick()
    {
        TForm1 window;
        window.show();
        bool checked = false;
        // This is queued before the click and runs inside the about dialog's modal loop. It checks
        // the fields, then clicks inside the dialog at (5,5) to close it, which lets the outer
        // click return.
        QTimer::singleShot(0, &window, [&] {
            auto* about = qobject_cast<FrmAcerca*>(QApplication::activeModalWidget());
            QVERIFY(about);
            QCOMPARE(about->findChild<QLineEdit*>("oVersion")->text(), QStringLiteral(ZELQOR_VERSION));
            QCOMPARE(about->findChild<QLineEdit*>("oAnio")->text(), QStringLiteral("2021"));
            QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 5));
            checked = true;
        });
        QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("oImage1")), Qt::LeftButton);
        // A failed check inside the lambda returns before checked is set, so this line also
        // reports that failure.
        QVERIFY(checked);
        // No modal widget left means the click at (5,5) closed the dialog.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aboutReadsAppDataEachTime()
    {
        // Version is overridden before construction to show the dialog reads AppData when built.
        // createKeys then restores the defaults for later tests.
        AppData::instance().setValue("Version", "2.5");
        FrmAcerca about;
        QCOMPARE(about.findChild<QLineEdit*>("oVersion")->text(), QStringLiteral("2.5"));
        AppData::instance().createKeys();
    }

    void exitButtonClosesTheWindow()
    {
        TForm1 window;
        window.show();
        QVERIFY(window.isVisible());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("oBtnBmp1")), Qt::LeftButton);
        // Clicking the exit button must hide the window. Only visibility is checked, not
        // destruction of the object.
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
