#pragma once

// Territory Overview: every territory with who has it, since when, how long,
// when it was last worked and how often in the last 12 months; filtered,
// sorted by any column, saved as CSV and printed as HTML. Enter or a double
// click makes a territory current in the main window.

#include "database/uAssignments.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class TdmMain;

class TOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { colNumber, colLocality, colPublisher, colOutSince, colDays, colLastIn, colWorked, colQueryTime, colCount };

    explicit TOverviewModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(QList<TTerritoryStanding> rows, const QDate &today);
    const TTerritoryStanding &Row(int row) const { return FRows[row]; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : colCount; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Numbers as numbers, dates as dates; empty values last.
    void sort(int column, Qt::SortOrder order) override;
    // The text of a cell as the list shows it.
    QString Text(int row, int column) const;

private:
    QList<TTerritoryStanding> FRows;
    QDate FToday;
};

class TfrmTerritoryOverview : public QDialog
{
    Q_OBJECT

public:
    TfrmTerritoryOverview(TdmMain &dm, QWidget *parent = nullptr);

    QComboBox *cbShow;
    QSpinBox *edtOverdueMonths;
    QTableView *lvTerritories;
    QLabel *lblCount;
    QPushButton *btnSaveCSV, *btnPrint, *btnClose;
    TOverviewModel *Model;

    // Makes the territory current in the main window; the dialog then closes.
    std::function<bool(int terrId)> OnGoTo;
    // The choices of cbShow, in order.
    static TStandingFilter FilterAt(int index);

    void Refresh();
    // The list as CSV (UTF-8, a header line) and as an HTML page.
    QByteArray ListAsCSV() const;
    QByteArray ListAsHtml() const;
    void btnSaveCSVClick();
    void btnPrintClick();

private:
    void GoTo(const QModelIndex &index);

    TdmMain &FDM;
};
