#pragma once
// The program's start, shared by main() and the test that runs the program as a user does.
#include "editor/uMainForm.h"

#include <memory>

// Before the application object exists: the allocator keeps freed memory for the large
// arrays of modifier stacks; every GL view shares one set of textures, in the editor's
// surface format.
void PrepareEditorApplication();

// The application font, then the main window with the subsystems' windows installed,
// shown; once it is, an autosave left behind is offered. Null when building it failed;
// the error box has said why.
std::unique_ptr<TMainForm> OpenEditorWindow(const TMainFormOptions& Options = {});
