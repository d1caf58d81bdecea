#include "apropos.h"

#include "ui_apropos.h"

Apropos::Apropos(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Apropos)
{
    ui->setupUi(this);
    QString html = ui->textBrowser->toHtml();
    html.replace(QLatin1String("%APPVERSION%"), QLatin1String("2.11"));
    ui->textBrowser->setHtml(html);
}

Apropos::~Apropos()
{
    delete ui;
}
