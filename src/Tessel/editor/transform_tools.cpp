#include "Tessel/editor/transform_tools.h"
