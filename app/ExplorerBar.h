#pragma once
// The main window's left-hand explorer bar: titled groups stacked top to bottom, each holding
// one widget (an option list or a button), over a hatched background.
#include <QListWidget>
#include <QWidget>

class QVBoxLayout;

class OptionList : public QListWidget {
    Q_OBJECT
public:
    explicit OptionList(const QStringList& items, QWidget* parent = nullptr);

signals:
    // Raised by a click or by Enter on an item.
    void optionChosen(int index, const QString& text);
};

class ExplorerBar : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerBar(QWidget* parent = nullptr);

    void addGroup(const QString& title, QWidget* content);
    int groupCount() const { return m_titles.size(); }
    QStringList groupTitles() const { return m_titles; }
    QBrush background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QStringList m_titles;
    QBrush m_background;
};
