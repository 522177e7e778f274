#pragma once
// Member tables of the player's own classes, so that lookups in classes that extend them
// walk into them as into classes loaded from files.

#include <string>

#include "Halvix/codegen.h"

namespace halvix {

// The instance members of a class of the player (Object, Error, MovieClip, TextField, ...),
// with its super class; null when the name is not one of them. The tables carry no types:
// calls and values through them are not checked.
const ClassInfo* BuiltInClassInfo(const std::string& name);

}  // namespace halvix
