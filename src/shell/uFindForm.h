#pragma once

#include <QDockWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;
class TDBGrid;
class TFind;
class TFindLines;
class TfrmMain;

// Finding a text in all territories: a bar at the bottom of the main window
// with a text box and the list of matches, which fills as the text is typed.
// Enter goes to the next match, Shift+Enter to the one before, a double
// click (or Enter in the list) to a listed one: its territory, page, street
// and row become current in the grids as if the user had clicked them.
// Escape closes the bar and leaves those rows current.
class TfrmFind : public QDockWidget
{
    Q_OBJECT

public:
    explicit TfrmFind(TfrmMain &form);
    ~TfrmFind() override;

    // The list shows this many matches at most; the count names them all.
    static constexpr int kMaxLines = 1000;

    // Shows the bar with the focus in the text box, its text selected.
    void Open();
    // Goes to the next or the previous match, round from the end to the start.
    void GoToNext() { Step(1); }
    void GoToPrevious() { Step(-1); }
    // Goes to a match by its place among all matches (as listed: after a
    // change to the tables, to that row, or the match after it when the row
    // no longer matches).
    void GoTo(qsizetype match);
    // The place of the match gone to last, -1 for none.
    qsizetype Current() const { return FCurrent; }
    qsizetype Count() const;
    // Whether typed text is still being searched for.
    bool Searching() const;

    QLineEdit *edtFind;
    QToolButton *btnFindPrevious, *btnFindNext, *btnFindClose;
    QLabel *lblFindCount;
    QTableView *lvFind;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // Runs the whole search for the box's text now.
    void FindText();
    // The search for typed text runs in slices between the keys, and its
    // matches are listed when it is done: typing never waits for it.
    void BeginSearch();
    void ContinueSearch();
    void ShowMatches(bool keepPlace);
    // Ends every edit and searches again when the matches are out of date;
    // returns where the match at place aimed (of the list as it was) is now,
    // -1 for none or when an edit was refused.
    qsizetype Prepare(qsizetype aimed, bool forward);
    void Step(int delta);
    void JumpTo(qsizetype match);
    void ShowCount();
    void Close();

    TfrmMain &FForm;
    std::unique_ptr<TFind> FFind;
    TFindLines *FLines;
    QTimer *FSearchTimer;
    QTimer *FSliceTimer;
    qsizetype FCurrent = -1;
    TDBGrid *FLastGrid = nullptr;
    bool FPlaced = false;
};
