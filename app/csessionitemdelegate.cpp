/*
 * Paints a list item in two steps: the style draws the item without text, then the name and its
 * detail lines are drawn over it. Painting, size hint and editor geometry start from the same
 * initialised option and share the padding and font metrics, so a change to the layout in one of
 * them has to be repeated in the others.
 */
#include "app/csessionitemdelegate.h"

#include <QApplication>
#include <QPainter>

namespace
{
const int kPadding = 4;
const int kLineGap = 2;
} // namespace

// Strike-out stays with the name. A 10 pt name gives 8.5 pt details; a 12 px name gives
// qRound(10.2) = 10 px, and at least 1 px is kept.
QFont CSessionItemDelegate::detailsFont(const QFont &nameFont)
{
    QFont font = nameFont;
    font.setStrikeOut(false);
    // A font may be sized in pixels, then it has no point size.
    if (nameFont.pointSizeF() > 0)
        font.setPointSizeF(nameFont.pointSizeF() * 0.85);
    else
        font.setPixelSize(qMax(1, qRound(nameFont.pixelSize() * 0.85)));
    return font;
}

// Splitting an empty string would give one empty line and make the item taller for nothing, hence
// the empty list.
QStringList CSessionItemDelegate::detailLines(const QModelIndex &index)
{
    const QString details = index.data(DetailsRole).toString();
    return details.isEmpty() ? QStringList() : details.split(QLatin1Char('\n'));
}

// The view's option lacks the item's own data; initStyleOption() fills in text, font and state
// from the model.
QStyleOptionViewItem CSessionItemDelegate::styled(const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    QStyleOptionViewItem styledOption(option);
    initStyleOption(&styledOption, index);
    return styledOption;
}

void CSessionItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem item = styled(option, index);
    const QString name = item.text;
    item.text.clear(); // the style draws the background, selection and focus; the texts are drawn here
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const bool selected = item.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor ink = item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor muted = ink;
    muted.setAlphaF(0.65);

    const QRect area = item.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(ink);
    const QFontMetrics nameMetrics(item.font);
    QRect line(area.left(), area.top(), area.width(), nameMetrics.height());
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, area.width()));
    const QFont small = detailsFont(item.font);
    const QFontMetrics smallMetrics(small);
    painter->setFont(small);
    painter->setPen(muted);
    for (const QString &text : detailLines(index)) {
        // bottom() is the last row inside the rectangle, hence the + 1: a name line at 4 with
        // height 16 ends at 19, so the next line starts at 22.
        line = QRect(area.left(), line.bottom() + 1 + kLineGap, area.width(), smallMetrics.height());
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(text, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize CSessionItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QStyleOptionViewItem item = styled(option, index);
    const int lines = detailLines(index).size();
    // With a 16 px name and three 13 px detail lines this is 16 + 3 * (13 + 2) + 8 = 69.
    const int height = QFontMetrics(item.font).height() +
                       lines * (QFontMetrics(detailsFont(item.font)).height() + kLineGap) + 2 * kPadding;
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height);
}

void CSessionItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    const QStyleOptionViewItem item = styled(option, index);
    // The name's line with its padding, or more if the editor needs it to show its text uncut.
    const int height = qMax(QFontMetrics(item.font).height() + 2 * kPadding, editor->sizeHint().height());
    editor->setGeometry(QRect(item.rect.left(), item.rect.top(), item.rect.width(), height));
}
