/*
 * Runs the find bar. Text typed in its box is searched through TFind in slices, which
 * zero-interval timers post between events. The matches are copied into a table model capped at
 * kMaxLines rows. Enter, the buttons or a double click then make a match's territory, page and row
 * current in the main form's grids. FCurrent holds the place of the match gone to last, or -1.
 * Before any jump, Prepare posts pending edits. It also finishes a search still under way, or
 * reruns a stale one, so that the place aimed at is looked up in up-to-date matches.
 */
#include "shell/uFindForm.h"

#include "common/uAnsiCodec.h"
#include "database/uFind.h"
#include "database/uMainDM.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uCallsPage.h"
#include "shell/uDBGrid.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The listed matches, copied out of the tables, so that the list can be
// drawn whatever happens to the tables meanwhile.
class TFindLines : public QAbstractTableModel
{
public:
    // Holds a reference to the data module, used only to name a match's table, so the module must
    // outlive the model.
    TFindLines(const TdmMain &dm, QObject *parent) : QAbstractTableModel(parent), FDM(dm) {}

    void SetLines(std::vector<TFindMatch> lines)
    {
        // A reset, since the whole list is replaced at once; it drops the views' current index,
        // which ShowMatches sets again afterwards.
        beginResetModel();
        FLines = std::move(lines);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(FLines.size()); }
    // Six columns, matching the six titles in headerData and the cases in data.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 6; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display text is given, and nothing for a row beyond the copied lines.
        if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= FLines.size())
            return {};
        const TFindMatch &m = FLines[size_t(index.row())];
        switch (index.column()) {
        // Joins the territory's number and locality: Number "12" and Locality "North" show as "12
        // - North".
        case 0: return AnsiToUnicode(m.Number) + QStringLiteral(" - ") + AnsiToUnicode(m.Locality);
        case 1: return AnsiToUnicode(m.Street);
        case 2: return AnsiToUnicode(m.Resident);
        case 3: return AnsiToUnicode(m.Phone);
        // The table's name from TableName, then the label of the field the text was found in.
        case 4: return TableName(m.Table) + QStringLiteral(": ") + m.Table->Field(m.Field).Label();
        case 5: return AnsiToUnicode(m.Value);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const titles[] = {"Territory", "Street", "Resident", "Phone", "Found in", "Text"};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 6)
            return QString::fromLatin1(titles[section]);
        return {};
    }

private:
    // Compares by address with the data module's tables; any table not named above is shown as the
    // do-not-call one.
    QString TableName(const TMemTable *table) const
    {
        if (table == FDM.kbmTerritory)
            return QStringLiteral("Territory");
        if (table == FDM.kbmSearchData)
            return QStringLiteral("Search term");
        if (table == FDM.kbmStreet)
            return QStringLiteral("Street");
        if (table == FDM.kbmResident)
            return QStringLiteral("Resident");
        if (table == FDM.kbmAssignment)
            return QStringLiteral("Assignment");
        if (table == FDM.kbmCall)
            return QStringLiteral("Call");
        return QStringLiteral("Do not call");
    }

    const TdmMain &FDM;
    std::vector<TFindMatch> FLines;
};

// Lays out the text row above the list of matches, creates the two timers that drive the search,
// and filters the keys of both the box and the list.
TfrmFind::TfrmFind(TfrmMain &form)
    : QDockWidget(QStringLiteral("Find"), &form), FForm(form), FFind(std::make_unique<TFind>(form.dmMain))
{
    setObjectName(QStringLiteral("frmFind"));
    // No title bar: the bar's own row has the close button, and the grids keep the room.
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    // An empty widget in place of the title bar hides the standard one.
    setTitleBarWidget(new QWidget(this));

    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 2, 4, 4);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Find in all territories:"), panel);
    edtFind = new QLineEdit(panel);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setClearButtonEnabled(true);
    edtFind->setToolTip(QStringLiteral("Enter: next match; Shift+Enter: match before; Escape: close"));
    label->setBuddy(edtFind);
    btnFindPrevious = new QToolButton(panel);
    btnFindPrevious->setObjectName(QStringLiteral("btnFindPrevious"));
    btnFindPrevious->setText(QStringLiteral("Previous"));
    // The buttons take no focus, so the keys stay with the box and its filter when a button is
    // clicked.
    btnFindPrevious->setFocusPolicy(Qt::NoFocus);
    btnFindNext = new QToolButton(panel);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setText(QStringLiteral("Next"));
    btnFindNext->setFocusPolicy(Qt::NoFocus);
    lblFindCount = new QLabel(panel);
    lblFindCount->setObjectName(QStringLiteral("lblFindCount"));
    btnFindClose = new QToolButton(panel);
    btnFindClose->setObjectName(QStringLiteral("btnFindClose"));
    btnFindClose->setText(QStringLiteral("\u2716"));
    btnFindClose->setToolTip(QStringLiteral("Close (Escape)"));
    btnFindClose->setAutoRaise(true);
    btnFindClose->setFocusPolicy(Qt::NoFocus);
    row->addWidget(label);
    row->addWidget(edtFind, 1);
    row->addWidget(btnFindPrevious);
    row->addWidget(btnFindNext);
    row->addWidget(lblFindCount, 1);
    row->addWidget(btnFindClose);
    column->addLayout(row);

    FLines = new TFindLines(form.dmMain, this);
    lvFind = new QTableView(panel);
    lvFind->setObjectName(QStringLiteral("lvFind"));
    lvFind->setModel(FLines);
    lvFind->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFind->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFind->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFind->setWordWrap(false);
    lvFind->verticalHeader()->hide();
    lvFind->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvFind->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lvFind->horizontalHeader()->setStretchLastSection(true);
    lvFind->horizontalHeader()->setHighlightSections(false);
    const int charWidth = fontMetrics().averageCharWidth();
    // Widths are set in average characters for columns 0 to 4; column 5 is the last and stretches.
    for (const auto &[c, chars] : {std::pair{0, 22}, {1, 18}, {2, 20}, {3, 14}, {4, 22}})
        lvFind->setColumnWidth(c, chars * charWidth);
    // Room for the header and two rows at least.
    lvFind->setMinimumHeight(lvFind->horizontalHeader()->sizeHint().height() + 2 * lvFind->verticalHeader()->defaultSectionSize());
    column->addWidget(lvFind);
    setWidget(panel);

    // Typed keys that arrive together are searched for once.
    FSearchTimer = new QTimer(this);
    FSearchTimer->setSingleShot(true);
    // A zero interval runs the timeout only after the events already queued. Each textChanged
    // restarts the timer, so a burst of keys starts just one search.
    FSearchTimer->setInterval(0);
    connect(FSearchTimer, &QTimer::timeout, this, [this] { TMessageBox::Guard([this] { BeginSearch(); }); });
    FSliceTimer = new QTimer(this);
    FSliceTimer->setSingleShot(true);
    FSliceTimer->setInterval(0);
    // ContinueSearch restarts this timer while the search is unfinished, so each further slice
    // runs after the events that arrived meanwhile.
    connect(FSliceTimer, &QTimer::timeout, this, [this] { TMessageBox::Guard([this] { ContinueSearch(); }); });
    connect(edtFind, &QLineEdit::textChanged, FSearchTimer, qOverload<>(&QTimer::start));
    connect(btnFindNext, &QToolButton::clicked, this, &TfrmFind::GoToNext);
    connect(btnFindPrevious, &QToolButton::clicked, this, &TfrmFind::GoToPrevious);
    connect(btnFindClose, &QToolButton::clicked, this, &TfrmFind::Close);
    // A double click goes to its row's place, which equals the match's place because the list
    // holds the first matches in order.
    connect(lvFind, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { GoTo(index.row()); });
    edtFind->installEventFilter(this);
    lvFind->installEventFilter(this);
    ShowCount();
}

TfrmFind::~TfrmFind() = default;

qsizetype TfrmFind::Count() const
{
    return FFind->Count();
}

bool TfrmFind::Searching() const
{
    // Searching while a search waits to begin, a slice waits to run, or TFind still holds an
    // unfinished search.
    return FSearchTimer->isActive() || FSliceTimer->isActive() || FFind->Pending();
}

void TfrmFind::Open()
{
    if (!FPlaced) {
        // Five lines of matches at first; the user may drag the bar higher.
        FPlaced = true;
        show();
        // Height of the header, five rows and the list's frame.
        const int lines = lvFind->horizontalHeader()->sizeHint().height() + 5 * lvFind->verticalHeader()->defaultSectionSize()
            + 2 * lvFind->frameWidth();
        // The dock's height is its panel's natural height with the list's own hint replaced by the
        // five rows; the dock must be shown first for resizeDocks to take it.
        FForm.resizeDocks({this}, {widget()->sizeHint().height() - lvFind->sizeHint().height() + lines}, Qt::Vertical);
    }
    show();
    raise();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
    // What the tables hold now, not what they held when the bar was last open.
    if (FFind->Stale() && !edtFind->text().isEmpty())
        TMessageBox::Guard([this] {
            FSliceTimer->stop(); // the search runs whole here
            const TFind::TRelocated r = FFind->RunAgain(FCurrent, true);
            // The current match is kept only when RunAgain found the same row still matching;
            // otherwise none is current.
            FCurrent = r.Same ? r.Match : -1;
            ShowMatches(true);
        });
}

void TfrmFind::Close()
{
    hide();
    // The keys go on to the rows gone to.
    TDBGrid *grid = FLastGrid && FLastGrid->isVisible() ? FLastGrid : FForm.dbgTerritory;
    grid->setFocus(Qt::OtherFocusReason);
}

bool TfrmFind::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDockWidget::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        Close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the list, Enter on a row goes to that row; in the box, or with no row current, Shift
        // decides the direction.
        if (object == lvFind && lvFind->currentIndex().isValid())
            GoTo(lvFind->currentIndex().row());
        else if (key->modifiers() & Qt::ShiftModifier)
            GoToPrevious();
        else
            GoToNext();
        // Consumed, so neither the box nor the list handles Return itself.
        return true;
    default:
        return QDockWidget::eventFilter(object, event);
    }
}

void TfrmFind::FindText()
{
    // Both timers stop so that no queued start or slice runs over this whole search.
    FSearchTimer->stop();
    FSliceTimer->stop();
    const QString text = edtFind->text();
    // A letter the table files cannot hold is in no row.
    FFind->Run(FirstNonAnsiChar(text).isEmpty() ? UnicodeToAnsi(text) : QByteArray());
    ShowMatches(false);
}

void TfrmFind::BeginSearch()
{
    const QString text = edtFind->text();
    // The first slice runs at once, without waiting for the timer.
    FFind->Begin(FirstNonAnsiChar(text).isEmpty() ? UnicodeToAnsi(text) : QByteArray());
    ContinueSearch();
}

void TfrmFind::ContinueSearch()
{
    // A slice short enough that a key typed meanwhile shows at once.
    constexpr qint64 kSliceNsecs = 15'000'000;
    // Continue returns true once the search is done; only then are the matches listed, otherwise
    // the timer posts the next slice.
    if (FFind->Continue(kSliceNsecs))
        ShowMatches(false);
    else
        FSliceTimer->start();
}

void TfrmFind::ShowMatches(bool keepPlace)
{
    std::vector<TFindMatch> lines;
    // Only the first kMaxLines matches are copied; the count still names them all.
    const qsizetype listed = std::min<qsizetype>(FFind->Count(), kMaxLines);
    lines.reserve(size_t(listed));
    for (qsizetype i = 0; i < listed; ++i)
        lines.push_back(FFind->Match(i));
    FLines->SetLines(std::move(lines));
    // With keepPlace, the current match stays but no further than the last one: FCurrent 7 with 5
    // matches left becomes 4, and with no matches it becomes -1. Without keepPlace, no match is
    // current.
    FCurrent = keepPlace ? std::min(FCurrent, FFind->Count() - 1) : -1;
    // A current match beyond the listed rows has no row to select.
    if (FCurrent >= 0 && FCurrent < listed)
        lvFind->setCurrentIndex(FLines->index(int(FCurrent), 0));
    ShowCount();
}

void TfrmFind::ShowCount()
{
    const QLocale locale;
    const qsizetype count = FFind->Count();
    QString text;
    // The label stays blank while nothing has been searched and the box holds only spaces.
    if (FFind->Text().isEmpty() && edtFind->text().trimmed().isEmpty())
        text = QString();
    else if (count == 0)
        text = QStringLiteral("No matches");
    else if (FCurrent >= 0)
        text = QStringLiteral("Match %1 of %2").arg(locale.toString(FCurrent + 1), locale.toString(count));
    else
        text = count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(locale.toString(count));
    if (count > kMaxLines)
        text += QStringLiteral(" (the first %1 listed)").arg(locale.toString(kMaxLines));
    lblFindCount->setText(text);
}

qsizetype TfrmFind::Prepare(qsizetype aimed, bool forward)
{
    // A typed or posted edit is written before any row moves.
    if (!TMessageBox::Guard([this] { FForm.PostPendingEdits(); }))
        return -1;
    qsizetype target = aimed;
    if (!TMessageBox::Guard([&] {
            if (FSearchTimer->isActive() || FFind->Pending()) {
                FindText(); // another text: its matches from the start
                // A new text's matches are gone through from the first, or from the last when
                // going back, whatever place was aimed at.
                target = FFind->Count() == 0 ? -1 : (forward ? 0 : FFind->Count() - 1);
            } else if (FFind->Stale()) {
                // The edit may have taken matches away or added some: the
                // match aimed at is found again by its row, not by its place.
                const TFind::TRelocated r = FFind->RunAgain(aimed, forward);
                ShowMatches(false);
                target = r.Match;
            }
        }))
        return -1;
    // Nothing gone to yet: the first match, or the last one going back.
    if (aimed < 0 && target < 0 && FFind->Count() > 0)
        target = forward ? 0 : FFind->Count() - 1;
    return target;
}

void TfrmFind::Step(int delta)
{
    const qsizetype count = FFind->Count();
    // Wraps round. With 5 matches, FCurrent 4 and delta 1 give (4+1+5)%5 = 0, and FCurrent 0 and
    // delta -1 give 4; adding count keeps the sum from going negative. With nothing current, -1
    // lets Prepare choose the end.
    const qsizetype aimed = FCurrent < 0 || count == 0 ? -1 : (FCurrent + delta + count) % count;
    JumpTo(Prepare(aimed, delta > 0));
}

void TfrmFind::GoTo(qsizetype match)
{
    // Going forward only matters when nothing was aimed at or the search runs again.
    JumpTo(Prepare(match, true));
}

void TfrmFind::JumpTo(qsizetype match)
{
    if (match < 0 || FFind->Count() == 0)
        return;
    // Prepare may return a place computed from an earlier count, so it is kept within the current
    // matches.
    match = std::clamp<qsizetype>(match, 0, FFind->Count() - 1);
    TMessageBox::Guard([&] {
        const TFindMatch m = FFind->Match(match);
        TdmMain &dm = FForm.dmMain;
        // The match's territory row becomes current first; when no territory has its ID, nothing
        // else moves.
        if (!dm.kbmTerritory->Locate(QStringLiteral("ID"), {m.TerrID}, false))
            return;
        // A territory match, or a table whose page is not open, stays on the territory grid.
        TDBGrid *grid = FForm.dbgTerritory;
        QWidget *page = nullptr;
        if (m.Table == dm.kbmSearchData) {
            page = FForm.tabSearch;
            grid = FForm.dbgSearchData;
        } else if (m.Table == dm.kbmStreet || m.Table == dm.kbmResident) {
            page = FForm.tabContacts;
            grid = m.Table == dm.kbmStreet ? FForm.dbgStreet : FForm.dbgResident;
        } else if (m.Table == dm.kbmDoNotCall) {
            page = FForm.tabDoNotCall;
            grid = FForm.dbgDoNotCall;
        } else if (m.Table == dm.kbmAssignment && FForm.Assignments) {
            page = FForm.Assignments->tabAssignments;
            grid = FForm.Assignments->dbgAssignment;
        } else if (m.Table == dm.kbmCall && FForm.Calls) {
            page = FForm.Calls->tabCalls;
            grid = FForm.Calls->dbgCall;
        }
        // The page first: a grid follows its rows only while it is shown.
        if (page)
            FForm.PageControl->setCurrentWidget(page);
        // A resident's street row is made current before the resident row within it.
        if (m.Table == dm.kbmResident)
            dm.kbmStreet->SetCurrentRow(m.StreetPlace);
        if (m.Table != dm.kbmTerritory)
            grid->DataSet().SetCurrentRow(m.Place);
        // The matching cell becomes the grid's current one, as a click makes it.
        const QModelIndex cell = grid->model()->index(grid->DataSource().CurrentModelRow(),
                                                      std::max(grid->DataSource().ColumnOfField(m.Field), 0));
        grid->setCurrentIndex(cell);
        grid->scrollTo(cell);
        // The rows above it in view too: the territory, and a resident's street.
        FForm.dbgTerritory->scrollTo(FForm.dbgTerritory->currentIndex());
        if (m.Table == dm.kbmResident)
            FForm.dbgStreet->scrollTo(FForm.dbgStreet->currentIndex());
        FLastGrid = grid;
        FCurrent = match;
        // Matches past kMaxLines have no list row, so the list's selection is cleared instead.
        if (match < FLines->rowCount())
            lvFind->setCurrentIndex(FLines->index(int(match), 0));
        else
            lvFind->clearSelection();
        ShowCount();
    });
}
