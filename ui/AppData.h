#pragma once
// Program-wide named values shared between forms, as the toolkit's AppData object holds them.
// Keys are created once at startup, in a fixed order, and live until the program ends;
// nothing is saved to disk.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class AppData {
public:
    static AppData& instance();

    // Creates every key with its initial value, in order; a second call resets them.
    void createKeys();

    bool has(const QString& key) const;
    QVariant value(const QString& key) const;
    // Assigning a key that was never created adds it, as the toolkit's store does.
    void setValue(const QString& key, const QVariant& value);
    QStringList keys() const;

private:
    AppData() = default;
    int indexOf(const QString& key) const;
    std::vector<std::pair<QString, QVariant>> m_items;
};
