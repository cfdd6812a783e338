#pragma once

#include "db/DataSource.h"
#include "db/Database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A fresh database from the delivered script in its own temporary folder,
// with the data layer's alerts captured instead of printed.
struct DbFixture {
    QTemporaryDir dir;
    QString path;
    QStringList alerts;

    DbFixture()
    {
        path = dir.filePath(QStringLiteral("FastZelqor.db"));
        QString error;
        if (!db::BuildDatabase(path, {}, &error))
            qFatal("cannot build the fixture database: %s", qPrintable(error));
        db::setAlertHandler([this](const QString& text) { alerts.append(text); });
    }
    ~DbFixture()
    {
        db::setAlertHandler({});
        db::setProcessEventsHook({});
    }
    DbFixture(const DbFixture&) = delete;
    DbFixture& operator=(const DbFixture&) = delete;
};
