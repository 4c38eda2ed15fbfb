// VisitRunner: carries out a visit script on the headless host, command by command, and checks
// its expectations. Every failure is printed as "FILE:LINE: message" on the error stream as
// it happens; the run goes on to the end so that one visit shows all that went wrong.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/VisitScript.h"
#include "render/Renderer.h"

namespace vesmara {

class VisitRunner {
public:
    VisitRunner(HeadlessHost& host, std::ostream& errors) : host_(host), errors_(errors) {}

    // True when every command ran and every expectation held.
    bool Run(const VisitScript& script);
    int Failures() const { return failures_; }

private:
    // Each returns an error text, empty on success.
    std::string Execute(const VisitCommand& c);
    std::string Setup(const VisitCommand& c, bool& handled);
    std::string Action(const VisitCommand& c, bool& handled);
    std::string Expect(const VisitCommand& c);

    HeadlessHost& host_;
    std::ostream& errors_;
    int failures_ = 0;
    std::unique_ptr<Renderer> renderer_;  // made by the first screenshot
};

}  // namespace vesmara
