// A drop-down list of colours with their swatches: the 16 standard colours first (black, maroon, green,
// olive, navy, purple, teal, gray, silver, red, lime, yellow, blue, fuchsia, aqua, white), then the
// extended ones and the system's, and "Custom..." for any other.
#pragma once

#include <QColor>
#include <QComboBox>

#include <functional>

class TColorBox : public QComboBox {
  public:
    explicit TColorBox(QWidget* parent = nullptr);

    QColor Color() const;
    // Chooses the colour's item, adding it as a custom colour when the list lacks it.
    void SetColor(const QColor& color);

    // Fires when the user picks a colour.
    std::function<void(TColorBox*)> OnChange;

  private:
    void addColor(const QString& name, const QColor& color);
    void activated(int index);

    int customIndex_ = -1;
    int lastIndex_ = 0;
};
