#pragma once

#include <QMainWindow>

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // Title, build date and version; the caption adds " [Modified]" to it.
    const QString &BaseCaption() const { return FBaseCaption; }

private:
    void FormCreate();

    QString FBaseCaption;
};
