#pragma once

#include <QDialog>

// "Vorrel About Box": centred lines of text, closed with Escape or its close box.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
