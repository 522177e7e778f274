#pragma once
// Code generation from the syntax tree to AVM1 action records.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Halvix/ast.h"
#include "Halvix/parser.h"

namespace halvix {

struct ClassMember {
  bool isStatic = false;
  bool isMethod = false;
  bool isPrivate = false;
  bool hasGetter = false;
  bool hasSetter = false;
  std::string type;                 // declared type; the return type of methods and getters
  std::vector<std::string> params;  // parameter types of a method, empty strings where untyped
  int line = 0;
};

// What the code generator knows of a class or interface.
struct ClassInfo {
  std::string fullName;
  std::string superName;                  // full name, empty for none
  std::vector<std::string> interfaces;    // full names
  bool isInterface = false;
  bool isIntrinsic = false;
  bool isDynamic = false;
  std::map<std::string, ClassMember> members;
  bool hasConstructor = false;
  std::vector<std::string> constructorParams;  // parameter types of the constructor
  const Node* node = nullptr;             // the Class or Interface node
  std::map<std::string, std::string> types;  // short name -> full name of the classes the file refers to
};

struct CodegenEnv {
  int playerVersion = 8;
  bool usePool = true;
  bool useRegisters = true;
  bool typeChecks = true;  // member, private and literal type checks of typed values
  // Finds a class by full name; null when unknown or built in.
  std::function<const ClassInfo*(const std::string&)> findClass;
  // First frame of a scene, -1 when there is no such scene.
  std::function<int(const std::string&)> sceneStartFrame;
  // Short class names of the script mapped to their full names.
  std::map<std::string, std::string> types;
};

// Compiles the statements of a frame, a handler or an initialisation script into one
// action block (constant pool, actions, End). Errors carry the line of the fault.
bool GenerateScript(const std::vector<const Node*>& statements, const CodegenEnv& env,
                    std::vector<uint8_t>& out, std::vector<Diagnostic>& errors);

// Compiles the code that defines a class or interface and registers it in _global under
// its package path, once. An intrinsic class produces no code.
bool GenerateClass(const ClassInfo& info, const CodegenEnv& env, std::vector<uint8_t>& out,
                   std::vector<Diagnostic>& errors);

// Index of a movie-clip property name (_x is 0, ...), -1 when the name is none.
int PropertyIndex(const std::string& name);

}  // namespace halvix
