// Analytics client: where the guide reports the screens a visitor opens. The client checks
// its dependencies first (the answer comes later, on the main thread here); then it takes the
// app-open event, the collection switch and each current-screen report. Every call is also
// emitted as an "analytics" event for the host to record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/outbox.h"

namespace vesmara {

// The class name of the host activity: the screen class of every current-screen report.
inline constexpr const char* kHostActivityClass = "GuideActivity";

enum class DependencyStatus { Available, Failed, Pending };

class AnalyticsClient {
public:
    using CheckDone = std::function<void(DependencyStatus status, const std::string& text)>;

    explicit AnalyticsClient(Outbox& out) : out_(out) {}
    virtual ~AnalyticsClient() = default;

    // Completes later: the callback runs when the host answers the check.
    virtual void CheckAndFixDependencies(CheckDone done);
    virtual void LogAppOpen();
    virtual void SetCollectionEnabled(bool enabled);
    virtual void SetCurrentScreen(const std::string& screenName, const std::string& screenClass);

    // --- Host side: how the dependency check answers (Pending holds it) ---
    void HostSetCheck(DependencyStatus status);

protected:
    Outbox& out_;

private:
    void Deliver();
    DependencyStatus answer_ = DependencyStatus::Available;
    std::vector<CheckDone> waiting_;
};

}  // namespace vesmara
