#include "ui/AppData.h"

#include "ZelqorVersion.h"

#include <QDate>

AppData& AppData::instance()
{
    static AppData data;
    return data;
}

void AppData::createKeys()
{
    // A null QDate is the empty date; the printing form later stores picker texts here.
    m_items = {
        {QStringLiteral("nNumEmpleado"), 0},
        {QStringLiteral("cConcepto"), QString()},
        {QStringLiteral("nTotExtra"), 0},
        {QStringLiteral("LogoEmp"), QString()},
        {QStringLiteral("dFchIni"), QDate()},
        {QStringLiteral("dFchFin"), QDate()},
        {QStringLiteral("dFchPago"), QDate()},
        {QStringLiteral("Version"), QStringLiteral(ZELQOR_VERSION)},
        {QStringLiteral("Anio"), QStringLiteral("2021")},
    };
}

int AppData::indexOf(const QString& key) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool AppData::has(const QString& key) const { return indexOf(key) >= 0; }

QVariant AppData::value(const QString& key) const
{
    const int i = indexOf(key);
    return i < 0 ? QVariant() : m_items[size_t(i)].second;
}

void AppData::setValue(const QString& key, const QVariant& value)
{
    const int i = indexOf(key);
    if (i < 0)
        m_items.emplace_back(key, value);
    else
        m_items[size_t(i)].second = value;
}

QStringList AppData::keys() const
{
    QStringList list;
    for (const auto& item : m_items)
        list << item.first;
    return list;
}
