#pragma once

#include <QWidget>

class QToolButton;
class TDBGrid;
class TMemTable;

// The navigator bar of a grid: first, prior, next, last, insert, delete, post,
// cancel, each usable only when it can act. Delete asks first. Every button
// first writes what the grid's open cell editor holds (Cancel drops it).
class TDBNavigator : public QWidget
{
    Q_OBJECT

public:
    enum TButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel, nbCount };

    TDBNavigator(TDBGrid &grid, bool withInsert, QWidget *parent = nullptr);

    QToolButton *Button(TButton button) const { return FButtons[button]; }
    void Click(TButton button);

private:
    void UpdateButtons();

    TDBGrid &FGrid;
    TMemTable &FTable;
    QToolButton *FButtons[nbCount] = {};
};
