/*
 * Fills a dialog once, at construction, from the product constants: window title, maker's links
 * and version block. The captions and their links sit in two separate labels, so both texts have
 * to break their lines in the same rhythm for an entry to stay level with its caption.
 */
#include "app/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "base/product.h"

#include <QDebug>
#include <QMessageBox>

namespace
{
// Both arguments go into the markup unescaped, so they have to be valid HTML text already. The
// two-argument arg() fills both markers in one pass: a "%2" inside the target stays as it is.
QString link(const QString &target, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}
} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    qDebug() << "AboutDialog::AboutDialog()";
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Creates the labels, so it has to come before the texts are set.
    ui->setupUi(this);
    setWindowTitle(QString::fromLatin1(Product::Application));

    const QString newlines = QStringLiteral("\n\n");
    ui->lbCompanyInfo->setText(tr("Web site: ") + newlines + tr("Info: ") + newlines + tr("Support: "));

    const QString site = QString::fromLatin1(Product::MakerSite);
    const QString info = QString::fromLatin1(Product::MakerInfoMail);
    const QString support = QString::fromLatin1(Product::MakerSupportMail);
    const QString breaks = QStringLiteral("<br/><br/>");
    ui->lbCompanyLinks->setText(link(site, site) + breaks + link(QStringLiteral("mailto:") + info, info) +
                                breaks + link(QStringLiteral("mailto:") + support, support));

    const QString br = QStringLiteral("<br/>");
    ui->lbAppVer->setText(
        link(QString::fromLatin1(Product::ProductPage), QString::fromLatin1(Product::Application)) +
        QString::fromLatin1(Product::Version) + br + QString::fromLatin1(Product::LegalNotice) + br +
        tr("All rights reserved."));
}

AboutDialog::~AboutDialog()
{
    qDebug() << "AboutDialog::~AboutDialog()";
    delete ui;
}

void AboutDialog::on_pbAboutQt_clicked()
{
    QMessageBox::aboutQt(this);
}
