#pragma once

#include "updater/UpdateProcedure.h"

namespace korvix::updater {

// HTTP through Qt Network. Each call waits in its own event loop, so it needs a thread with a Qt
// event dispatcher (the main thread of a Q*Application or a QThread).
class QtHttpClient : public HttpClient
{
public:
    Result<std::string> get(const std::string& url) override;
};

} // namespace korvix::updater
