#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace kestrova {

// Draws the register table's cells: the row's background and one line of
// plain text, elided to the column. The style's own item painting lays
// every cell's text out again at every paint, which costs a screen of the
// register most of a 60 Hz frame; here each laid-out text is kept
// (QStaticText) by its text and width, so scrolling lays out only texts
// not met before, and the many that repeat down a column (the family, the
// status, the folder, the pipe) are laid out once.
class JointRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit JointRowDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Forgets the laid-out texts (a new font).
  void Forget();

 private:
  // At most a few screens of texts are kept.
  static constexpr qsizetype kKeptTexts = 4096;
  mutable QHash<QString, QStaticText> texts_;
};

}  // namespace kestrova
