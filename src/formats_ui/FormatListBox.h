// The owner-drawn list of the format picker ("lst1"): group headings that fold and unfold, and the
// format entries. Each line carries its TItemInfo.
#pragma once

#include "FormatCatalogue.h"

#include <QListWidget>
#include <QMetaType>

Q_DECLARE_METATYPE(TItemInfo)

class TFormatListBox : public QListWidget {
    Q_OBJECT
  public:
    static constexpr int ItemHeight = 20;
    // Presses left of this offset on a heading fold or unfold its group.
    static constexpr int GlyphColumnWidth = 20;
    // Positions looked at when a group is unfolded by the user.
    static constexpr int ExpandPositions = 50;

    explicit TFormatListBox(QWidget* parent = nullptr);

    void AppendLine(const TFormatLine& line);
    TItemInfo Info(int row) const;
    int FindCaption(const QString& caption) const; // -1 when no line has that text

    // Unfold or fold the heading at row; nothing for an entry line.
    void ExpandGroup(int row);
    void CollapseGroup(int row);
    void ToggleGroup(int row);

  signals:
    void EntryPressed(int row);
    void GroupToggled(int row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void insertLine(int row, const TFormatLine& line);
    void setInfo(int row, const TItemInfo& info);
};
