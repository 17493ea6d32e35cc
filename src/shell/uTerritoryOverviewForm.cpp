#include "shell/uTerritoryOverviewForm.h"

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "database/uMainDM.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kTitles[] = {"Number", "Locality", "Checked Out To", "Out Since", "Days", "Last Checked In",
                               "Worked (12 Months)", "Last Query Time"};

QString dateText(const QDate &date)
{
    return date.isValid() ? FormatShortDate(date) : QString();
}

} // namespace

// ------------------------------------------------------------------ model

void TOverviewModel::SetRows(QList<TTerritoryStanding> rows, const QDate &today)
{
    beginResetModel();
    FRows = std::move(rows);
    FToday = today;
    endResetModel();
}

QString TOverviewModel::Text(int row, int column) const
{
    const TTerritoryStanding &s = FRows[row];
    switch (column) {
    case colNumber:
        return AnsiToUnicode(s.Number);
    case colLocality:
        return AnsiToUnicode(s.Locality);
    case colPublisher:
        return AnsiToUnicode(s.Publisher);
    case colOutSince:
        return dateText(s.OutSince);
    case colDays: {
        const int days = s.Days(FToday);
        return days < 0 ? QString() : QString::number(days);
    }
    case colLastIn:
        return dateText(s.LastIn);
    case colWorked:
        return QString::number(s.TimesWorked);
    case colQueryTime:
        return s.QueryTime.isValid() ? FormatDateTimeText(s.QueryTime) : QString();
    }
    return {};
}

QVariant TOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == colDays || index.column() == colWorked))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == colDays)
        return FRows[index.row()].Out() ? QStringLiteral("days out") : QStringLiteral("days since last checked in");
    return {};
}

QVariant TOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < colCount)
        return QString::fromLatin1(kTitles[section]);
    return {};
}

void TOverviewModel::sort(int column, Qt::SortOrder order)
{
    const bool up = order == Qt::AscendingOrder;
    // Empty values go last either way; equal ones keep number order.
    auto dates = [up](const QDate &a, const QDate &b) -> int {
        if (a == b)
            return 0;
        if (!a.isValid() || !b.isValid())
            return a.isValid() ? -1 : 1;
        return (a < b) == up ? -1 : 1;
    };
    auto numbers = [up](qint64 a, qint64 b, bool aEmpty, bool bEmpty) -> int {
        if (aEmpty || bEmpty)
            return aEmpty == bEmpty ? 0 : (aEmpty ? 1 : -1);
        if (a == b)
            return 0;
        return (a < b) == up ? -1 : 1;
    };
    QCollator collator;
    collator.setNumericMode(true);
    auto texts = [&](const QByteArray &a, const QByteArray &b) -> int {
        if (a == b)
            return 0;
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() ? 1 : -1;
        const int c = collator.compare(AnsiToUnicode(a), AnsiToUnicode(b));
        return c == 0 ? 0 : ((c < 0) == up ? -1 : 1);
    };
    const QDate today = FToday;
    auto compare = [&](const TTerritoryStanding &a, const TTerritoryStanding &b) -> int {
        switch (column) {
        case colNumber:
            return a.Number == b.Number ? 0 : (NumberLess(a.Number, b.Number) == up ? -1 : 1);
        case colLocality:
            return texts(a.Locality, b.Locality);
        case colPublisher:
            return texts(a.Publisher, b.Publisher);
        case colOutSince:
            return dates(a.OutSince, b.OutSince);
        case colDays:
            return numbers(a.Days(today), b.Days(today), a.Days(today) < 0, b.Days(today) < 0);
        case colLastIn:
            return dates(a.LastIn, b.LastIn);
        case colWorked:
            return numbers(a.TimesWorked, b.TimesWorked, false, false);
        case colQueryTime:
            return numbers(a.QueryTime.isValid() ? a.QueryTime.toMSecsSinceEpoch() : 0,
                           b.QueryTime.isValid() ? b.QueryTime.toMSecsSinceEpoch() : 0, !a.QueryTime.isValid(),
                           !b.QueryTime.isValid());
        }
        return 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> places(size_t(FRows.size()));
    for (size_t i = 0; i < places.size(); ++i)
        places[i] = int(i);
    std::stable_sort(places.begin(), places.end(), [&](int x, int y) {
        const int c = compare(FRows[x], FRows[y]);
        return c != 0 ? c < 0 : NumberLess(FRows[x].Number, FRows[y].Number);
    });
    QList<TTerritoryStanding> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newPlace(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        sorted.append(std::move(FRows[places[i]]));
        newPlace[size_t(places[i])] = int(i);
    }
    FRows = std::move(sorted);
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
    auto quote = [](QString text) { return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    QStringList lines;
    QStringList header;
    for (const char *title : kTitles)
        header << quote(QString::fromLatin1(title));
    lines << header.join(QLatin1Char(','));
    for (int r = 0; r < Model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < TOverviewModel::colCount; ++c)
            cells << quote(Model->Text(r, c));
        lines << cells.join(QLatin1Char(','));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray TfrmTerritoryOverview::ListAsHtml() const
{
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Territory Overview</title>\n<style>\n"
        "@page {margin: 15mm 12mm}\nbody {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}\n"
        "table {border-collapse: collapse; width: 100%}\nthead {display: table-header-group}\n"
        "th {text-align: left; border-bottom: 1.5pt solid #000; padding: 1mm 2mm}\n"
        "td {padding: 0.6mm 2mm; border-bottom: 0.5pt solid #999}\ntr {break-inside: avoid; page-break-inside: avoid}\n"
        "td.n {text-align: right}\n</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>Territory Overview: %1</h1>\n<p>%2, %3 territories</p>\n")
                .arg(cbShow->currentText().toHtmlEscaped(), FormatShortDate(QDate::currentDate()).toHtmlEscaped())
                .arg(Model->rowCount());
    html += QStringLiteral("<table>\n<thead><tr>");
    for (const char *title : kTitles)
        html += QStringLiteral("<th>") + QString::fromLatin1(title) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (int r = 0; r < Model->rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < TOverviewModel::colCount; ++c) {
            const bool number = c == TOverviewModel::colDays || c == TOverviewModel::colWorked;
            html += (number ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>")) + Model->Text(r, c).toHtmlEscaped()
                + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return html.toUtf8();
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
