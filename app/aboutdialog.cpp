#include "app/aboutdialog.h"
#include "ui_aboutdialog.h"

#include <QDebug>
#include <QMessageBox>

namespace
{
// The maker's contact and legal texts of this distribution.
const char kMakerSite[] = "https://www.helvor.example";
const char kMakerInfoMail[] = "info@helvor.example";
const char kMakerSupportMail[] = "support@helvor.example";
const char kProductPage[] = "https://www.helvor.example/marlek-analytics";
const char kProductName[] = "Marlek Analytics";
const char kVersion[] = "1.4.0.33";
const char kLegalNotice[] = "&copy; 2009&ndash;2026 Helvor Software Ltd.";

QString link(const QString &target, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}
} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    qDebug() << "AboutDialog::AboutDialog()";
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    setWindowTitle(QString::fromLatin1(kProductName));

    const QString newlines = QStringLiteral("\n\n");
    ui->lbCompanyInfo->setText(tr("Web site: ") + newlines + tr("Info: ") + newlines + tr("Support: "));

    const QString site = QString::fromLatin1(kMakerSite);
    const QString info = QString::fromLatin1(kMakerInfoMail);
    const QString support = QString::fromLatin1(kMakerSupportMail);
    const QString breaks = QStringLiteral("<br/><br/>");
    ui->lbCompanyLinks->setText(link(site, site) + breaks + link(QStringLiteral("mailto:") + info, info) +
                                breaks + link(QStringLiteral("mailto:") + support, support));

    const QString br = QStringLiteral("<br/>");
    ui->lbAppVer->setText(link(QString::fromLatin1(kProductPage), QString::fromLatin1(kProductName)) +
                          QString::fromLatin1(kVersion) + br + QString::fromLatin1(kLegalNotice) + br +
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
