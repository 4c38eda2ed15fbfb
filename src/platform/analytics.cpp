/*
 * Emits analytics calls as outbox events and holds dependency-check callbacks until there is an
 * answer. A check and the host's answer both end in Deliver, so whichever comes second releases
 * the waiting callbacks.
 */
#include "platform/analytics.h"

namespace vesmara {

namespace {
const char* StatusText(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::Failed:
            return "UnavailableOther";
        case DependencyStatus::Pending:
            return "Pending";
    }
    return "UnavailableOther";
}
}  // namespace

void AnalyticsClient::CheckAndFixDependencies(CheckDone done) {
    out_.Emit("analytics", {{"call", "check"}});
    waiting_.push_back(std::move(done));
    // When the answer is already known, the callback runs here, before the call returns.
    Deliver();
}

void AnalyticsClient::LogAppOpen() {
    out_.Emit("analytics", {{"call", "event"}, {"event", "app_open"}});
}

void AnalyticsClient::SetCollectionEnabled(bool enabled) {
    out_.Emit("analytics", {{"call", "collection"}, {"enabled", enabled}});
}

void AnalyticsClient::SetCurrentScreen(const std::string& screenName,
                                       const std::string& screenClass) {
    out_.Emit("analytics", {{"call", "screen"}, {"screen", screenName}, {"class", screenClass}});
}

void AnalyticsClient::HostSetCheck(DependencyStatus status) {
    answer_ = status;
    Deliver();
}

void AnalyticsClient::Deliver() {
    if (answer_ == DependencyStatus::Pending || waiting_.empty()) return;
    // The list is moved out first, so a callback that asks for another check adds to an empty list
    // and not to the one being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        if (done) done(answer_, StatusText(answer_));
}

}  // namespace vesmara
