#pragma once
// What widgets ask of the application they run in. The application
// implements it (as it implements the image services) and hands itself to
// its widget manager; a manager without one gets these defaults.
#include "platform/Host.h"

namespace Vorn {

class WidgetAppServices {
public:
    virtual ~WidgetAppServices() = default;

    // The pointer shape over the window (a hand over active buttons).
    virtual void SetCursorKind(CursorKind kind) { (void)kind; }
};

}  // namespace Vorn
