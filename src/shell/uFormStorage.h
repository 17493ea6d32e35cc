#pragma once

#include <QString>

class QWidget;
class TIniFileStorage;

// The main window's size and position in the settings file: FormVersion,
// Flags, PixelsPerInch, MinMaxPos and NormPos (left,top,right,bottom).

void SaveFormPlacement(const QWidget &form, TIniFileStorage &ini, const QString &section);
// Applies a stored placement when it was saved at the current screen
// resolution; returns whether it did. A place that no screen shows is
// centred on the screen instead, keeping its size.
bool RestoreFormPlacement(QWidget &form, const TIniFileStorage &ini, const QString &section);
