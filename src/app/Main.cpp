// The tool proper: the application on the real machine.
#include "app/NewProjectApplication.h"

START_JUCE_APPLICATION (NewProjectApplication)
