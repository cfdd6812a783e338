#pragma once
// A run folder of its own for each form test: a fresh database from the delivered script, the
// report image file, a key folder for the protected password, and the data layer's alerts and
// the message boxes recorded instead of shown.
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Paso.h"
#include "db/Secret.h"
#include "ui/ArrayBrowse.h"
#include "ui/FileDialog.h"
#include "ui/Messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

struct FormFixture {
    QTemporaryDir dir;
    QTemporaryDir keys;
    QString previous = QDir::currentPath();
    QStringList alerts;
    ui::MessageRecorder messages;

    explicit FormFixture(const QString& demoPassword = {})
    {
        db::secret::SetKeyFolder(keys.path());
        // The user's own settings (the stamping account) go to this test's folder too.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, keys.path());
        QString error;
        if (!db::BuildDatabase(dir.filePath(QStringLiteral("FastZelqor.db")), demoPassword, &error))
            qFatal("cannot build the fixture database: %s", qPrintable(error));
        if (!db::Paso::create(dir.path(), &error))
            qFatal("cannot create Paso: %s", qPrintable(error));
        QDir::setCurrent(dir.path());
        db::setAlertHandler([this](const QString& text) { alerts.append(text); });
    }
    ~FormFixture()
    {
        ui::SetOpenFileHook({});
        db::setAlertHandler({});
        QDir::setCurrent(previous);
        db::secret::SetKeyFolder({});
    }
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    db::Rows query(const QString& sql, const QVariantList& params = {})
    {
        db::DataSource source;
        return source.QueryArray(sql, params);
    }
    bool exec(const QString& sql, const QVariantList& params = {})
    {
        db::DataSource source;
        return source.Execute(sql, params);
    }
    QStringList shownTexts(ui::MessageKind kind) const
    {
        QStringList out;
        for (const ui::ShownMessage& m : messages.shown())
            if (m.kind == kind)
                out << m.text;
        return out;
    }
};

// The form's control of that name; the test stops when there is none.
template <class T>
T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Shows the form and makes it the active window, so focus moves fire their handlers.
inline bool showActive(QWidget* form)
{
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

// A double click on a data cell of the grid, as the operator makes it.
inline void doubleClickCell(ui::ArrayBrowse* grid, int row, int column)
{
    QTableView* view = grid->view();
    const QModelIndex index = view->model()->index(row, column);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}
