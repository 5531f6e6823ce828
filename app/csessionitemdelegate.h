#ifndef CSESSIONITEMDELEGATE_H
#define CSESSIONITEMDELEGATE_H

#include <QStyledItemDelegate>

// Draws a session of the list as its name with the session's figures below it in a smaller,
// muted font. Editing in place changes the name only, so the editor covers the name's line.
class CSessionItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The figures under the name: lines of plain text.
    static const int DetailsRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    static QFont detailsFont(const QFont &nameFont);
    static QStringList detailLines(const QModelIndex &index);
    QStyleOptionViewItem styled(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

#endif
