/*
 * Fetches one URL and returns only when the transfer is over: the request runs inside a local
 * event loop while body bytes go to the caller's callback piece by piece. The announced size, the
 * counted size, the pace timer or the callback can end it early, and all of these go through one
 * lambda that notes a reason and aborts the reply. After the loop the outcome is judged in a fixed
 * order: that reason, then the network error, then the HTTP status.
 */
#include "QtHttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace korvix::updater {

Result<void> QtHttpClient::download(const std::string& url, std::uint64_t maxBytes,
                                    const std::function<bool(std::string_view)>& piece)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString::fromLatin1(kUserAgent.data(), qsizetype(kUserAgent.size())));
    // A server that stops sending for this long has failed.
    request.setTransferTimeout(int(m_pace.readTimeout.count()));
    // Whoever answers for the update host may move a file within it, never to another host or port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = manager.get(request);
    // Qt keeps no more than this unread; the rest waits in the socket.
    reply->setReadBufferSize(64 * 1024);

    std::string stopped; // why the transfer was ended here, when it was
    std::uint64_t received = 0;
    std::uint64_t receivedAtWindowStart = 0;
    const auto stop = [&](std::string reason) {
        if (stopped.empty())
            stopped = std::move(reason);
        reply->abort();
    };
    // Ends an oversized transfer on its Content-Length alone; without that header only the running
    // count in takeAvailable limits it.
    const auto checkAnnouncedSize = [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > maxBytes)
            stop("larger than " + std::to_string(maxBytes) + " bytes");
    };
    const auto takeAvailable = [&] {
        while (stopped.empty() && reply->bytesAvailable() > 0) {
            const QByteArray bytes = reply->read(64 * 1024);
            // The body of an error page is no file.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                continue;
            // Counted before the hand-over, so the callback never gets bytes past maxBytes: with a
            // limit of 100000, a first piece of 65536 passes and a second of 34465 makes 100001
            // and is withheld.
            received += std::uint64_t(bytes.size());
            if (received > maxBytes) {
                stop("larger than " + std::to_string(maxBytes) + " bytes");
                return;
            }
            if (!piece(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
                stop("not taken");
        }
    };
    QTimer pace;
    pace.setInterval(m_pace.window);
    QObject::connect(&pace, &QTimer::timeout, reply, [&] {
        if (received - receivedAtWindowStart < m_pace.minimumBytes)
            stop("too slow: fewer than " + std::to_string(m_pace.minimumBytes) + " bytes in " +
                 std::to_string(m_pace.window.count()) + " ms");
        receivedAtWindowStart = received;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkAnnouncedSize);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, takeAvailable);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    pace.start();
    // A reply that has already finished will not emit finished() again, and the loop would then
    // wait without end.
    if (!reply->isFinished())
        wait.exec();
    pace.stop();
    // Takes what is still buffered when the reply ends; after a stop it does nothing.
    takeAvailable();
    reply->deleteLater();
    // Comes before reply->error(), because abort() sets an error of its own that would hide the
    // real reason.
    if (!stopped.empty())
        return Result<void>::failure(url + ": " + stopped);
    if (reply->error() != QNetworkReply::NoError)
        return Result<void>::failure(url + ": " + reply->errorString().toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return Result<void>::failure(url + ": HTTP status " + std::to_string(status));
    return Result<void>::success();
}

} // namespace korvix::updater
