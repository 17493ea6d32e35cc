#include "shell/uTerritoryOverviewForm.h"

#include "common/uFileUtils.h"
#include "database/uMainDM.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// ------------------------------------------------------------------ model

void TOverviewModel::SetRows(QList<TTerritoryStanding> rows, const QDate &today)
{
    beginResetModel();
    FList.SetRows(std::move(rows), today);
    endResetModel();
}

QVariant TOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FList.RowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && TTerritoryOverview::IsNumberColumn(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == colDays)
        return Row(index.row()).Out() ? QStringLiteral("days out") : QStringLiteral("days since last checked in");
    return {};
}

QVariant TOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < colCount)
        return TTerritoryOverview::Title(section);
    return {};
}

void TOverviewModel::sort(int column, Qt::SortOrder order)
{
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
    auto monthSuffix = [this](int months) {
        edtOverdueMonths->setSuffix(months == 1 ? QStringLiteral(" month") : QStringLiteral(" months"));
    };
    edtOverdueMonths->setValue(OverdueMonths(dm.Settings()));
    monthSuffix(edtOverdueMonths->value());
    connect(edtOverdueMonths, &QSpinBox::valueChanged, this, monthSuffix);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    Model = new TOverviewModel(this);
    lvTerritories = new QTableView(this);
    lvTerritories->setObjectName(QStringLiteral("lvTerritories"));
    lvTerritories->setModel(Model);
    lvTerritories->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTerritories->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTerritories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTerritories->setSortingEnabled(true);
    lvTerritories->verticalHeader()->hide();
    lvTerritories->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    lvTerritories->horizontalHeader()->setStretchLastSection(true);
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
    top->addStretch();
    top->addWidget(lblCount);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Enter or a double click selects the territory in the main window"), this));
    bottom->addStretch();
    bottom->addWidget(btnSaveCSV);
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnClose);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(lvTerritories, 1);
    column->addLayout(bottom);

    connect(cbShow, &QComboBox::currentIndexChanged, this, [this] { TMessageBox::Guard([this] { Refresh(); }); });
    connect(edtOverdueMonths, &QSpinBox::valueChanged, this, [this](int months) {
        TMessageBox::Guard([&] {
            FDM.Settings().WriteInteger(QStringLiteral("Assignments\\OverdueMonths"), months);
            if (FilterAt(cbShow->currentIndex()) == TStandingFilter::Overdue)
                Refresh();
        });
    });
    connect(lvTerritories, &QAbstractItemView::activated, this, &TfrmTerritoryOverview::GoTo);
    connect(lvTerritories, &QAbstractItemView::doubleClicked, this, &TfrmTerritoryOverview::GoTo);
    connect(btnSaveCSV, &QPushButton::clicked, this, [this] { TMessageBox::Guard([this] { btnSaveCSVClick(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { TMessageBox::Guard([this] { btnPrintClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
    lvTerritories->setFocus();
}

void TfrmTerritoryOverview::Refresh()
{
    const QDate today = QDate::currentDate();
    const TStandingFilter filter = FilterAt(cbShow->currentIndex());
    Model->SetRows(TerritoryStandings(FDM, filter, filter == TStandingFilter::Overdue ? edtOverdueMonths->value() : 0, today),
                   today);
    // The filter's own order until a title is clicked.
    lvTerritories->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    lblCount->setText(QStringLiteral("%1 territories").arg(Model->rowCount()));
    if (Model->rowCount() > 0)
        lvTerritories->setCurrentIndex(Model->index(0, 0));
    lvTerritories->resizeColumnsToContents();
}

void TfrmTerritoryOverview::GoTo(const QModelIndex &index)
{
    if (!index.isValid() || !OnGoTo)
        return;
    const int terrId = Model->Row(index.row()).TerrID;
    bool found = false;
    if (TMessageBox::Guard([&] { found = OnGoTo(terrId); }) && found)
        accept();
}

QByteArray TfrmTerritoryOverview::ListAsCSV() const
{
    return Model->List().CSV();
}

QByteArray TfrmTerritoryOverview::ListAsHtml() const
{
    return Model->List().Html(cbShow->currentText(), QDate::currentDate());
}

void TfrmTerritoryOverview::btnSaveCSVClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Territory Overview"),
                                                      QDir(FDM.AppFolder()).filePath(QStringLiteral("Territory Overview.csv")),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (name.isEmpty())
        return;
    WriteFileText(name, ListAsCSV());
}

void TfrmTerritoryOverview::btnPrintClick()
{
    QDir().mkpath(FDM.ReportsFolder());
    const QString path = FDM.ReportsFolder() + QStringLiteral("Territory Overview.html");
    WriteFileText(path, ListAsHtml());
    ShellOpen(path, {}, true);
}
