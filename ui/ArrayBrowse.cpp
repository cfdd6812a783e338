#include "ui/ArrayBrowse.h"

#include "ui/Format.h"
#include "ui/MaskEdit.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace ui {

namespace {
// The width a header section needs to show `caption` whole.
int captionWidth(const QHeaderView* header, const QString& caption)
{
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return header->fontMetrics().horizontalAdvance(caption) + 2 * margin + 12;
}
}  // namespace

namespace {

QString plainText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return FormatDate(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(v.toDouble());
    default:
        return v.toString();
    }
}

QString shownText(const QVariant& v, const QString& picture)
{
    if (picture.isEmpty() || v.isNull() || !v.isValid())
        return plainText(v);
    bool ok = false;
    const double number =
        v.typeId() == QMetaType::QString ? ParsePicture(v.toString(), &ok) : v.toDouble(&ok);
    return ok ? FormatPicture(number, picture).trimmed() : plainText(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
class ArrayModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<BrowseColumn> columns;
    QList<QVariantList> rows;
    int current = -1;
    bool selector = true;

    void reset(const QList<QVariantList>& r)
    {
        beginResetModel();
        rows = r;
        current = -1;
        endResetModel();
    }
    void resetColumns(const QList<BrowseColumn>& c)
    {
        beginResetModel();
        columns = c;
        endResetModel();
    }
    QVariant value(int row, int column) const
    {
        if (row < 0 || row >= rows.size() || column < 0 || column >= columns.size())
            return {};
        return column < rows[row].size() ? rows[row][column] : QVariant();
    }
    void store(int row, int column, const QVariant& v)
    {
        if (row < 0 || row >= rows.size() || column < 0 || column >= columns.size())
            return;
        QVariantList& r = rows[row];
        while (r.size() <= column)
            r.append(QVariant());
        r[column] = v;
        emit dataChanged(index(row, column), index(row, column));
    }
    void setCurrent(int row)
    {
        const int old = current;
        current = row;
        if (old >= 0 && old < rows.size())
            emit headerDataChanged(Qt::Vertical, old, old);
        if (row >= 0 && row < rows.size())
            emit headerDataChanged(Qt::Vertical, row, row);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : rows.size();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : columns.size();
    }
    QVariant data(const QModelIndex& idx, int role) const override
    {
        if (!idx.isValid())
            return {};
        const BrowseColumn& col = columns[idx.column()];
        switch (role) {
        case Qt::DisplayRole:
            return shownText(value(idx.row(), idx.column()), col.picture);
        case Qt::EditRole:
            return value(idx.row(), idx.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(col.alignment);
        default:
            return {};
        }
    }
    bool setData(const QModelIndex& idx, const QVariant& v, int role) override
    {
        if (!idx.isValid() || role != Qt::EditRole)
            return false;
        store(idx.row(), idx.column(), v);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& idx) const override
    {
        if (!idx.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (columns[idx.column()].editable)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal) {
            if (section < 0 || section >= columns.size())
                return {};
            if (role == Qt::DisplayRole)
                return columns[section].header;
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(columns[section].headerAlignment);
            return {};
        }
        if (role == Qt::DisplayRole)
            return section == current ? QStringLiteral("\u25B6") : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
};

// ---------------------------------------------------------------------------------------------
class ArrayFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QStringList texts;

    void setText(int column, const QString& text)
    {
        while (texts.size() <= column)
            texts.append(QString());
        if (texts[column] == text)
            return;
        texts[column] = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        const QAbstractItemModel* src = sourceModel();
        for (int c = 0; c < texts.size() && c < src->columnCount(); ++c) {
            if (texts[c].isEmpty())
                continue;
            const QString shown = src->data(src->index(row, c), Qt::DisplayRole).toString();
            if (!shown.contains(texts[c], Qt::CaseInsensitive))
                return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Header with a strip of filter boxes under the captions.
class FilterHeader : public QHeaderView {
public:
    explicit FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        connect(this, &QHeaderView::sectionResized, this, [this] { place(); });
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { rebuild(); });
    }

    std::function<void(int, const QString&)> onText;

    void setStripVisible(bool on)
    {
        m_on = on;
        rebuild();
        updateGeometries();
        updateGeometry();
    }
    bool stripVisible() const { return m_on; }
    QLineEdit* box(int column) const
    {
        return column >= 0 && column < m_boxes.size() ? m_boxes[column] : nullptr;
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (m_on)
            s.rheight() += stripHeight();
        return s;
    }

    void place()
    {
        if (!m_on)
            return;
        const int h = stripHeight();
        const int y = height() - h;
        for (int c = 0; c < m_boxes.size(); ++c) {
            QLineEdit* b = m_boxes[c];
            if (isSectionHidden(c)) {
                b->hide();
                continue;
            }
            b->setGeometry(sectionViewportPosition(c) + frameWidth(), y, sectionSize(c), h);
            b->show();
        }
    }

protected:
    void updateGeometries() override
    {
        setViewportMargins(0, 0, 0, m_on ? stripHeight() : 0);
        QHeaderView::updateGeometries();
        place();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QHeaderView::resizeEvent(e);
        place();
    }

private:
    int stripHeight() const
    {
        return m_boxes.isEmpty() ? QLineEdit().sizeHint().height() : m_boxes.first()->sizeHint().height();
    }

    void rebuild()
    {
        const int n = count();
        while (m_boxes.size() > n)
            delete m_boxes.takeLast();
        while (m_boxes.size() < n) {
            const int column = m_boxes.size();
            auto* b = new QLineEdit(this);
            b->setObjectName(QStringLiteral("filter%1").arg(column));
            b->setClearButtonEnabled(false);
            connect(b, &QLineEdit::textChanged, this, [this, column](const QString& t) {
                if (onText)
                    onText(column, t);
            });
            m_boxes.append(b);
        }
        // The grid first, then its filter boxes left to right, then whatever followed the grid.
        QWidget* previous = parentWidget();
        for (QLineEdit* b : m_boxes) {
            b->setVisible(m_on);
            if (previous)
                QWidget::setTabOrder(previous, b);
            previous = b;
        }
        place();
    }

    QList<QLineEdit*> m_boxes;
    bool m_on = false;
};

// ---------------------------------------------------------------------------------------------
class FooterBar : public QWidget {
public:
    FooterBar(QTableView* view, QWidget* parent) : QWidget(parent), m_view(view) {}

    void setColumns(const QList<BrowseColumn>& columns)
    {
        qDeleteAll(m_labels);
        m_labels.clear();
        for (int c = 0; c < columns.size(); ++c) {
            auto* l = new QLabel(this);
            l->setObjectName(QStringLiteral("footer%1").arg(c));
            l->setAlignment(columns[c].alignment);
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            m_labels.append(l);
        }
        setFixedHeight(QLabel(QStringLiteral("0")).sizeHint().height() + 6);
        place();
    }
    QLabel* label(int column) const
    {
        return column >= 0 && column < m_labels.size() ? m_labels[column] : nullptr;
    }
    void place()
    {
        const QHeaderView* h = m_view->horizontalHeader();
        const int left = m_view->frameWidth()
                         + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
        for (int c = 0; c < m_labels.size(); ++c) {
            QLabel* l = m_labels[c];
            if (h->isSectionHidden(c)) {
                l->hide();
                continue;
            }
            l->setGeometry(left + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            l->show();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    QTableView* m_view;
    QList<QLabel*> m_labels;
};

// ---------------------------------------------------------------------------------------------
namespace {

class BrowseView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> onDelete;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete && !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
            if (onDelete)
                onDelete();
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }
};

class BrowseDelegate : public QStyledItemDelegate {
public:
    BrowseDelegate(const ArrayModel* model, const QSortFilterProxyModel* proxy, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_proxy(proxy)
    {
    }
    std::function<void(int, int, const QVariant&)> onCommitted;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const QString picture = pictureOf(index);
        if (picture.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* edit = new MaskEdit(picture, parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<MaskEdit*>(editor)) {
            edit->setValue(ParsePicture(index.data(Qt::EditRole).toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QVariant stored;
        if (auto* edit = qobject_cast<MaskEdit*>(editor)) {
            // The value the editor shows, at the picture's decimals.
            stored = RoundHalfAway(edit->value(), ShapeOfPicture(edit->picture()).decimals);
            model->setData(index, stored, Qt::EditRole);
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
            stored = index.data(Qt::EditRole);
        }
        const QModelIndex src = m_proxy->mapToSource(index);
        if (onCommitted && src.isValid())
            onCommitted(src.row(), src.column(), stored);
    }

private:
    QString pictureOf(const QModelIndex& index) const
    {
        const QModelIndex src = m_proxy->mapToSource(index);
        return src.isValid() ? m_model->columns[src.column()].picture : QString();
    }
    const ArrayModel* m_model;
    const QSortFilterProxyModel* m_proxy;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
ArrayBrowse::ArrayBrowse(QWidget* parent)
    : QWidget(parent), m_model(new ArrayModel(this)), m_filter(new ArrayFilter(this))
{
    auto* view = new BrowseView(this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("grid"));
    m_filter->setSourceModel(m_model);
    m_filter->setDynamicSortFilter(false);  // an edit must not make its row vanish mid-edit
    m_header = new FilterHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setFixedWidth(18);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setHighlightSections(false);
    m_view->verticalHeader()->setSectionsClickable(false);

    auto* delegate = new BrowseDelegate(m_model, m_filter, m_view);
    m_view->setItemDelegate(delegate);
    delegate->onCommitted = [this](int row, int column, const QVariant& value) {
        onCommitted(row, column, value);
    };
    view->onDelete = [this] { emit deletePressed(); };
    m_header->onText = [this](int column, const QString& text) {
        const int keep = currentRow();
        m_filter->setText(column, text);
        if (!selectRow(keep))
            selectFirstShown();
    };

    m_footer = new FooterBar(m_view, this);
    m_footer->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    setFocusProxy(m_view);

    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& idx) {
        const QModelIndex src = m_filter->mapToSource(idx);
        if (src.isValid())
            emit doubleClicked(src.column());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                const QModelIndex src = m_filter->mapToSource(now);
                const int row = src.isValid() ? src.row() : -1;
                m_model->setCurrent(row);
                if (row != m_lastCurrent) {
                    m_lastCurrent = row;
                    emit currentRowChanged(row);
                }
            });
    auto placeFooter = [this] { m_footer->place(); };
    connect(m_header, &QHeaderView::sectionResized, this, placeFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_footer->place();
        m_header->place();
    });
    connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, placeFooter);
}

ArrayBrowse::~ArrayBrowse() = default;

void ArrayBrowse::setColumns(const QList<BrowseColumn>& columns)
{
    m_model->resetColumns(columns);
    for (int c = 0; c < columns.size(); ++c)
        setFilterText(c, QString());
    for (int c = 0; c < columns.size(); ++c) {
        m_view->setColumnHidden(c, columns[c].hidden);
        if (columns[c].width > 0)
            m_view->setColumnWidth(c, columns[c].width);
        else if (!columns[c].hidden)
            // Before any row, a column that fits its contents still shows its whole caption.
            m_view->setColumnWidth(c, std::max(m_view->horizontalHeader()->defaultSectionSize(),
                                               captionWidth(m_view->horizontalHeader(), columns[c].header)));
    }
    m_footer->setColumns(columns);
    m_header->place();
}

QList<BrowseColumn> ArrayBrowse::columns() const { return m_model->columns; }
int ArrayBrowse::columnCount() const { return m_model->columns.size(); }

void ArrayBrowse::setColumnHidden(int column, bool hidden)
{
    if (column < 0 || column >= m_model->columns.size())
        return;
    m_model->columns[column].hidden = hidden;
    m_view->setColumnHidden(column, hidden);
    m_header->place();
    m_footer->place();
}

bool ArrayBrowse::isColumnHidden(int column) const { return m_view->isColumnHidden(column); }

void ArrayBrowse::setArray(const QList<QVariantList>& rows)
{
    m_lastCurrent = -2;  // always announce the new cursor row
    m_model->reset(rows);
    m_filter->invalidate();
    for (int c = 0; c < m_model->columns.size(); ++c)
        if (m_model->columns[c].width <= 0 && !m_model->columns[c].hidden)
            m_view->resizeColumnToContents(c);
    selectFirstShown();
    if (m_lastCurrent == -2) {
        m_lastCurrent = -1;
        emit currentRowChanged(-1);
    }
}

QList<QVariantList> ArrayBrowse::array() const { return m_model->rows; }
int ArrayBrowse::rowCount() const { return m_model->rows.size(); }
QVariant ArrayBrowse::cell(int row, int column) const { return m_model->value(row, column); }
void ArrayBrowse::setCell(int row, int column, const QVariant& value) { m_model->store(row, column, value); }

QVariantList ArrayBrowse::record(int row) const
{
    QVariantList out;
    if (row < 0 || row >= m_model->rows.size())
        return out;
    for (int c = 0; c < m_model->columns.size(); ++c)
        out.append(m_model->value(row, c));
    return out;
}

QString ArrayBrowse::cellText(int row, int column) const
{
    if (row < 0 || row >= m_model->rows.size() || column < 0 || column >= m_model->columns.size())
        return QString();
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int ArrayBrowse::currentRow() const
{
    const QModelIndex src = m_filter->mapToSource(m_view->currentIndex());
    return src.isValid() ? src.row() : -1;
}

int ArrayBrowse::currentColumn() const
{
    const QModelIndex src = m_filter->mapToSource(m_view->currentIndex());
    return src.isValid() ? src.column() : -1;
}

bool ArrayBrowse::selectRow(int row)
{
    if (row < 0 || row >= m_model->rows.size())
        return false;
    int column = std::max(0, currentColumn());
    while (column < m_model->columns.size() && m_view->isColumnHidden(column))
        ++column;
    if (column >= m_model->columns.size())
        column = 0;
    const QModelIndex idx = m_filter->mapFromSource(m_model->index(row, column));
    if (!idx.isValid())
        return false;
    m_view->setCurrentIndex(idx);
    m_view->scrollTo(idx);
    return true;
}

void ArrayBrowse::selectFirstShown()
{
    if (m_filter->rowCount() == 0) {
        m_view->setCurrentIndex(QModelIndex());
        return;
    }
    selectRow(m_filter->mapToSource(m_filter->index(0, 0)).row());
}

QList<int> ArrayBrowse::shownRows() const
{
    QList<int> out;
    for (int r = 0; r < m_filter->rowCount(); ++r)
        out.append(m_filter->mapToSource(m_filter->index(r, 0)).row());
    return out;
}

void ArrayBrowse::setRecordSelector(bool on)
{
    m_view->verticalHeader()->setVisible(on);
    m_footer->place();
}

bool ArrayBrowse::hasRecordSelector() const { return m_view->verticalHeader()->isVisibleTo(m_view); }

void ArrayBrowse::setFilterBar(bool on) { m_header->setStripVisible(on); }
bool ArrayBrowse::hasFilterBar() const { return m_header->stripVisible(); }

void ArrayBrowse::setFilterText(int column, const QString& text)
{
    if (QLineEdit* box = m_header->box(column))
        box->setText(text);  // filters through its textChanged
    else if (column >= 0 && column < m_model->columns.size())
        m_header->onText(column, text);
}

QString ArrayBrowse::filterText(int column) const
{
    return column >= 0 && column < m_filter->texts.size() ? m_filter->texts[column] : QString();
}

void ArrayBrowse::setFooter(bool on)
{
    m_footer->setVisible(on);
    m_footer->place();
}

bool ArrayBrowse::hasFooter() const { return m_footer->isVisibleTo(this); }

void ArrayBrowse::setFooterText(int column, const QString& text)
{
    if (QLabel* l = m_footer->label(column))
        l->setText(text);
}

QString ArrayBrowse::footerText(int column) const
{
    const QLabel* l = m_footer->label(column);
    return l ? l->text() : QString();
}

QTableView* ArrayBrowse::view() const { return m_view; }

void ArrayBrowse::onCommitted(int row, int column, const QVariant& value)
{
    // The view is still closing the editor; a handler that reloads the rows must run after.
    QMetaObject::invokeMethod(
        this, [this, row, column, value] { emit editorLeft(row, column, value); },
        Qt::QueuedConnection);
}

}  // namespace ui
