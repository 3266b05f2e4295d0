#include "FeatureNotice.h"

#include "core/Server.h"
#include "ui/widgets/OwnTexts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvix {

QString lackingReason(const Server* server, ServerFeature feature, std::string_view key)
{
    if (!server)
        return {};
    const std::string codVersion = server->read([](const ServerState& s) { return s.status.codVersion; });
    if (serverHas(codVersion, feature))
        return {};
    // serverHas is true for every text that names no edition, so this one is known.
    const auto edition = editionOfCodVersion(codVersion);
    const std::string_view title = edition ? editionFacts(*edition).title : std::string_view(codVersion);
    const std::string_view command = featureCommand(feature);
    return own::text(key).arg(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())),
                              QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())));
}

QLabel* makeFeatureNotice(const QString& name, QWidget* parent)
{
    auto* notice = new QLabel(parent);
    notice->setObjectName(name);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("QLabel { color: rgb(160, 0, 0); font-weight: bold; }"));
    notice->hide();
    return notice;
}

QLabel* layOutBelowNotice(QWidget* page, const QString& noticeName, QLayout* body)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    QLabel* notice = makeFeatureNotice(noticeName, page);
    column->addWidget(notice);
    column->addLayout(body, 1);
    return notice;
}

void showFeatureReason(const QString& reason, QLabel* notice, const QList<QWidget*>& controls)
{
    const bool lacking = !reason.isEmpty();
    for (QWidget* control : controls) {
        control->setEnabled(!lacking);
        control->setToolTip(reason);
    }
    if (notice) {
        notice->setText(reason);
        notice->setVisible(lacking);
    }
}

} // namespace korvix
