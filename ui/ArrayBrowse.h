#pragma once
// The array-bound grid: shows a list of rows (each a list of values, one per column) and
// gives the forms the events they hang handlers on. The rows belong to the grid: array()
// returns them with the operator's edits.
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QTableView;

namespace ui {

class ArrayModel;
class ArrayFilter;
class FilterHeader;
class FooterBar;

struct BrowseColumn {
    QString header;
    // Numbers are shown through FormatPicture with this picture and edited in place with a
    // MaskEdit of it; empty: the value's own text (a date as dd/mm/yyyy).
    QString picture;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment headerAlignment = Qt::AlignCenter;
    bool hidden = false;
    bool editable = false;
    int width = 0;  // pixels; 0 fits the contents when rows are set
};

class ArrayBrowse : public QWidget {
    Q_OBJECT
public:
    explicit ArrayBrowse(QWidget* parent = nullptr);
    ~ArrayBrowse() override;

    void setColumns(const QList<BrowseColumn>& columns);
    QList<BrowseColumn> columns() const;
    int columnCount() const;
    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;

    // Replaces the rows; a row shorter than the columns reads as empty values. The cursor goes
    // to the first shown row. Filter texts stay.
    void setArray(const QList<QVariantList>& rows);
    QList<QVariantList> array() const;
    int rowCount() const;
    // Out-of-range row or column gives an invalid QVariant / empty text.
    QVariant cell(int row, int column) const;
    void setCell(int row, int column, const QVariant& value);
    QVariantList record(int row) const;
    QString cellText(int row, int column) const;  // as the grid shows it

    // Rows are always addressed by their index in the array, also while a filter hides some.
    int currentRow() const;  // -1 when no row is shown
    int currentColumn() const;
    bool selectRow(int row);  // false when out of range or hidden by the filter
    QList<int> shownRows() const;  // array indexes in the order shown

    void setRecordSelector(bool on);
    bool hasRecordSelector() const;

    // Filter bar: one text box per column under the headers; a row is shown when every
    // column's value contains its box's text, ignoring case.
    void setFilterBar(bool on);
    bool hasFilterBar() const;
    void setFilterText(int column, const QString& text);
    QString filterText(int column) const;

    // Footer row under the rows: one text per column (totals), aligned as the column.
    void setFooter(bool on);
    bool hasFooter() const;
    void setFooterText(int column, const QString& text);
    QString footerText(int column) const;

    // The table itself, for look-and-feel settings and tests; owned by this widget.
    QTableView* view() const;

signals:
    // A double click on a data cell; column counts from 0 over all columns, hidden or not.
    void doubleClicked(int column);
    // The Delete key without Ctrl or Shift. The grid removes nothing by itself.
    void deletePressed();
    // A cell editor was left by Enter, Tab or a focus move (not by Escape), changed or not;
    // value is the one stored into the array. Sent once control is back in the event loop,
    // so a handler may safely replace the rows.
    void editorLeft(int row, int column, const QVariant& value);
    void currentRowChanged(int row);

private:
    void selectFirstShown();
    void onCommitted(int row, int column, const QVariant& value);

    ArrayModel* m_model;
    ArrayFilter* m_filter;
    QTableView* m_view;
    FilterHeader* m_header;
    FooterBar* m_footer;
    int m_lastCurrent = -1;
};

}  // namespace ui
