#include "app/JointRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace kestrova {
namespace {

// The space the style leaves between a cell's edge and its text.
int TextMargin(const QStyleOptionViewItem& option) {
  const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

}  // namespace

JointRowDelegate::JointRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void JointRowDelegate::Forget() {
  texts_.clear();
}

void JointRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QStyle::State state = option.state;
  const bool selected = (state & QStyle::State_Selected) != 0;
  const QPalette::ColorGroup group = (state & QStyle::State_Enabled) == 0  ? QPalette::Disabled
                                     : (state & QStyle::State_Active) != 0 ? QPalette::Normal
                                                                           : QPalette::Inactive;
  // A cell of its own colours (the check's verdict) keeps them when
  // selected too, so the verdicts of a selection can still be told apart.
  const QVariant background = index.data(Qt::BackgroundRole);
  const QVariant foreground = index.data(Qt::ForegroundRole);
  if (background.canConvert<QColor>()) {
    painter->fillRect(option.rect, background.value<QColor>());
  } else if (selected) {
    painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  } else if ((option.features & QStyleOptionViewItem::Alternate) != 0) {
    painter->fillRect(option.rect, option.palette.brush(group, QPalette::AlternateBase));
  }

  const int margin = TextMargin(option);
  const int width = option.rect.width() - 2 * margin;
  if (width > 0) {
    const QString shown = index.data(Qt::DisplayRole).toString();
    // The text and the width it is elided to, apart by a character no cell holds.
    const QString key = shown + QChar(0x1F) + QString::number(width);
    auto found = texts_.constFind(key);
    if (found == texts_.cend()) {
      if (texts_.size() >= kKeptTexts) texts_.clear();
      QStaticText laidOut;
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
      laidOut.setText(option.fontMetrics.elidedText(shown, Qt::ElideRight, width));
      laidOut.prepare(painter->transform(), option.font);
      found = texts_.insert(key, laidOut);
    }
    const QStaticText& text = *found;
    const QSizeF size = text.size();
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const bool right = alignment.isValid() && (alignment.toInt() & Qt::AlignRight) != 0;
    const qreal x = right ? option.rect.right() - margin - size.width() : option.rect.left() + margin;
    const qreal y = option.rect.top() + (option.rect.height() - size.height()) / 2;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(foreground.canConvert<QColor>()
                        ? foreground.value<QColor>()
                        : option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(QPointF(x, y), text);
    painter->restore();
  }

  if ((state & QStyle::State_HasFocus) != 0) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }
}

}  // namespace kestrova
