// BaseSceneBehaviour: the base of every screen controller. It fixes the screen's orientation
// family, fits the screen's content panel into the phone's safe area with the matching
// interface scale, and closes an open menu list.
#pragma once

#include "platform/display.h"
#include "platform/engine.h"

namespace vesmara {

class RectTransform;

class BaseSceneBehaviour : public Component {
public:
    void OnCreate() override {}
    void OnStart() override { DisplayRotation(ScreenOrientation::Portrait); }
    // Allows automatic rotation within one family (portrait or landscape) and turns the
    // display into it when it is in the other.
    virtual void DisplayRotation(ScreenOrientation orientation);

    // Sets the panel's anchors to the recorded safe area and the canvas scaler's match weight
    // on this object (0.9 for an aspect of 2 or more, else 1); returns the aspect used.
    float FitSafeArea(RectTransform* panel, bool followOrientation);
    void CheckMenuList();

    template <class T>
    static void Describe(Binding<T>& b) {
        b.Handler("CheckMenuList", &BaseSceneBehaviour::CheckMenuList);
    }
};

}  // namespace vesmara
