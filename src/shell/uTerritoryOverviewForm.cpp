/*
 * Shows territory standings in a sortable table dialog. Refresh fetches the rows for the Show
 * choice, adds call counts, loads them into TOverviewModel and sorts them by that choice's own key
 * through SortBy. SortBy either moves the header's sort indicator, which makes the view call the
 * model's sort, or calls sort directly when the indicator already shows that key. Each indicator
 * change is mirrored into Sort by and Descending with their signals blocked. GoTo passes the
 * chosen territory id to OnGoTo and closes on success.
 */
#include "shell/uTerritoryOverviewForm.h"

#include "common/uFileUtils.h"
#include "database/uCalls.h"
#include "database/uMainDM.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// ------------------------------------------------------------------ model

void TOverviewModel::SetRows(QList<TTerritoryStanding> rows, const QDate &today)
{
    // The model is reset around the new rows, so views drop every old index instead of mapping
    // them.
    beginResetModel();
    FList.SetRows(std::move(rows), today);
    endResetModel();
}

QVariant TOverviewModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list's end give no data rather than reading out of range.
    if (!index.isValid() || index.row() >= FList.RowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && TTerritoryOverview::IsNumberColumn(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The Days column means two things, and the tooltip tells which one applies from the row's Out
    // state.
    if (role == Qt::ToolTipRole && index.column() == colDays)
        return Row(index.row()).Out() ? QStringLiteral("days out") : QStringLiteral("days since last checked in");
    return {};
}

QVariant TOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return {};
    if (role == Qt::DisplayRole)
        return TTerritoryOverview::Title(section);
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case colNumbers:
            return QStringLiteral("phone numbers of its residents that may be called");
        case colCalled:
            return QStringLiteral("of those, called since it was checked out (or last checked out)");
        case colReached:
            return QStringLiteral("of those called, the last call Talked or Call back");
        default:
            return {};
        }
    }
    // A first click on a heading sorts up, whatever the style's habit.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

void TOverviewModel::sort(int column, Qt::SortOrder order)
{
    // places[i] is the old row that ends at position i, and newPlace inverts it. For example,
    // places {2,0,1} gives newPlace[2]=0, newPlace[0]=1 and newPlace[1]=2, so a persistent index
    // on old row 0 moves to row 1 and the current row follows its territory.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> places = FList.SortedOrder(column, order == Qt::AscendingOrder);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newPlace(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        newPlace[size_t(places[i])] = int(i);
    FList.Reorder(places);
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after.append(index(newPlace[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ----------------------------------------------------------------- dialog

TStandingFilter TfrmTerritoryOverview::FilterAt(int index)
{
    // The table order must match the order of cbShow's items. An index out of range is clamped: -1
    // (no current item) gives All and 7 gives Unworked.
    static const TStandingFilter filters[] = {TStandingFilter::All, TStandingFilter::Available, TStandingFilter::Out,
                                              TStandingFilter::Overdue, TStandingFilter::Unworked};
    return filters[std::clamp(index, 0, 4)];
}

TfrmTerritoryOverview::TfrmTerritoryOverview(TdmMain &dm, QWidget *parent) : QDialog(parent), FDM(dm)
{
    setObjectName(QStringLiteral("frmTerritoryOverview"));
    setWindowTitle(QStringLiteral("Territory Overview"));
    resize(860, 520);
    cbShow = new QComboBox(this);
    cbShow->setObjectName(QStringLiteral("cbShow"));
    cbShow->addItems({QStringLiteral("All"), QStringLiteral("Available"), QStringLiteral("Out"), QStringLiteral("Overdue"),
                      QStringLiteral("Not worked in 12 months")});
    edtOverdueMonths = new QSpinBox(this);
    edtOverdueMonths->setObjectName(QStringLiteral("edtOverdueMonths"));
    edtOverdueMonths->setRange(1, 120);
    // The same lambda sets the first suffix and then follows every change, e.g. 1 gives " month"
    // and 3 gives " months".
    auto monthSuffix = [this](int months) {
        edtOverdueMonths->setSuffix(months == 1 ? QStringLiteral(" month") : QStringLiteral(" months"));
    };
    // The stored value is set before valueChanged is connected, so opening neither writes the
    // setting back nor refreshes the list.
    edtOverdueMonths->setValue(OverdueMonths(dm.Settings()));
    monthSuffix(edtOverdueMonths->value());
    connect(edtOverdueMonths, &QSpinBox::valueChanged, this, monthSuffix);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    cbSortBy = new QComboBox(this);
    cbSortBy->setObjectName(QStringLiteral("cbSortBy"));
    for (int c = 0; c < TTerritoryOverview::colCount; ++c)
        cbSortBy->addItem(TTerritoryOverview::Title(c));
    chkDescending = new QCheckBox(QStringLiteral("&Descending"), this);
    chkDescending->setObjectName(QStringLiteral("chkDescending"));

    Model = new TOverviewModel(this);
    lvTerritories = new QTableView(this);
    lvTerritories->setObjectName(QStringLiteral("lvTerritories"));
    lvTerritories->setModel(Model);
    lvTerritories->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTerritories->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTerritories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTerritories->setSortingEnabled(true);
    lvTerritories->verticalHeader()->hide();
    // Rows are the font height plus 6 pixels, with no row numbers shown.
    lvTerritories->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // No stretched last column: grown on a resize from a width that scrolled,
    // it stayed wider than the room it was given and left a scroll bar.
    lvTerritories->horizontalHeader()->setStretchLastSection(false);
    lvTerritories->setWordWrap(false);

    btnSaveCSV = new QPushButton(QStringLiteral("Save as &CSV..."), this);
    btnPrint = new QPushButton(QStringLiteral("&Print..."), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // Enter in the list jumps; no button takes it.
    for (QPushButton *b : {btnSaveCSV, btnPrint, btnClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *top = new QHBoxLayout;
    auto *lblShow = new QLabel(QStringLiteral("&Show:"), this);
    lblShow->setBuddy(cbShow);
    top->addWidget(lblShow);
    top->addWidget(cbShow);
    auto *lblOverdue = new QLabel(QStringLiteral("&Overdue after:"), this);
    lblOverdue->setBuddy(edtOverdueMonths);
    top->addSpacing(12);
    top->addWidget(lblOverdue);
    top->addWidget(edtOverdueMonths);
    auto *lblSortBy = new QLabel(QStringLiteral("Sort &by:"), this);
    lblSortBy->setBuddy(cbSortBy);
    top->addSpacing(12);
    top->addWidget(lblSortBy);
    top->addWidget(cbSortBy);
    top->addWidget(chkDescending);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addSpacing(12);
    auto *lblHint = new QLabel(QStringLiteral("Enter or a double click selects the territory in the main window"), this);
    lblHint->setWordWrap(true); // a narrow screen still shows every control
    bottom->addWidget(lblHint, 1);
    bottom->addWidget(btnSaveCSV);
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnClose);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(lvTerritories, 1);
    column->addLayout(bottom);

    // Both signals refresh the list: currentIndexChanged on a new choice, and activated also when
    // the same choice is picked again.
    connect(cbShow, &QComboBox::currentIndexChanged, this, [this] { TMessageBox::Guard([this] { Refresh(); }); });
    // Choosing the choice shown again gives its order back.
    connect(cbShow, &QComboBox::activated, this, [this] { TMessageBox::Guard([this] { Refresh(); }); });
    connect(lvTerritories->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &TfrmTerritoryOverview::ShowSortInControls);
    // The combo's item index is the column, because the items were added in column order above.
    connect(cbSortBy, &QComboBox::activated, this, [this](int column) {
        SortBy(column, chkDescending->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(chkDescending, &QCheckBox::toggled, this, [this](bool descending) {
        SortBy(cbSortBy->currentIndex(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(edtOverdueMonths, &QSpinBox::valueChanged, this, [this](int months) {
        // The reference capture is only used while Guard runs the lambda, which happens at once
        // inside this handler.
        TMessageBox::Guard([&] {
            FDM.Settings().WriteInteger(QStringLiteral("Assignments\\OverdueMonths"), months);
            // Only the Overdue choice depends on the month count; other choices keep their rows
            // and sort.
            if (FilterAt(cbShow->currentIndex()) == TStandingFilter::Overdue)
                Refresh();
        });
    });
    connect(lvTerritories, &QAbstractItemView::activated, this, &TfrmTerritoryOverview::GoTo);
    connect(lvTerritories, &QAbstractItemView::doubleClicked, this, &TfrmTerritoryOverview::GoTo);
    connect(btnSaveCSV, &QPushButton::clicked, this, [this] { TMessageBox::Guard([this] { btnSaveCSVClick(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { TMessageBox::Guard([this] { btnPrintClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The rows and their column widths come before the sizing below, so FittingWidth sums widths
    // fitted to real contents.
    Refresh();
    lvTerritories->setFocus();
    // Wide enough for every column whole, as far as the screen allows.
    int width = qMax(860, FittingWidth());
    // For example, columns needing 1100 pixels on a 1024-pixel screen give 1024, and columns
    // needing 700 keep the 860 minimum.
    if (const QScreen *s = parent ? parent->screen() : screen())
        width = qMin(width, s->availableGeometry().width());
    resize(width, 520);
}

int TfrmTerritoryOverview::FittingWidth() const
{
    const QHeaderView *header = lvTerritories->horizontalHeader();
    int columns = 0;
    for (int c = 0; c < header->count(); ++c)
        columns += header->sectionSize(c);
    // The view's frame and vertical scroll bar, and the dialog's margins.
    const int chrome = lvTerritories->frameWidth() * 2 + lvTerritories->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    return columns + chrome + margins.left() + margins.right();
}

void TfrmTerritoryOverview::SortBy(int column, Qt::SortOrder order)
{
    QHeaderView *header = lvTerritories->horizontalHeader();
    if (header->sortIndicatorSection() == column && header->sortIndicatorOrder() == order)
        Model->sort(column, order); // the heading shows it already: sort the rows anew
    else
        header->setSortIndicator(column, order); // the view sorts on the change
}

void TfrmTerritoryOverview::ShowSortInControls()
{
    const QHeaderView *header = lvTerritories->horizontalHeader();
    // With signals blocked, setting the box and the check does not fire toggled into SortBy and
    // sort again.
    const QSignalBlocker sortBy(cbSortBy), descending(chkDescending);
    cbSortBy->setCurrentIndex(header->sortIndicatorSection());
    chkDescending->setChecked(header->sortIndicatorOrder() == Qt::DescendingOrder);
}

void TfrmTerritoryOverview::Refresh()
{
    const QDate today = QDate::currentDate();
    const TStandingFilter filter = FilterAt(cbShow->currentIndex());
    // The month count is passed only for Overdue; every other choice gets 0.
    QList<TTerritoryStanding> rows =
        TerritoryStandings(FDM, filter, filter == TStandingFilter::Overdue ? edtOverdueMonths->value() : 0, today);
    CountCalls(FDM, rows);
    Model->SetRows(std::move(rows), today);
    // The rows come in the choice's own order; the heading shows it.
    const TTerritoryOverview::TSortKey order = TTerritoryOverview::ChoiceOrder(filter);
    // The header indicator is set to the choice's own key even when it already shows it, so the
    // new rows get sorted.
    SortBy(order.Column, order.Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    lblCount->setText(TTerritoryOverview::CountText(Model->rowCount()));
    // The first row is made current so Enter works at once; an empty list leaves no current row.
    if (Model->rowCount() > 0)
        lvTerritories->setCurrentIndex(Model->index(0, 0));
    // Columns are fitted after the rows are in place.
    lvTerritories->resizeColumnsToContents();
}

void TfrmTerritoryOverview::GoTo(const QModelIndex &index)
{
    if (!index.isValid() || !OnGoTo)
        return;
    const int terrId = Model->Row(index.row()).TerrID;
    bool found = false;
    // The dialog closes only if OnGoTo ran without an exception and returned true; otherwise it
    // stays open.
    if (TMessageBox::Guard([&] { found = OnGoTo(terrId); }) && found)
        accept();
}

QByteArray TfrmTerritoryOverview::ListAsCSV() const
{
    return Model->List().CSV();
}

QByteArray TfrmTerritoryOverview::ListAsHtml() const
{
    // The page carries the Show choice's caption and today's date along with the rows.
    return Model->List().Html(cbShow->currentText(), QDate::currentDate());
}

void TfrmTerritoryOverview::btnSaveCSVClick()
{
    // The suggested file sits in the application folder; an empty name means the user cancelled,
    // and nothing is written.
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Territory Overview"),
                                                      QDir(FDM.AppFolder()).filePath(QStringLiteral("Territory Overview.csv")),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (name.isEmpty())
        return;
    WriteFileText(name, ListAsCSV());
}

void TfrmTerritoryOverview::btnPrintClick()
{
    // The reports folder and its parents are created first, so the write has a folder to go to.
    QDir().mkpath(FDM.ReportsFolder());
    // The file name is appended with no separator added between folder and name.
    const QString path = FDM.ReportsFolder() + QStringLiteral("Territory Overview.html");
    WriteFileText(path, ListAsHtml());
    ShellOpen(path, {}, true);
}
