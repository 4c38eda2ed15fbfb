// UILocalization: takes the content of a label or picture on its own object from the text
// table when its screen starts. A label gets the value as its text; failing a label, an image
// gets the picture at the resource path the value names. A missing key or image leaves the
// content the screen data gave.
#pragma once

#include <string>

#include "platform/binding.h"
#include "platform/object.h"

namespace vesmara {

class UILocalization : public Component {
public:
    std::string key;    // text key, from the screen data
    std::string value;  // the value found on start; empty when the table lacks the key

    void OnStart() override { translation(); }

    static void Describe(Binding<UILocalization>& b);

private:
    void translation();
};

}  // namespace vesmara
