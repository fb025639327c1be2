// The one application object of the program; only the executables link it.
#include "app/porvik_app.h"

CPorvikApp theApp;
