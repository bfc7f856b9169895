// The application object the controls read (skin folder, language strings).
#include "vistrel_app.h"

CVistrelApp theApp;
