#include "Tessel/editor/text_tool.h"
