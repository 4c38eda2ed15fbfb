// LanguageSelectButton: one language button of the language selection. A press stores the
// button's language, loads its texts and opens the home screen on top of the selection.
#pragma once

#include "platform/binding.h"
#include "platform/object.h"
#include "settings/TextManager.h"

namespace vesmara {

class LanguageSelectButton : public Component {
public:
    LanguageId languageType = 10;  // from the screen data

    // Logs "select:<language>", stores and flushes the choice, loads its text table and pushes
    // the home screen with no table. Nothing is reported to analytics.
    void OnLanguageSelectButton();

    static void Describe(Binding<LanguageSelectButton>& b);
};

}  // namespace vesmara
