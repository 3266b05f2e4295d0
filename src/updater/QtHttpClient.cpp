#include "QtHttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace korvix::updater {

Result<std::string> QtHttpClient::get(const std::string& url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent.data(), qsizetype(kUserAgent.size())));
    // A server that stops sending for this long has failed; a slow but steady download goes on.
    request.setTransferTimeout(int(kReadTimeout.count()));
    QNetworkReply* reply = manager.get(request);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    if (!reply->isFinished())
        wait.exec();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        return Result<std::string>::failure(url + ": " + reply->errorString().toStdString());
    if (status != 200)
        return Result<std::string>::failure(url + ": HTTP status " + std::to_string(status));
    return reply->readAll().toStdString();
}

} // namespace korvix::updater
