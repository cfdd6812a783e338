// Writes a PNG of every form, as an operator would see it, into the folder given.
#include "Acerca.h"
#include "FormRegistry.h"
#include "Forms.h"
#include "MenPrinFrm.h"
#include "Zelqor.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <memory>

namespace {
bool save(QWidget* widget, const QDir& folder, const QString& name)
{
    widget->show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    widget->hide();
    return ok;
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelqor_screenshots <folder>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    app::StartUp(application);

    bool ok = true;
    TForm1 main;
    main.resize(1547, 830);
    ok &= save(&main, folder, QStringLiteral("TForm1"));

    FrmAcerca about(&main);
    ok &= save(&about, folder, QStringLiteral("FrmAcerca"));

    for (const QString& name : app::RegisteredFormNames()) {
        std::unique_ptr<QDialog> form(app::CreateForm(name, &main));
        if (!form)
            continue;
        for (const app::Showcase& view : app::ShowcasesOf(name)) {
            if (view.prepare)
                view.prepare(form.get());
            ok &= save(form.get(), folder, name + view.suffix);
        }
    }
    return ok ? 0 : 1;
}
