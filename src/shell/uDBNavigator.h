#pragma once

#include <QWidget>

class QToolButton;
class TMemTable;

// The navigator bar of a grid: first, prior, next, last, insert, delete, post,
// cancel, each usable only when it can act. Delete asks first.
class TDBNavigator : public QWidget
{
    Q_OBJECT

public:
    enum TButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel, nbCount };

    TDBNavigator(TMemTable &table, bool withInsert, QWidget *parent = nullptr);

    QToolButton *Button(TButton button) const { return FButtons[button]; }
    void Click(TButton button);

private:
    void UpdateButtons();

    TMemTable &FTable;
    QToolButton *FButtons[nbCount] = {};
};
