#include "ExplorerBar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

OptionList::OptionList(const QStringList& items, QWidget* parent) : QListWidget(parent)
{
    addItems(items);
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
    setSelectionMode(QAbstractItemView::NoSelection);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListWidget { background: white; color: #0b3d91; }"
                                 "QListWidget::item { padding: 2px 4px; }"
                                 "QListWidget::item:hover { color: #1e64c8; text-decoration: underline; }"));
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit optionChosen(row(item), item->text()); });
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit optionChosen(row(item), item->text()); });
}

ExplorerBar::ExplorerBar(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_background(Qt::blue, Qt::HorPattern)
{
    m_layout->setContentsMargins(6, 8, 6, 8);
    m_layout->setSpacing(12);
    m_layout->addStretch(1);
}

void ExplorerBar::addGroup(const QString& title, QWidget* content)
{
    auto* group = new QWidget(this);
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto* heading = new QLabel(title, group);
    heading->setObjectName(QStringLiteral("oGroup%1").arg(m_titles.size() + 1));
    heading->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-weight: bold; padding: 4px 8px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0b3d91, stop:1 #4f8fe6);"
        " border-top-left-radius: 5px; border-top-right-radius: 5px; }"));
    box->addWidget(heading);

    content->setParent(group);
    if (auto* list = qobject_cast<QListWidget*>(content)) {
        // Lists show all their items without scrolling.
        const int rows = list->count();
        const int rowHeight = rows ? list->sizeHintForRow(0) : 20;
        list->setFixedHeight(rows * rowHeight + 2 * list->frameWidth() + 6);
    }
    box->addWidget(content);

    m_layout->insertWidget(m_layout->count() - 1, group);
    m_titles << title;
}

void ExplorerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(rect(), m_background);
}
