// The steps of the DEVMODE lifecycle and of the storage passes that tests
// follow in order (the merge's steps, the class loads, the job-control
// session runs, the user-list and plug-in checks). Nothing watches them in
// the libraries; a test installs an observer to see which steps ran.
#pragma once

// Told the name of each step as it runs (a static text).
using DmStepObserver = void (*)(const char* step);

// Installs `observer` for the process (NULL: none). Returns the one before.
DmStepObserver DmSetStepObserver(DmStepObserver observer);

// Tells the observer, when there is one, that `step` runs.
void DmNoteStep(const char* step);
