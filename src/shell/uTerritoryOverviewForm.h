#pragma once

// Territory Overview: the overview's list (transfer/uTerritoryOverview)
// filtered, sorted by any column, saved as CSV and printed as HTML. Enter or
// a double click makes a territory current in the main window. Each Show
// choice comes in its own order, shown on its heading; a heading click, or
// Sort by and Descending from the keyboard, sorts within the choice, and
// choosing the choice again gives its own order back.

#include "transfer/uTerritoryOverview.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class TdmMain;

// The overview's list as a grid model; sorting keeps the current row.
class TOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using enum TTerritoryOverview::TColumn;

    explicit TOverviewModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(QList<TTerritoryStanding> rows, const QDate &today);
    const TTerritoryOverview &List() const { return FList; }
    const TTerritoryStanding &Row(int row) const { return FList.Row(row); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(FList.RowCount()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : colCount; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    QString Text(int row, int column) const { return FList.Text(row, column); }

private:
    TTerritoryOverview FList;
};

class TfrmTerritoryOverview : public QDialog
{
    Q_OBJECT

public:
    TfrmTerritoryOverview(TdmMain &dm, QWidget *parent = nullptr);

    QComboBox *cbShow;
    QSpinBox *edtOverdueMonths;
    QComboBox *cbSortBy;
    QCheckBox *chkDescending;
    QTableView *lvTerritories;
    QLabel *lblCount;
    QPushButton *btnSaveCSV, *btnPrint, *btnClose;
    TOverviewModel *Model;

    // Makes the territory current in the main window; the dialog then closes.
    std::function<bool(int terrId)> OnGoTo;
    // The choices of cbShow, in order.
    static TStandingFilter FilterAt(int index);

    // The list of the current choice, in the choice's order.
    void Refresh();
    // Sorts the list shown by a column and shows it on the heading.
    void SortBy(int column, Qt::SortOrder order);
    // The dialog's width at which every column shows whole.
    int FittingWidth() const;
    // The list as spreadsheet CSV and as an HTML page.
    QByteArray ListAsCSV() const;
    QByteArray ListAsHtml() const;
    void btnSaveCSVClick();
    void btnPrintClick();

private:
    void GoTo(const QModelIndex &index);
    void ShowSortInControls();

    TdmMain &FDM;
};
