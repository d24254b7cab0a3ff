// A drop-down list of the system's font families that write Latin text, each once and by its own name (a
// family that several foundries make is not listed once per foundry with the foundry in brackets).
#pragma once

#include <QComboBox>
#include <QStringList>

class TFontBox : public QComboBox {
  public:
    explicit TFontBox(QWidget* parent = nullptr);

    // The families the list holds, sorted.
    static QStringList Families();
    // A family name without the foundry Qt adds in brackets.
    static QString PlainFamily(const QString& family);

    QString Family() const { return currentText(); }
    // Chooses the family (its plain name); one the list lacks chooses the family the system gives for it.
    void SetFamily(const QString& family);
};
