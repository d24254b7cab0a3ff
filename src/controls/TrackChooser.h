// Several tracks ticked in one combo box: the items that carry a check state get a box in the open list.
// A click on an item's box, or Space on the highlighted item, ticks or unticks it and leaves the list
// open; a click on its text chooses it as in any combo box.
#pragma once

#include <QObject>
#include <functional>

class QComboBox;

class TTrackChooser : public QObject {
  public:
    // Width of an item's box, from its left edge; the skin's item delegate draws the box there.
    static constexpr int BoxWidth = 18;

    explicit TTrackChooser(QComboBox* combo);

    // Ticks or unticks an item as the user does (OnTicked follows); false for an item without a box.
    bool Toggle(int index);

    std::function<void(int index, bool ticked)> OnTicked;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QComboBox* combo_;
};
