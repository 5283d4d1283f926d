#include "ui/TfrmMain.h"

#include "app/Configuration.h"
#include "app/Edition.h"
#include "app/SharedRoutines.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavimo {

TfrmMain::TfrmMain(Configuration& config, QWidget* parent) : QWidget(parent), m_config(config) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(editionInfo(config.Edition).title);
    IncrementRunCount(config);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    title->setFont(font);
    auto* version = new QLabel(GetVersionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignRight);
    layout->addWidget(title, 1);
    layout->addWidget(version);
    resize(1000, 700);
}

TfrmMain::~TfrmMain() = default;

} // namespace kavimo
